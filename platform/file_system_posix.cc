#include "platform/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/background_flush.h"
#include "platform/directory_links_posix.h"
#include "platform/interrupt.h"

#ifdef __linux__
#include <linux/fs.h>
#include <sys/random.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

namespace caps {

namespace {

// Linux gives up on a chain of symbolic links after as many.
constexpr int kMaxLinkHops = 40;
// New temporary names tried before giving up when the names are taken.
constexpr int kTemporaryAttempts = 8;
constexpr mode_t kNewFileMode = 0666;
// What getcwd is first offered; it is doubled until the name fits.
constexpr std::size_t kFirstDirectoryNameSize = 256;
// How much a new file is written before its writeback is started, so that
// the flush at the end waits for the last stretch only, not for all of it.
constexpr off_t kWritebackStretch = 8 * 1024 * 1024;
// The most one call of copy_file_range is asked for (a stretch, so that
// writeback starts between calls), and the buffer of the read and write
// loop that copies where the system does not.
constexpr std::size_t kCopyCallSize = kWritebackStretch;
constexpr std::size_t kCopyBufferSize = 128 * 1024;
// Copies write the target in blocks of its own offsets. Written so, from a
// multiple of a block on and a whole number of blocks at a time, a file is
// kept in large pages of the system's cache, which it writes and flushes in
// far fewer steps than pages written across their edges: on ext4 the
// rewrite of a 72 MB listing took a fifth less. The system's own copy
// keeps the target's blocks only where the source's offsets meet them at
// the same place, so any other copy goes by read and write.
constexpr off_t kWriteBlock = 64 * 1024;
static_assert(kCopyBufferSize % kWriteBlock == 0 &&
                  kCopyCallSize % kWriteBlock == 0,
              "a copy's pieces end on block edges");
// A file that takes another's settings is nobody else's until it has them.
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;
constexpr uid_t kSuperuser = 0;
// The extended attribute that holds a file's access ACL.
constexpr const char* kAccessAclName = "system.posix_acl_access";
constexpr const char* kCapabilityName = "security.capability";
// How often a wait for another run's lock or for the board's writers looks
// again.
constexpr long kLockPollMs = 10;
constexpr long kWriterPollMs = 1;
// How long Linux lets an open wait for a lease to be given back.
constexpr const char* kLeaseBreakSetting = "/proc/sys/fs/lease-break-time";
constexpr long kDefaultLeaseBreakSeconds = 45;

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
    case EXDEV:  // a copy between two file systems
      return Outcome::kNotSupported;
    default:
      return Outcome::kFailed;
  }
}

// The same for opening or reading a directory: a path that names no
// directory is told apart from one that cannot be read.
DirectoryListing listing_failure() {
  return errno == ENOENT || errno == ENOTDIR ? DirectoryListing::kMissing
                                             : DirectoryListing::kFailed;
}
// The system's text for the latest failed call, for a note to the sysop.
std::string failure_reason() { return std::strerror(errno); }

// The one place where errno becomes a reason: a failed call leaves the
// system's text for it in the slot its file system and files share, a
// successful one leaves none.
bool noted(const ReasonSlot& reason, bool succeeded) {
  int error = errno;
  if (succeeded || error == 0) {
    reason->clear();
  } else {
    *reason = std::strerror(error);
  }
  return succeeded;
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

int open_file(const std::string& path, int flags,
              mode_t mode = kNewFileMode) {
  return retry_interrupted(
      [&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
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

// In 64 bits: a long of 32 counts milliseconds for 24 days only, and the
// clock starts at boot.
std::int64_t monotonic_ms() {
  struct timespec now = {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleep_ms(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000};
  ::nanosleep(&pause, nullptr);
}

// Tries a call that answers -1 with `busy` in errno while it must wait,
// every `poll_ms`, until it answers otherwise or `wait_left_ms` is spent;
// the time spent is taken off it.
template <typename Call>
WaitResult wait_while_busy(Call call, int busy, long poll_ms,
                           long& wait_left_ms) {
  const std::int64_t start = monotonic_ms();
  for (;;) {
    int result = retry_interrupted(call);
    const long spent = static_cast<long>(
        std::min<std::int64_t>(monotonic_ms() - start, wait_left_ms));
    if (result == 0 || errno != busy || spent >= wait_left_ms) {
      wait_left_ms = spent >= wait_left_ms ? 0 : wait_left_ms - spent;
      if (result == 0) return WaitResult::kDone;
      return errno == busy ? WaitResult::kTimedOut : WaitResult::kNotSupported;
    }
    sleep_ms(poll_ms);
  }
}

#ifdef F_SETLEASE
void on_lease_break(int) {}

// A writer's open breaks a lease with SIGIO, whose default ends the
// process. The run reads a break from F_GETLEASE, never from the signal,
// so the signal needs no more than a handler that lets the run go on; it
// is in place before the run's first lease. One the program started with
// is kept.
void handle_lease_breaks() {
  struct sigaction current;
  if (::sigaction(SIGIO, nullptr, &current) != 0 ||
      current.sa_handler != SIG_DFL) {
    return;
  }
  struct sigaction action = {};
  action.sa_handler = on_lease_break;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGIO, &action, nullptr);
}

// The magic numbers of the network file systems, whose servers answer a
// lease with EAGAIN where they give no delegation, and whose leases cannot
// stop a writer on another machine anyway.
constexpr std::uint32_t kNetworkFileSystems[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
};

bool on_network_file_system(int fd) {
  struct statfs volume;
  if (::fstatfs(fd, &volume) != 0) return true;
  const auto type = static_cast<std::uint32_t>(volume.f_type);
  return std::find(std::begin(kNetworkFileSystems),
                   std::end(kNetworkFileSystems),
                   type) != std::end(kNetworkFileSystems);
}

// The one place where the answer to F_SETLEASE becomes a result.
LeaseResult lease_of(WaitResult waited) {
  switch (waited) {
    case WaitResult::kDone:
      return LeaseResult::kTaken;
    case WaitResult::kTimedOut:
      return LeaseResult::kBusy;
    case WaitResult::kNotSupported:
      break;
  }
  return LeaseResult::kNotHere;
}

LeaseResult take_lease(int fd, int kind, long& wait_left_ms) {
  if (on_network_file_system(fd)) return LeaseResult::kNotHere;
  handle_lease_breaks();
  return lease_of(wait_while_busy(
      [&] { return ::fcntl(fd, F_SETLEASE, kind); }, EAGAIN, kWriterPollMs,
      wait_left_ms));
}

LeaseLook look_at(int fd, int kind) {
  return ::fcntl(fd, F_GETLEASE) == kind ? LeaseLook::kHeld
                                         : LeaseLook::kBroken;
}

void give_back(int fd) { ::fcntl(fd, F_SETLEASE, F_UNLCK); }
#endif

class PosixReadableFile : public ReadableFile {
 public:
  PosixReadableFile(int fd, ReasonSlot reason)
      : fd_(fd), reason_(std::move(reason)) {}

  WaitResult lock_for_rewrite(long& wait_left_ms) override {
    return wait_while_busy([&] { return ::flock(fd_.get(), LOCK_EX | LOCK_NB); },
                           EWOULDBLOCK, kLockPollMs, wait_left_ms);
  }
  WaitResult wait_until_no_writer(long timeout_ms) override {
#ifdef F_SETLEASE
    handle_lease_breaks();
    // Granted only while no process has the file open for writing.
    WaitResult result = wait_while_busy(
        [&] { return ::fcntl(fd_.get(), F_SETLEASE, F_RDLCK); }, EAGAIN,
        kWriterPollMs, timeout_ms);
    if (result == WaitResult::kDone) ::fcntl(fd_.get(), F_SETLEASE, F_UNLCK);
    return result;
#else
    (void)timeout_ms;
    return WaitResult::kNotSupported;
#endif
  }
#ifdef F_SETLEASE
  LeaseResult take_read_lease(long& wait_left_ms) override {
    return take_lease(fd_.get(), F_RDLCK, wait_left_ms);
  }
  LeaseLook look_at_lease() override { return look_at(fd_.get(), F_RDLCK); }
  void give_back_lease() override { give_back(fd_.get()); }
#endif

  long read(char* buffer, std::size_t size) override {
    ssize_t got =
        retry_interrupted([&] { return ::read(fd_.get(), buffer, size); });
    return noted(reason_, got >= 0) ? static_cast<long>(got) : -1;
  }
  bool rewind() override {
    return noted(reason_, ::lseek(fd_.get(), 0, SEEK_SET) == 0);
  }
  bool identity(FileIdentity& out) override {
    return noted(reason_, identity_of_descriptor(fd_.get(), out));
  }
  int descriptor() const { return fd_.get(); }

 private:
  Descriptor fd_;
  ReasonSlot reason_;
};

class PosixWritableFile : public WritableFile {
 public:
  // `over_old_bytes`: the file was taken over with bytes in it, which the
  // new ones overwrite from the start; it is never cloned into, and
  // end_after_written cuts what is left of the old ones.
  PosixWritableFile(int fd, ReasonSlot reason, bool over_old_bytes = false)
      : fd_(fd),
        touched_(over_old_bytes),
        over_old_bytes_(over_old_bytes),
        reason_(std::move(reason)) {}

  bool write(const char* data, std::size_t size) override {
    while (size > 0) {
      ssize_t done =
          retry_interrupted([&] { return ::write(fd_.get(), data, size); });
      if (done <= 0) return noted(reason_, false);
      data += done;
      size -= static_cast<std::size_t>(done);
      note_written(done);
    }
    return noted(reason_, true);
  }
  // A flush that ran beside the writing and began after the last change
  // has done this one's work.
  bool flush_to_disk() override {
    if (!flusher_.wait()) return noted(reason_, false);
    restore_privileges();
    if (flusher_.flushed_through() == generation_) return noted(reason_, true);
    return noted(reason_,
                 retry_interrupted([&] { return ::fsync(fd_.get()); }) == 0);
  }
  bool seek(std::int64_t offset) override {
    bool moved = offset >= 0 && ::lseek(fd_.get(), static_cast<off_t>(offset),
                                        SEEK_SET) == offset;
    if (moved) position_ = static_cast<off_t>(offset);
    return noted(reason_, moved);
  }
  bool end_after_written() override {
    if (!over_old_bytes_) return true;
    ++generation_;
    return noted(reason_, retry_interrupted([&] {
                            return ::ftruncate(fd_.get(), written_end_);
                          }) == 0);
  }
  // A flush that failed on its way means the bytes may not be on the
  // disk: the close says so too.
  bool close() override {
    bool flushes = flusher_.wait();
    int flush_error = errno;
    bool closed = fd_.close();
    if (!flushes) {
      errno = flush_error;
      closed = false;
    }
    return noted(reason_, closed);
  }
  bool identity(FileIdentity& out) override {
    return noted(reason_, identity_of_descriptor(fd_.get(), out));
  }
  bool append_from_now() override {
    int flags = ::fcntl(fd_.get(), F_GETFL);
    return flags >= 0 && ::fcntl(fd_.get(), F_SETFL, flags | O_APPEND) == 0;
  }

  // The flush itself starts, beside the program: flushes of several files
  // at once share the disk's commits and its cache flushes.
  void start_writeback() override {
    if (flusher_.request(generation_)) return;
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }

#ifdef F_SETLEASE
  LeaseResult take_write_lease() override {
    long no_wait = 0;
    return take_lease(fd_.get(), F_WRLCK, no_wait);
  }
  LeaseLook look_at_lease() override { return look_at(fd_.get(), F_WRLCK); }
  void give_back_lease() override { give_back(fd_.get()); }
#endif

  int descriptor() const { return fd_.get(); }
  // Where the next write goes, as writes, seeks and copies through this
  // object moved it (not a clone's end: only the copies' speed uses it).
  off_t position() const { return position_; }
  // True before anything was written, by write or by a copy.
  bool untouched() const { return !touched_; }
  // The system takes set-ID bits and file capabilities off a file at each
  // write (capabilities even for root). Where the settings carried before
  // the first byte gave the file such privileges, each flush puts them back
  // if a write took them, so that the file on disk keeps them.
  void keep_privileges(mode_t mode, std::string capability) {
    privileged_mode_ = mode;
    capability_ = std::move(capability);
    privileges_taken_ = false;
  }
  // Counts bytes that reached the file, by write or by a copy inside the
  // system, and after each stretch of them has a flush of everything so
  // far run beside the writing, so that the last flush waits only for the
  // tail. Where no thread can be had, the writeback is at least started;
  // that is a hint whose failure changes nothing.
  void note_written(off_t bytes) {
    touched_ = true;
    privileges_taken_ = true;
    position_ += bytes;
    written_end_ = std::max(written_end_, position_);
    ++generation_;
    unsent_ += bytes;
    if (unsent_ < kWritebackStretch) return;
    unsent_ = 0;
    start_writeback();
  }

 private:
  bool has_privileges() const {
    return (privileged_mode_ & kSetIdBits) != 0 || !capability_.empty();
  }
  // A failure here leaves the file as the write left it, which is never
  // more than the former file allowed.
  void restore_privileges() {
    if (!privileges_taken_ || !has_privileges()) return;
#ifdef __linux__
    if (!capability_.empty()) {
      ::fsetxattr(fd_.get(), kCapabilityName, capability_.data(),
                  capability_.size(), 0);
    }
#endif
    if ((privileged_mode_ & kSetIdBits) != 0) {
      ::fchmod(fd_.get(), privileged_mode_);
    }
    privileges_taken_ = false;
    ++generation_;
  }

  Descriptor fd_;
  // Declared after the descriptor, so that it is gone before the close.
  BackgroundFlush flusher_{fd_.get()};
  bool touched_ = false;
  bool over_old_bytes_ = false;
  // Where the next write goes, and the furthest byte written so far, as
  // long as the file is written by write, seek and copies onto its end.
  off_t position_ = 0;
  off_t written_end_ = 0;
  off_t unsent_ = 0;
  // Counts the changes made through this file, for the flushes.
  unsigned long generation_ = 1;
  mode_t privileged_mode_ = 0;
  std::string capability_;
  bool privileges_taken_ = false;
  ReasonSlot reason_;
};

std::unique_ptr<WritableFile> writable_or_null(int fd,
                                               const ReasonSlot& reason) {
  if (!noted(reason, fd >= 0)) return nullptr;
  return std::make_unique<PosixWritableFile>(fd, reason);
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
#ifdef __linux__
  // One call, where the old way takes three for every temporary.
  if (::getrandom(bytes, count, GRND_NONBLOCK) ==
      static_cast<ssize_t>(count)) {
    return true;
  }
#endif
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

// An old backup whose file may become the new listing: its bytes are
// overwritten and it takes the listing's name, so it must give no one more
// than the listing gives. It has no other name, belongs to this user (or
// the run is root's) and has the listing's owner, group and permissions,
// without set-ID bits; which extended attributes it has is checked on the
// open file.
bool may_become_listing(const struct stat& old, const struct stat& listing) {
  return S_ISREG(old.st_mode) && old.st_nlink == 1 &&
         (::geteuid() == kSuperuser || old.st_uid == ::geteuid()) &&
         old.st_uid == listing.st_uid && old.st_gid == listing.st_gid &&
         (old.st_mode & kPermissionBits) ==
             (listing.st_mode & kPermissionBits) &&
         (old.st_mode & kSetIdBits) == 0;
}

// No extended attribute (an ACL, a capability, a label) that the new
// listing would either inherit or have to be rid of.
bool without_attributes(int fd) {
#ifdef __linux__
  return ::flistxattr(fd, nullptr, 0) == 0;
#else
  (void)fd;
  return false;
#endif
}

// True where no process has the file open for writing: a writer that kept
// the board's former listing open would otherwise write into the new one.
// A read lease is granted only then, and given back at once.
bool no_writer_holds(int read_fd) {
#ifdef F_SETLEASE
  handle_lease_breaks();
  if (::fcntl(read_fd, F_SETLEASE, F_RDLCK) != 0) return false;
  ::fcntl(read_fd, F_SETLEASE, F_UNLCK);
  return true;
#else
  (void)read_fd;
  return false;
#endif
}

// The old backup as it stands, looked at through a descriptor of its own.
bool backup_may_be_reused(const std::string& backup, int listing_fd,
                          struct stat& old) {
  struct stat listing;
  if (::fstat(listing_fd, &listing) != 0 ||
      ::lstat(backup.c_str(), &old) != 0 || !may_become_listing(old, listing) ||
      !without_attributes(listing_fd)) {
    return false;
  }
  Descriptor file(open_file(backup, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  struct stat opened;
  return file.valid() && ::fstat(file.get(), &opened) == 0 &&
         same_file(opened, old) && without_attributes(file.get()) &&
         no_writer_holds(file.get());
}

// The renamed backup, opened for writing and held as a temporary is; -1,
// with the name removed, where it is no longer the file that was checked
// or another program holds it.
int open_reused(const std::string& path, const struct stat& checked) {
  int fd = open_file(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  struct stat opened;
  struct stat named;
  if (fd >= 0 && ::fstat(fd, &opened) == 0 && same_file(opened, checked) &&
      opened.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && same_file(opened, named)) {
    return fd;
  }
  if (fd >= 0) ::close(fd);
  // The backup was going to be removed anyway.
  ::unlink(path.c_str());
  return -1;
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
// Only the FAT driver keeps DOS attributes; one look at the file system
// spares every other the opening of the file.
bool keeps_dos_attributes(const std::string& path) {
  struct statfs volume;
  return ::statfs(path.c_str(), &volume) != 0 ||
         volume.f_type == MSDOS_SUPER_MAGIC;
}

bool marked_hidden_or_system(const std::string& path) {
  if (!keeps_dos_attributes(path)) return false;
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

// A new name for the open file itself. The descriptor is linked where the
// system lets its opener (recent kernels, or a process that may search
// everything); elsewhere its entry in /proc, followed, is the same file.
int link_descriptor(int fd, const std::string& new_name) {
#if defined(__linux__) && defined(AT_EMPTY_PATH)
  if (::linkat(fd, "", AT_FDCWD, new_name.c_str(), AT_EMPTY_PATH) == 0) {
    return 0;
  }
  if (errno != ENOENT && errno != EPERM) return -1;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, new_name.c_str(),
                  AT_SYMLINK_FOLLOW);
#else
  (void)fd;
  (void)new_name;
  errno = ENOTSUP;
  return -1;
#endif
}

LinkResult link_result_of(Outcome outcome) {
  switch (outcome) {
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

Outcome exchange_names(const std::string& a, const std::string& b) {
#if defined(__linux__) && defined(SYS_renameat2)
#ifdef RENAME_EXCHANGE
  constexpr unsigned kExchange = RENAME_EXCHANGE;
#else
  constexpr unsigned kExchange = 2;
#endif
  return outcome_of(::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD,
                              b.c_str(), kExchange));
#else
  (void)a;
  (void)b;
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

// Clones the whole of `from` into the empty `to`, where the file system
// shares blocks between files (Btrfs, XFS); the copy then costs no data.
// kNotSupported when no clone was made, whatever the reason (most file
// systems have none): the copy that follows reports a real error.
Outcome clone_whole_file(int from, PosixWritableFile& to) {
#ifdef FICLONE
  bool cloned = ::ioctl(to.descriptor(), FICLONE, from) == 0;
  struct stat after;
  if (::fstat(to.descriptor(), &after) != 0) return Outcome::kFailed;
  if (!cloned) {
    return after.st_size == 0 ? Outcome::kNotSupported : Outcome::kFailed;
  }
  if (::lseek(to.descriptor(), 0, SEEK_END) != after.st_size) {
    return Outcome::kFailed;
  }
  to.note_written(0);
  return Outcome::kDone;
#else
  (void)from;
  (void)to;
  return Outcome::kNotSupported;
#endif
}

// The bytes the next piece of a copy onto `to` takes: up to `most`, no
// more than remain, and where that reaches a block edge of the target, up
// to the last edge it reaches.
std::size_t next_piece_size(const PosixWritableFile& to,
                            std::int64_t remaining, std::size_t most) {
  if (remaining != kToTheEnd) {
    most = static_cast<std::size_t>(
        std::min<std::int64_t>(remaining, static_cast<std::int64_t>(most)));
  }
  const std::size_t to_edge =
      static_cast<std::size_t>(kWriteBlock - to.position() % kWriteBlock);
  if (most <= to_edge) return most;
  return most - (most - to_edge) % static_cast<std::size_t>(kWriteBlock);
}

// Where the system copies no more, or would write across the target's
// blocks, the copy goes by pread and write.
CopyResult copy_by_reading(int from, off_t offset, std::int64_t remaining,
                           PosixWritableFile& to) {
  std::vector<char> buffer(kCopyBufferSize);
  while (remaining != 0) {
    std::size_t wanted = next_piece_size(to, remaining, buffer.size());
    ssize_t got = retry_interrupted(
        [&] { return ::pread(from, buffer.data(), wanted, offset); });
    if (got < 0) return CopyResult::kReadFailed;
    if (got == 0) {
      return remaining == kToTheEnd ? CopyResult::kCopied
                                    : CopyResult::kReadFailed;
    }
    if (!to.write(buffer.data(), static_cast<std::size_t>(got))) {
      return CopyResult::kWriteFailed;
    }
    offset += got;
    if (remaining != kToTheEnd) remaining -= got;
  }
  return CopyResult::kCopied;
}

#ifdef __linux__
// copy_file_range from `offset` of `from` onto the end of `to`, in
// stretches, where the source's offsets meet the target's blocks (a copy
// of a whole file, a listing whose new header is as long as the old one).
// Where the system refuses (another file system, an old kernel), the rest
// goes by read and write, as does a copy whose offsets do not meet.
CopyResult copy_in_system(int from, off_t offset, std::int64_t length,
                          PosixWritableFile& to) {
  if ((offset - to.position()) % kWriteBlock != 0) {
    return copy_by_reading(from, offset, length, to);
  }
  std::int64_t remaining = length;
  while (remaining != 0) {
    std::size_t wanted = next_piece_size(to, remaining, kCopyCallSize);
    ssize_t done = retry_interrupted([&] {
      return ::copy_file_range(from, &offset, to.descriptor(), nullptr,
                               wanted, 0);
    });
    if (done < 0) {
      if (outcome_of(done) != Outcome::kNotSupported) {
        return CopyResult::kWriteFailed;
      }
      return copy_by_reading(from, offset, remaining, to);
    }
    if (done == 0) {
      return remaining == kToTheEnd ? CopyResult::kCopied
                                    : CopyResult::kReadFailed;
    }
    to.note_written(done);
    if (remaining != kToTheEnd) remaining -= done;
  }
  return CopyResult::kCopied;
}
#else
CopyResult copy_in_system(int from, off_t offset, std::int64_t length,
                          PosixWritableFile& to) {
  return copy_by_reading(from, offset, length, to);
}
#endif

#ifdef __linux__
// The names of the file's extended attributes that this process may see;
// none where the file system keeps none.
std::vector<std::string> attribute_names(int fd) {
  for (;;) {
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0) return {};
    std::vector<char> names(static_cast<std::size_t>(size));
    ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got < 0 && errno == ERANGE) continue;  // it grew meanwhile
    if (got <= 0) return {};
    std::vector<std::string> out;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      std::string name(names.data() + at);
      at += name.size() + 1;
      if (!name.empty()) out.push_back(name);
    }
    return out;
  }
}

bool attribute_value(int fd, const char* name, std::string& value) {
  for (;;) {
    ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    ssize_t got = ::fgetxattr(fd, name, &value[0], value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value.resize(static_cast<std::size_t>(got));
    return true;
  }
}

// The access ACL as the kernel stores it; empty for none.
std::string access_acl(int fd) {
  std::string value;
  if (!attribute_value(fd, kAccessAclName, value)) value.clear();
  return value;
}

// `capability` gets the file capabilities that were copied, if any.
void carry_attributes(int from, int to, SettingsCarried& out,
                      std::string& capability) {
  bool former_has_acl = false;
  for (const std::string& name : attribute_names(from)) {
    former_has_acl = former_has_acl || name == kAccessAclName;
    std::string value;
    bool copied =
        attribute_value(from, name.c_str(), value) &&
        ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0;
    if (copied && name == kCapabilityName) capability = value;
    if (!copied) {
      std::string reason = failure_reason();
      // Where the new file has the value anyway (the system gives every
      // file that one), nothing was lost.
      std::string fresh_value;
      if (attribute_value(to, name.c_str(), fresh_value) &&
          fresh_value == value) {
        continue;
      }
      out.attributes_not_copied.push_back(AttributeNote{name, reason});
    }
  }
  // What the new file inherited from its directory's default ACL is not
  // the former file's; the judgement below catches it should it stay.
  if (!former_has_acl) ::fremovexattr(to, kAccessAclName);
}
#else
std::string access_acl(int) { return {}; }
void carry_attributes(int, int, SettingsCarried&, std::string&) {}
#endif

// Where the process may: the former owner and group, else the group alone.
void carry_owner(int to, const struct stat& former, SettingsCarried& out) {
  struct stat now;
  if (::fstat(to, &now) != 0) return;
  if (now.st_uid == former.st_uid && now.st_gid == former.st_gid) return;
  if (::fchown(to, former.st_uid, former.st_gid) == 0) return;
  out.owner_reason = failure_reason();
  if (now.st_gid != former.st_gid &&
      ::fchown(to, static_cast<uid_t>(-1), former.st_gid) != 0) {
    out.group_reason = failure_reason();
  }
}

// True when `fresh` lets someone read who could not read `former`: its
// other users, a group that is not the former's, or an owner that is
// neither the former's nor this process (which has just read the former).
bool adds_readers(const struct stat& former, const struct stat& fresh) {
  if ((former.st_mode & S_IROTH) != 0) return false;
  if ((fresh.st_mode & S_IROTH) != 0) return true;
  if ((fresh.st_mode & S_IRGRP) != 0 &&
      ((former.st_mode & S_IRGRP) == 0 || fresh.st_gid != former.st_gid)) {
    return true;
  }
  return (fresh.st_mode & S_IRUSR) != 0 && fresh.st_uid != former.st_uid &&
         fresh.st_uid != ::geteuid();
}

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::unique_ptr<ReadableFile> PosixFileSystem::open_for_reading(
    const std::string& path) {
  int fd = open_file(path, O_RDONLY);
  if (!noted(reason_, fd >= 0)) return nullptr;
  auto file = std::make_unique<PosixReadableFile>(fd, reason_);
  // A directory opens on POSIX, but it is no file to read, as on DOS.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    noted(reason_, false);
    return nullptr;
  }
  return file;
}

OpenResult PosixFileSystem::open_regular(const std::string& path,
                                         long& wait_left_ms,
                                         std::unique_ptr<ReadableFile>& out) {
  out.reset();
  int fd = -1;
  WaitResult opened = wait_while_busy(
      [&] {
        fd = open_file(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        return fd >= 0 ? 0 : -1;
      },
      EWOULDBLOCK, kLockPollMs, wait_left_ms);
  if (opened != WaitResult::kDone) {
    noted(reason_, false);
    if (opened == WaitResult::kTimedOut) return OpenResult::kBusy;
    return errno == ELOOP ? OpenResult::kNotRegular : OpenResult::kFailed;
  }
  auto file = std::make_unique<PosixReadableFile>(fd, reason_);
  // Reads wait for their bytes as any file's do.
  int flags = ::fcntl(fd, F_GETFL);
  struct stat st;
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      ::fstat(fd, &st) != 0) {
    noted(reason_, false);
    return OpenResult::kFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    *reason_ = S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                                   : "not a regular file";
    return OpenResult::kNotRegular;
  }
  noted(reason_, true);
  out = std::move(file);
  return OpenResult::kOpened;
}

bool PosixFileSystem::directory_links(const std::string& path,
                                      std::vector<DirectoryLink>& out) {
  return noted(reason_, walk_directory_links(path, out));
}

std::unique_ptr<WritableFile> PosixFileSystem::create_or_replace(
    const std::string& path) {
  return writable_or_null(open_file(path, O_WRONLY | O_CREAT | O_TRUNC),
                          reason_);
}

std::unique_ptr<WritableFile> PosixFileSystem::create_new(
    const std::string& path) {
  return writable_or_null(open_file(path, O_WRONLY | O_CREAT | O_EXCL),
                          reason_);
}

std::unique_ptr<WritableFile> PosixFileSystem::create_private(
    const std::string& path) {
  return writable_or_null(
      open_file(path, O_WRONLY | O_CREAT | O_EXCL, kPrivateFileMode), reason_);
}

bool PosixFileSystem::carry_settings(ReadableFile& former, WritableFile& fresh,
                                     SettingsCarried& out) {
  auto* from = dynamic_cast<PosixReadableFile*>(&former);
  auto* to = dynamic_cast<PosixWritableFile*>(&fresh);
  if (from == nullptr || to == nullptr) return false;
  out = SettingsCarried{};
  struct stat old_file;
  if (::fstat(from->descriptor(), &old_file) != 0) return false;
  // The owner first: a change of owner drops the set-ID bits and file
  // capabilities that would have been set before it.
  carry_owner(to->descriptor(), old_file, out);
  std::string capability;
  carry_attributes(from->descriptor(), to->descriptor(), out, capability);
  struct stat new_file;
  if (::fstat(to->descriptor(), &new_file) != 0) return false;
  out.owner_differs = new_file.st_uid != old_file.st_uid;
  out.group_differs = new_file.st_gid != old_file.st_gid;
  mode_t mode = old_file.st_mode & kPermissionBits;
  // As cp -p: a set-ID bit only for the very owner and group it was for.
  if (out.owner_differs || out.group_differs) mode &= ~kSetIdBits;
  // A refusal is no verdict: on FAT every chmod fails, yet the mode may be
  // right already. The file as it now is decides.
  ::fchmod(to->descriptor(), mode);
  to->keep_privileges(mode, std::move(capability));
  if (::fstat(to->descriptor(), &new_file) != 0) return false;
  out.more_readable =
      adds_readers(old_file, new_file) ||
      access_acl(from->descriptor()) != access_acl(to->descriptor());
  return true;
}

bool PosixFileSystem::give_default_settings(WritableFile& fresh) {
  auto* file = dynamic_cast<PosixWritableFile*>(&fresh);
  return file != nullptr &&
         ::fchmod(file->descriptor(), kNewFileMode & ~current_umask()) == 0;
}

bool PosixFileSystem::give_owner_execute(WritableFile& fresh) {
  auto* file = dynamic_cast<PosixWritableFile*>(&fresh);
  struct stat status;
  return file != nullptr &&
         noted(reason_, ::fstat(file->descriptor(), &status) == 0 &&
                            ::fchmod(file->descriptor(),
                                     (status.st_mode & 07777) | S_IXUSR) == 0);
}

bool PosixFileSystem::current_directory(std::string& out) {
  // getcwd gives no size ahead: the buffer grows until the name fits.
  std::vector<char> name(kFirstDirectoryNameSize);
  while (::getcwd(name.data(), name.size()) == nullptr) {
    if (errno != ERANGE) return noted(reason_, false);
    name.resize(name.size() * 2);
  }
  out = name.data();
  return noted(reason_, true);
}

bool PosixFileSystem::link_chain(const std::string& path, LinkChain& out) {
  out = LinkChain{};
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat entry;
    if (::lstat(current.c_str(), &entry) != 0) {
      if (errno != ENOENT) return false;
      out.final_path = current;
      return true;
    }
    if (!S_ISLNK(entry.st_mode)) {
      out.final_path = current;
      out.final_exists = true;
      out.final_owner = static_cast<long long>(entry.st_uid);
      out.final_file = identity_of(entry);
      return true;
    }
    out.links.push_back(LinkStep{current, static_cast<long long>(entry.st_uid),
                                 entry.st_uid == kSuperuser});
    if (!follow_link(current, current)) return false;
  }
  return false;
}

bool PosixFileSystem::plain_file_exists(const std::string& path) {
  struct stat st;
  if (!noted(reason_, ::stat(path.c_str(), &st) == 0)) return false;
  return S_ISREG(st.st_mode) && !marked_hidden_or_system(path);
}

bool PosixFileSystem::is_symbolic_link(const std::string& path) {
  return is_link(path);
}

bool PosixFileSystem::identity(const std::string& path, FileIdentity& out) {
  struct stat st;
  if (!noted(reason_, ::stat(path.c_str(), &st) == 0)) return false;
  out = identity_of(st);
  return true;
}

bool PosixFileSystem::remove(const std::string& path) {
  return noted(reason_, ::unlink(path.c_str()) == 0);
}

bool PosixFileSystem::rename_no_replace(const std::string& from,
                                        const std::string& to) {
  switch (rename_exclusively(from, to)) {
    case Outcome::kDone:
      return noted(reason_, true);
    case Outcome::kNotSupported:
      return noted(reason_, move_by_linking(from, to));
    default:
      return noted(reason_, false);
  }
}

bool PosixFileSystem::rename_replacing(const std::string& from,
                                       const std::string& to) {
  return noted(reason_, std::rename(from.c_str(), to.c_str()) == 0);
}

LinkResult PosixFileSystem::hard_link(const std::string& existing,
                                      const std::string& new_name) {
  Outcome outcome = outcome_of(link_entry(existing, new_name));
  noted(reason_, outcome == Outcome::kDone);
  return link_result_of(outcome);
}

LinkResult PosixFileSystem::link_open_file(ReadableFile& file,
                                           const std::string& new_name) {
  auto* open = dynamic_cast<PosixReadableFile*>(&file);
  if (open == nullptr) return LinkResult::kFailed;
  Outcome outcome = outcome_of(link_descriptor(open->descriptor(), new_name));
  noted(reason_, outcome == Outcome::kDone);
  return link_result_of(outcome);
}

ExchangeResult PosixFileSystem::exchange(const std::string& a,
                                         const std::string& b) {
  switch (exchange_names(a, b)) {
    case Outcome::kDone:
      return ExchangeResult::kExchanged;
    case Outcome::kNotSupported:
      return ExchangeResult::kNotSupported;
    default:
      return ExchangeResult::kFailed;
  }
}

bool PosixFileSystem::keep_beside(const std::string& existing,
                                  const std::string& beside, bool move,
                                  std::string& kept_path) {
  return make_kept_name(
      beside, random_suffix,
      [&](const std::string& candidate) {
        bool made = move ? rename_no_replace(existing, candidate)
                         : link_entry(existing, candidate) == 0;
        if (made) return NameTry::kMade;
        return errno == EEXIST ? NameTry::kTaken : NameTry::kFailed;
      },
      kept_path);
}

bool PosixFileSystem::same_file_system(const std::string& a,
                                       const std::string& b) {
  const std::string first_directory = holding_directory(a);
  const std::string second_directory = holding_directory(b);
  struct stat first;
  if (!noted(reason_, ::stat(first_directory.c_str(), &first) == 0)) {
    return false;
  }
  // Two names in one directory, as a listing and its backup mostly are.
  if (second_directory == first_directory) return true;
  struct stat second;
  if (!noted(reason_, ::stat(second_directory.c_str(), &second) == 0)) {
    return false;
  }
  if (first.st_dev == second.st_dev) return true;
  errno = EXDEV;
  return noted(reason_, false);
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
    int fd =
        open_file(candidate, O_WRONLY | O_CREAT | O_EXCL, kPrivateFileMode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      noted(reason_, false);
      return nullptr;
    }
    auto file = std::make_unique<PosixWritableFile>(fd, reason_);
    if (!hold_against_cleanup(fd, candidate)) continue;
    temporary_path = candidate;
    noted(reason_, true);
    return file;
  }
  errno = EEXIST;
  noted(reason_, false);
  return nullptr;
}

bool PosixFileSystem::change_directory(const std::string& directory) {
  return noted(reason_, ::chdir(directory.c_str()) == 0);
}

std::string PosixFileSystem::absolute_path(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::vector<char> buffer(PATH_MAX);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return path;
    buffer.resize(buffer.size() * 2);
  }
  std::string absolute = buffer.data();
  std::string_view rest = path;
  while (rest.substr(0, 2) == "./") rest.remove_prefix(2);
  if (rest.empty() || rest == ".") return absolute;
  if (absolute.back() != '/') absolute += '/';
  absolute += rest;
  return absolute;
}

std::string PosixFileSystem::last_error() { return *reason_; }

long PosixFileSystem::lease_break_ms() {
#ifdef F_SETLEASE
  // The kernel's own default where the setting cannot be read.
  long seconds = kDefaultLeaseBreakSeconds;
  if (std::FILE* setting = std::fopen(kLeaseBreakSetting, "re")) {
    long read = 0;
    if (std::fscanf(setting, "%ld", &read) == 1 && read >= 0) seconds = read;
    std::fclose(setting);
  }
  return seconds * 1000;
#else
  return 0;
#endif
}

std::unique_ptr<WritableFile> PosixFileSystem::reuse_backup_as_temporary(
    const std::string& backup, const std::string& path,
    ReadableFile& listing_file, std::string& temporary_path) {
  auto* listing = dynamic_cast<PosixReadableFile*>(&listing_file);
  const std::string directory = directory_part(path);
  struct stat old;
  if (listing == nullptr || directory_part(backup) != directory ||
      !backup_may_be_reused(backup, listing->descriptor(), old)) {
    return nullptr;
  }
  const std::string file_name = file_name_part(path);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string candidate =
        directory + temporary_name_of(file_name, random_suffix());
    switch (rename_exclusively(backup, candidate)) {
      case Outcome::kDone:
        break;
      case Outcome::kExists:
        continue;
      default:
        return nullptr;
    }
    int fd = open_reused(candidate, old);
    if (fd < 0) return nullptr;
    temporary_path = candidate;
    noted(reason_, true);
    return std::make_unique<PosixWritableFile>(fd, reason_, true);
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

CopyResult PosixFileSystem::copy_range(ReadableFile& from, std::int64_t offset,
                                       std::int64_t length, WritableFile& to) {
  auto* source = dynamic_cast<PosixReadableFile*>(&from);
  auto* target = dynamic_cast<PosixWritableFile*>(&to);
  if (source == nullptr || target == nullptr) return CopyResult::kNotSupported;
  if (offset < 0) return CopyResult::kReadFailed;
  if (length == 0) return CopyResult::kCopied;
  if (offset == 0 && length == kToTheEnd && target->untouched() &&
      ::lseek(target->descriptor(), 0, SEEK_CUR) == 0) {
    switch (clone_whole_file(source->descriptor(), *target)) {
      case Outcome::kDone:
        noted(reason_, true);
        return CopyResult::kCopied;
      case Outcome::kNotSupported:
        break;
      default:
        noted(reason_, false);
        return CopyResult::kWriteFailed;
    }
  }
  CopyResult result = copy_in_system(
      source->descriptor(), static_cast<off_t>(offset), length, *target);
  noted(reason_, result == CopyResult::kCopied ||
                     result == CopyResult::kNotSupported);
  return result;
}

DirectoryListing PosixFileSystem::list_directory(
    const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) {
    noted(reason_, false);
    return listing_failure();
  }
  DirectoryListing result = DirectoryListing::kListed;
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) result = DirectoryListing::kFailed;
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  if (result != DirectoryListing::kListed) names.clear();
  return result;
}

void PosixFileSystem::remove_if_interrupted(const std::string& path,
                                            bool wanted) {
  if (wanted) {
    mark_for_interrupt_removal(path);
  } else {
    unmark_for_interrupt_removal(path);
  }
}

void PosixFileSystem::hold_interrupts(bool held) {
  if (held) {
    caps::hold_interrupts();
  } else {
    release_interrupts();
  }
}

std::unique_ptr<FileSystem> open_system_file_system() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace caps
