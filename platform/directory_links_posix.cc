#include "platform/directory_links_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace caps {

namespace {

#if defined(__linux__) && defined(O_PATH)

// Linux gives up on a chain of symbolic links after as many.
constexpr int kMaxLinkHops = 40;
constexpr std::size_t kLinkTextStart = 256;

// The access list as the kernel stores it: a header, then entries of a
// tag, permission bits and an id (linux/posix_acl_xattr.h).
constexpr const char* kAccessAclName = "system.posix_acl_access";
constexpr std::size_t kAclHeaderSize = 4;
constexpr std::size_t kAclEntrySize = 8;
constexpr std::uint16_t kAclNamedUser = 0x02;
constexpr std::uint16_t kAclNamedGroup = 0x08;
constexpr std::uint16_t kAclMask = 0x10;
constexpr std::uint16_t kAclWrite = 0x02;

// The descriptors a walk opens, closed together when it ends.
class HeldDescriptors {
 public:
  HeldDescriptors() = default;
  ~HeldDescriptors() {
    for (int fd : fds_) ::close(fd);
  }
  HeldDescriptors(const HeldDescriptors&) = delete;
  HeldDescriptors& operator=(const HeldDescriptors&) = delete;

  int hold(int fd) {
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }

 private:
  std::vector<int> fds_;
};

std::uint16_t little_16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// True where a named user's or group's entry of the directory's access
// list grants writing, and the mask lets it.
bool acl_grants_write(int directory) {
  const std::string proc = "/proc/self/fd/" + std::to_string(directory);
  std::vector<unsigned char> value(kAclHeaderSize + 32 * kAclEntrySize);
  ssize_t got = ::getxattr(proc.c_str(), kAccessAclName, value.data(),
                           value.size());
  if (got < 0 && errno == ERANGE) {
    got = ::getxattr(proc.c_str(), kAccessAclName, nullptr, 0);
    if (got < 0) return false;
    value.resize(static_cast<std::size_t>(got));
    got = ::getxattr(proc.c_str(), kAccessAclName, value.data(), value.size());
  }
  if (got < static_cast<ssize_t>(kAclHeaderSize)) return false;
  bool named_write = false;
  bool mask_write = true;
  for (std::size_t at = kAclHeaderSize;
       at + kAclEntrySize <= static_cast<std::size_t>(got);
       at += kAclEntrySize) {
    std::uint16_t tag = little_16(&value[at]);
    bool writes = (little_16(&value[at + 2]) & kAclWrite) != 0;
    if (tag == kAclNamedUser || tag == kAclNamedGroup) {
      named_write = named_write || writes;
    } else if (tag == kAclMask) {
      mask_write = writes;
    }
  }
  return named_write && mask_write;
}

bool link_text(int link, std::string& text) {
  std::vector<char> buffer(kLinkTextStart);
  for (;;) {
    ssize_t got = ::readlinkat(link, "", buffer.data(), buffer.size());
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(got));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// How far a walk came.
enum class Walked { kReached, kMissing, kFailed };

class LinkWalk {
 public:
  explicit LinkWalk(std::vector<DirectoryLink>& found) : found_(found) {}

  // The whole walk of a path from the current directory, its last
  // component left out.
  Walked start(const std::string& path, int& reached) {
    int here = held_.hold(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (here < 0) return Walked::kFailed;
    return walk(here, path, true, "", reached);
  }

  // Walks `path` from the directory `start`, every component but the last
  // where `skip_last`; `reached` is the directory it ends in. `spelled` is
  // how the path reads up to `start`, for the links' paths.
  Walked walk(int start, const std::string& path, bool skip_last,
              const std::string& spelled, int& reached) {
    int current = start;
    std::string so_far = spelled;
    if (!path.empty() && path[0] == '/') {
      current = held_.hold(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (current < 0) return Walked::kFailed;
      so_far = "/";
    }
    std::vector<std::string> components = split(path);
    if (skip_last && !components.empty() && path.back() != '/') {
      components.pop_back();
    }
    for (const std::string& component : components) {
      so_far += so_far.empty() || so_far.back() == '/' ? "" : "/";
      so_far += component;
      int entry = held_.hold(::openat(current, component.c_str(),
                                      O_PATH | O_NOFOLLOW | O_CLOEXEC));
      if (entry < 0) {
        return errno == ENOENT || errno == ENOTDIR ? Walked::kMissing
                                                   : Walked::kFailed;
      }
      struct stat st;
      if (::fstat(entry, &st) != 0) return Walked::kFailed;
      if (S_ISDIR(st.st_mode)) {
        current = entry;
        continue;
      }
      if (!S_ISLNK(st.st_mode)) return Walked::kMissing;
      Walked followed = follow(current, entry, st, so_far, current);
      if (followed != Walked::kReached) return followed;
    }
    reached = current;
    return Walked::kReached;
  }

 private:
  static std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
      if (c != '/') {
        part.push_back(c);
        continue;
      }
      if (!part.empty()) parts.push_back(part);
      part.clear();
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
  }

  // The link `entry` in the directory `holder`, judged, then walked to the
  // directory it leads to.
  Walked follow(int holder, int entry, const struct stat& link,
                const std::string& spelled, int& reached) {
    if (++hops_ > kMaxLinkHops) return Walked::kFailed;
    std::string text;
    struct stat directory;
    if (!link_text(entry, text) || text.empty() ||
        ::fstat(holder, &directory) != 0) {
      return Walked::kFailed;
    }
    DirectoryLink found;
    found.path = spelled;
    found.owner = static_cast<long long>(link.st_uid);
    found.holder_owner = static_cast<long long>(directory.st_uid);
    found.holder_writable_by_others =
        (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        acl_grants_write(holder);
    std::size_t index = found_.size();
    found_.push_back(found);
    const std::string base =
        text[0] == '/' ? std::string() : spelled.substr(0, spelled.rfind('/') + 1);
    int target = -1;
    Walked walked = walk(holder, text, false, base, target);
    if (walked != Walked::kReached) return walked;
    struct stat led_to;
    if (::fstat(target, &led_to) != 0) return Walked::kFailed;
    if (!S_ISDIR(led_to.st_mode)) return Walked::kMissing;
    found_[index].target_owner = static_cast<long long>(led_to.st_uid);
    reached = target;
    return Walked::kReached;
  }

  std::vector<DirectoryLink>& found_;
  HeldDescriptors held_;
  int hops_ = 0;
};

#endif

}  // namespace

bool walk_directory_links(const std::string& path,
                          std::vector<DirectoryLink>& out) {
  out.clear();
#if defined(__linux__) && defined(O_PATH)
  LinkWalk walk(out);
  int reached = -1;
  Walked walked = walk.start(path, reached);
  // A link whose directory is missing leads nowhere the run could write.
  out.erase(std::remove_if(out.begin(), out.end(),
                           [](const DirectoryLink& link) {
                             return link.target_owner < 0;
                           }),
            out.end());
  return walked != Walked::kFailed;
#else
  (void)path;
  return true;
#endif
}

}  // namespace caps
