#include "platform/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/interrupt.h"

#ifdef __linux__
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#endif

namespace caps {

namespace {

// Linux gives up on a chain of symbolic links after as many.
constexpr int kMaxLinkHops = 40;
// New temporary names tried before giving up when the names are taken.
constexpr int kTemporaryAttempts = 8;
constexpr mode_t kNewFileMode = 0666;

// What a failed system call means to the operations here.
enum class Outcome { kDone, kExists, kNotSupported, kFailed };

// The one place where errno becomes a result. A call that the file system
// refuses as such (FAT has no hard links, an old kernel no exclusive
// rename) is told apart from every other error.
Outcome outcome_of(long result) {
  if (result >= 0) return Outcome::kDone;
  switch (errno) {
    case EEXIST:
      return Outcome::kExists;
    case EPERM:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case ENOSYS:
    case EMLINK:
    case EINVAL:
      return Outcome::kNotSupported;
    default:
      return Outcome::kFailed;
  }
}

template <typename Call>
auto retry_interrupted(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

// Closes the descriptor it owns when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and tells whether the close went well.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
  }

 private:
  int fd_;
};

int open_file(const std::string& path, int flags) {
  return retry_interrupted(
      [&] { return ::open(path.c_str(), flags | O_CLOEXEC, kNewFileMode); });
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.links = static_cast<std::uint64_t>(st.st_nlink);
  id.size = static_cast<std::int64_t>(st.st_size);
#ifdef __APPLE__
  const struct timespec& modified = st.st_mtimespec;
#else
  const struct timespec& modified = st.st_mtim;
#endif
  id.modified_ns = static_cast<std::int64_t>(modified.tv_sec) * 1000000000 +
                   modified.tv_nsec;
  return id;
}

bool identity_of_descriptor(int fd, FileIdentity& out) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  out = identity_of(st);
  return true;
}

class PosixReadableFile : public ReadableFile {
 public:
  explicit PosixReadableFile(int fd) : fd_(fd) {}

  long read(char* buffer, std::size_t size) override {
    ssize_t got =
        retry_interrupted([&] { return ::read(fd_.get(), buffer, size); });
    return got < 0 ? -1 : static_cast<long>(got);
  }
  bool rewind() override { return ::lseek(fd_.get(), 0, SEEK_SET) == 0; }
  bool identity(FileIdentity& out) override {
    return identity_of_descriptor(fd_.get(), out);
  }

 private:
  Descriptor fd_;
};

class PosixWritableFile : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}

  bool write(const char* data, std::size_t size) override {
    while (size > 0) {
      ssize_t done =
          retry_interrupted([&] { return ::write(fd_.get(), data, size); });
      if (done <= 0) return false;
      data += done;
      size -= static_cast<std::size_t>(done);
    }
    return true;
  }
  bool flush_to_disk() override {
    return retry_interrupted([&] { return ::fsync(fd_.get()); }) == 0;
  }
  bool close() override { return fd_.close(); }
  bool identity(FileIdentity& out) override {
    return identity_of_descriptor(fd_.get(), out);
  }

 private:
  Descriptor fd_;
};

std::unique_ptr<WritableFile> writable_or_null(int fd) {
  if (fd < 0) return nullptr;
  return std::make_unique<PosixWritableFile>(fd);
}

// The directory that holds the path's last component, as stat() takes it.
std::string holding_directory(const std::string& path) {
  std::string directory = directory_part(path);
  return directory.empty() ? "." : directory;
}

// A name in a directory, the directory known by its device and inode so
// that two spellings of one directory compare equal.
struct DirectoryEntry {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;

  bool operator==(const DirectoryEntry& other) const {
    return device == other.device && inode == other.inode &&
           name == other.name;
  }
};

bool entry_of(const std::string& path, DirectoryEntry& out) {
  struct stat directory;
  if (::stat(holding_directory(path).c_str(), &directory) != 0) return false;
  out.device = directory.st_dev;
  out.inode = directory.st_ino;
  out.name = file_name_part(path);
  return !out.name.empty();
}

bool is_link(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool read_link(const std::string& path, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t got = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(got));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Where the symbolic link `path` leads; a relative target is relative to
// the directory that holds the link.
bool follow_link(const std::string& path, std::string& next) {
  std::string target;
  if (!read_link(path, target) || target.empty()) return false;
  next = target[0] == '/' ? target : directory_part(path) + target;
  return true;
}

// True when `backup` is the same single-linked regular file as the one
// `listing` names: the same entry spelled another way (letter case on a
// file system that ignores it). A file with a second hard link has another
// name that keeps it.
bool same_single_linked_file(const std::string& listing,
                             const std::string& backup) {
  struct stat backup_entry;
  struct stat listing_file;
  return ::lstat(backup.c_str(), &backup_entry) == 0 &&
         S_ISREG(backup_entry.st_mode) &&
         ::stat(listing.c_str(), &listing_file) == 0 &&
         same_file(backup_entry, listing_file) && listing_file.st_nlink == 1;
}

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// True when the directory lists entries of both names, byte for byte. A
// directory that cannot be read tells nothing, and then the answer is the
// safe one for the caller: not both.
bool lists_both(const std::string& directory, const std::string& first,
                const std::string& second) {
  DIR* entries = ::opendir(directory.c_str());
  if (entries == nullptr) return false;
  bool has_first = false;
  bool has_second = false;
  while (const struct dirent* entry = ::readdir(entries)) {
    has_first = has_first || first == entry->d_name;
    has_second = has_second || second == entry->d_name;
  }
  ::closedir(entries);
  return has_first && has_second;
}

// True when two names of one directory that differ in letter case only
// are one entry, as where the file system ignores case (FAT). Their inode
// numbers cannot tell: some drivers (FUSE ones among them) give each
// spelling an inode number of its own. A file system that tells case apart
// lists both names; one that ignores it lists one at most.
bool same_entry_in_other_case(const DirectoryEntry& a,
                              const DirectoryEntry& b,
                              const std::string& directory) {
  return a.device == b.device && a.inode == b.inode && a.name != b.name &&
         equal_ignoring_case(a.name, b.name) &&
         !lists_both(directory, a.name, b.name);
}

bool read_random_bytes(unsigned char* bytes, std::size_t count) {
  Descriptor source(open_file("/dev/urandom", O_RDONLY));
  if (!source.valid()) return false;
  ssize_t got =
      retry_interrupted([&] { return ::read(source.get(), bytes, count); });
  return got == static_cast<ssize_t>(count);
}

// Where /dev/urandom is missing: the clock and the process id.
void clock_bytes(unsigned char* bytes, std::size_t count) {
  struct timespec now = {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed =
      static_cast<unsigned long long>(now.tv_nsec) ^
      (static_cast<unsigned long long>(now.tv_sec) << 20) ^
      (static_cast<unsigned long long>(::getpid()) << 40);
  spread_seed(seed, bytes, count);
}

std::string random_suffix() {
  unsigned char bytes[kTemporarySuffixLength];
  if (!read_random_bytes(bytes, sizeof bytes)) clock_bytes(bytes, sizeof bytes);
  return temporary_suffix_from(bytes);
}

// Locks a new temporary against the cleanup of other runs. The cleanup of
// another run may have locked and removed it between its creation and this
// lock, so the file is ours only if its name still names it once locked.
bool hold_against_cleanup(int fd, const std::string& path) {
  // Where the file system keeps no locks, no cleanup can lock the file
  // either, and every cleanup leaves it alone.
  if (retry_interrupted([&] { return ::flock(fd, LOCK_EX); }) != 0) return true;
  struct stat opened;
  struct stat named;
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         same_file(opened, named);
}

std::vector<std::string> temporary_names_in(const std::string& directory,
                                            const std::string& file_name) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return names;
  while (const struct dirent* entry = ::readdir(listing)) {
    if (is_temporary_name_of(entry->d_name, file_name)) {
      names.push_back(entry->d_name);
    }
  }
  ::closedir(listing);
  return names;
}

// A temporary that another run is writing is locked by it; one that no
// program locks was left by a run that ended before it was done.
void remove_if_unheld(const std::string& path) {
  struct stat entry;
  if (::lstat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return;
  Descriptor file(open_file(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (!file.valid()) return;
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;
  struct stat opened;
  // The name must still be the file that was locked.
  if (::fstat(file.get(), &opened) == 0 &&
      ::lstat(path.c_str(), &entry) == 0 && same_file(opened, entry)) {
    ::unlink(path.c_str());
  }
}

#ifdef __linux__
bool marked_hidden_or_system(const std::string& path) {
  Descriptor file(open_file(path, O_RDONLY | O_NONBLOCK));
  if (!file.valid()) return false;
  __u32 attributes = 0;
  if (::ioctl(file.get(), FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) {
    return false;  // not a file system that keeps DOS attributes
  }
  return (attributes & (ATTR_HIDDEN | ATTR_SYS)) != 0;
}
#else
bool marked_hidden_or_system(const std::string&) { return false; }
#endif

// A new name for the entry itself: a symbolic link is linked, not followed
// (plain link() follows it on some systems).
int link_entry(const std::string& existing, const std::string& new_name) {
  return ::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, new_name.c_str(), 0);
}

Outcome rename_exclusively(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
#ifdef RENAME_NOREPLACE
  constexpr unsigned kNoReplace = RENAME_NOREPLACE;
#else
  constexpr unsigned kNoReplace = 1;
#endif
  return outcome_of(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(),
                              AT_FDCWD, to.c_str(), kNoReplace));
#else
  (void)from;
  (void)to;
  return Outcome::kNotSupported;
#endif
}

// A rename that cannot replace: the new name is made first, as a hard link
// that fails when the name is taken, and only then the old one removed.
bool move_by_linking(const std::string& from, const std::string& to) {
  if (outcome_of(link_entry(from, to)) != Outcome::kDone) {
    return false;
  }
  if (::unlink(from.c_str()) == 0) return true;
  ::unlink(to.c_str());  // leave the names as they were
  return false;
}

}  // namespace

std::unique_ptr<ReadableFile> PosixFileSystem::open_for_reading(
    const std::string& path) {
  int fd = open_file(path, O_RDONLY);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixReadableFile>(fd);
}

std::unique_ptr<WritableFile> PosixFileSystem::create_or_replace(
    const std::string& path) {
  return writable_or_null(open_file(path, O_WRONLY | O_CREAT | O_TRUNC));
}

std::unique_ptr<WritableFile> PosixFileSystem::create_new(
    const std::string& path) {
  return writable_or_null(open_file(path, O_WRONLY | O_CREAT | O_EXCL));
}

bool PosixFileSystem::plain_file_exists(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return !marked_hidden_or_system(path);
}

bool PosixFileSystem::is_symbolic_link(const std::string& path) {
  return is_link(path);
}

bool PosixFileSystem::identity(const std::string& path, FileIdentity& out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  out = identity_of(st);
  return true;
}

bool PosixFileSystem::remove(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool PosixFileSystem::rename_no_replace(const std::string& from,
                                        const std::string& to) {
  switch (rename_exclusively(from, to)) {
    case Outcome::kDone:
      return true;
    case Outcome::kNotSupported:
      return move_by_linking(from, to);
    default:
      return false;
  }
}

bool PosixFileSystem::rename_replacing(const std::string& from,
                                       const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

LinkResult PosixFileSystem::hard_link(const std::string& existing,
                                      const std::string& new_name) {
  switch (outcome_of(link_entry(existing, new_name))) {
    case Outcome::kDone:
      return LinkResult::kLinked;
    case Outcome::kExists:
      return LinkResult::kExists;
    case Outcome::kNotSupported:
      return LinkResult::kNotSupported;
    default:
      return LinkResult::kFailed;
  }
}

bool PosixFileSystem::same_file_system(const std::string& a,
                                       const std::string& b) {
  struct stat first;
  struct stat second;
  return ::stat(holding_directory(a).c_str(), &first) == 0 &&
         ::stat(holding_directory(b).c_str(), &second) == 0 &&
         first.st_dev == second.st_dev;
}

bool PosixFileSystem::backup_is_listing_entry(const std::string& listing,
                                              const std::string& backup) {
  DirectoryEntry backup_entry;
  // A backup whose directory cannot be found cannot be removed either.
  if (!entry_of(backup, backup_entry)) return false;
  struct stat backup_status;
  const bool backup_there = ::lstat(backup.c_str(), &backup_status) == 0;
  std::string current = listing;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    DirectoryEntry entry;
    if (entry_of(current, entry) &&
        (entry == backup_entry ||
         (backup_there && same_entry_in_other_case(
                              entry, backup_entry, holding_directory(backup)))))
      return true;
    if (!is_link(current) || !follow_link(current, current)) break;
  }
  return same_single_linked_file(listing, backup);
}

std::unique_ptr<WritableFile> PosixFileSystem::create_temporary_beside(
    const std::string& path, std::string& temporary_path) {
  const std::string directory = directory_part(path);
  const std::string file_name = file_name_part(path);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string candidate =
        directory + temporary_name_of(file_name, random_suffix());
    int fd = open_file(candidate, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    auto file = std::make_unique<PosixWritableFile>(fd);
    if (!hold_against_cleanup(fd, candidate)) continue;
    temporary_path = candidate;
    return file;
  }
  return nullptr;
}

void PosixFileSystem::remove_stale_temporaries(const std::string& path) {
  const std::string directory = directory_part(path);
  for (const std::string& name :
       temporary_names_in(directory, file_name_part(path))) {
    remove_if_unheld(directory + name);
  }
}

void PosixFileSystem::remove_if_interrupted(const std::string& path,
                                            bool wanted) {
  if (wanted) {
    mark_for_interrupt_removal(path);
  } else {
    unmark_for_interrupt_removal(path);
  }
}

std::unique_ptr<FileSystem> open_system_file_system() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace caps
