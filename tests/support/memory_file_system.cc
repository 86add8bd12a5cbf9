/*
 * Keeps a whole file system in memory for tests, as a map from root-relative path keys to entries,
 * where an entry holds either a shared inode or the target text of a symbolic link. Path
 * operations go through resolve(), which turns a path into a key and an entry; put() and drop()
 * then change the map and keep each inode's link count in step. Open files hold the inode itself,
 * so they go on working after their name is removed or replaced. Counters in the inode (readers,
 * writers, opens made, leases, locks, holds) are how open files notice one another. Operations of
 * the file interface ask strikes() first, so a test can make a chosen one fail, while helpers such
 * as write_file() change the state without asking.
 */
#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace caps {

namespace {

// As many symbolic links as Linux follows in one path.
constexpr int kMaxLinkHops = 40;
// New temporary names tried before giving up when the names are taken.
constexpr int kTemporaryAttempts = 8;
// Every file lies on this one device.
constexpr std::uint64_t kDevice = 1;
// The permissions of a new file (0666 less a umask of 022), of a private
// one, and of a directory.
constexpr unsigned kNewFileMode = 0644;
constexpr unsigned kPrivateMode = 0600;
constexpr unsigned kDirectoryMode = 0755;
// Read permission for owner, group and others; carry_settings() compares two modes by these bits.
constexpr unsigned kReadBits = 0444;
constexpr unsigned kOwnerExecuteBit = 0100;
// How far the clock moves at each change of a file.
constexpr std::int64_t kTickNs = 1000;

// The components of a path, "" and "." left out.
// Puts the components of `path` on top of `todo`, a stack whose last
// element is the next component: the first component of `path` goes last.
void push_components(const std::string& path, std::vector<std::string>& todo) {
  const std::size_t below = todo.size();
  std::size_t at = 0;
  // The bound is inclusive so that a path ending in a slash, or an empty one, yields one last
  // empty part, which is dropped; at then passes size() and the loop ends.
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") todo.push_back(std::move(part));
    at = slash + 1;
  }
  std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(below), todo.end());
}

// The parent of a/b is a, and the parent of a is the empty key, which is the root. The root is its
// own parent by this rule, so scans for children must skip the empty key.
std::string parent_key(const std::string& key) {
  std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? "" : key.substr(0, slash);
}

std::string name_of_key(const std::string& key) {
  std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

// Takes a snapshot: size, links and time are read from the inode now and do not follow later
// changes.
FileIdentity identity_of(const MemoryFileSystem::Inode& inode) {
  FileIdentity id;
  id.device = kDevice;
  id.inode = inode.number;
  id.links = inode.links;
  id.size = static_cast<std::int64_t>(inode.bytes.size());
  id.modified_ns = inode.modified_ns;
  return id;
}

// An open file for reading. It registers itself in the inode's counters when made and takes itself
// out when destroyed, and it sees the inode's current bytes rather than a copy from the time of
// opening.
class MemoryReadable : public ReadableFile {
 public:
  MemoryReadable(MemoryFileSystem& fs, std::shared_ptr<MemoryFileSystem::Inode> inode,
                 std::string path, std::size_t limit)
      : fs_(fs), inode_(std::move(inode)), path_(std::move(path)),
        limit_(limit) {
    ++inode_->readers;
    // Unlike readers, this count never goes down, so a writer holding a lease notices even a
    // reader that has come and gone.
    ++inode_->opens_made;
  }

  // Returns the number of bytes copied, 0 at the end and -1 on failure. The position moves only
  // when bytes are given, so a failed read can be repeated from the same place.
  long read(char* buffer, std::size_t size) override {
    if (fs_.strikes(FsOp::kRead, path_)) return -1;
    // A directory opens, but gives no bytes.
    if (inode_->directory) return -1;
    const std::string& bytes = inode_->bytes;
    // The file may have been shortened below the position since the last read; without this test
    // the subtraction below would wrap around.
    if (position_ >= bytes.size()) return 0;
    std::size_t n = std::min(size, bytes.size() - position_);
    // A limit forces short reads: with 10 bytes, a limit of 4 and a large buffer, the calls return
    // 4, 4, 2 and then 0. A limit of 0 means none.
    if (limit_ != 0) n = std::min(n, limit_);
    std::copy_n(bytes.data() + position_, n, buffer);
    position_ += n;
    return static_cast<long>(n);
  }
  bool rewind() override {
    if (fs_.strikes(FsOp::kRewind, path_)) return false;
    position_ = 0;
    return true;
  }

  bool identity(FileIdentity& out) override {
    if (fs_.strikes(FsOp::kFileIdentity, path_)) return false;
    out = identity_of(*inode_);
    return true;
  }
  MemoryFileSystem::Inode& inode() { return *inode_; }
  const std::shared_ptr<MemoryFileSystem::Inode>& shared_inode() const {
    return inode_;
  }
  const std::string& path() const { return path_; }
  // Lock and lease are given back here if the caller has not done so, or the inode would stay
  // locked or leased for later openers. The inode is still alive, since members are destroyed
  // after this body.
  ~MemoryReadable() override {
    if (locked_) --inode_->locks;
    give_back_lease();
    --inode_->readers;
  }
  // One process: a lock held through another open file is never let go
  // while this one waits, so the wait runs out at once.
  WaitResult lock_for_rewrite(long& wait_left_ms) override {
    // Locking twice through the same open file succeeds without counting twice, so the single
    // decrement in the destructor balances it.
    if (fs_.strikes(FsOp::kLock, path_)) return WaitResult::kNotSupported;
    if (locked_) return WaitResult::kDone;
    if (inode_->locks > 0) {
      wait_left_ms = 0;
      return WaitResult::kTimedOut;
    }
    locked_ = true;
    ++inode_->locks;
    return WaitResult::kDone;
  }
  WaitResult wait_until_no_writer(long timeout_ms) override {
    (void)timeout_ms;
    if (fs_.strikes(FsOp::kWaitForWriters, path_)) {
      return WaitResult::kNotSupported;
    }
    // Nothing is waited for: a writer open now would still be open after any timeout.
    return inode_->writers == 0 ? WaitResult::kDone : WaitResult::kTimedOut;
  }
  // One process: a writer that has the file open never closes it while
  // this one waits, so the wait runs out at once.
  LeaseResult take_read_lease(long& wait_left_ms) override {
    if (fs_.leases_refused() || fs_.strikes(FsOp::kLease, path_)) {
      return LeaseResult::kNotHere;
    }
    // Taking a lease already held leaves the remembered count alone, so it does not hide a writer
    // that came after the first taking.
    if (leased_) return LeaseResult::kTaken;
    if (inode_->writers > 0) {
      wait_left_ms = 0;
      return LeaseResult::kBusy;
    }
    leased_ = true;
    ++inode_->read_leases;
    // Remembers how many write opens had happened by now; look_at_lease() calls the lease broken
    // as soon as the number differs.
    write_opens_seen_ = inode_->write_opens_made;
    return LeaseResult::kTaken;
  }
  LeaseLook look_at_lease() override {
    if (fs_.strikes(FsOp::kLease, path_)) return LeaseLook::kBroken;
    // Compares the count of write opens, not the writers now open, so a writer that opened and
    // closed between two looks still breaks the lease.
    return leased_ && inode_->write_opens_made == write_opens_seen_
               ? LeaseLook::kHeld
               : LeaseLook::kBroken;
  }
  void give_back_lease() override {
    // The flag guards the shared count: a second call, such as the destructor's after an explicit
    // one, takes nothing more off. finish_append() waits for this count to reach zero.
    if (leased_) --inode_->read_leases;
    leased_ = false;
  }

 private:
  MemoryFileSystem& fs_;
  std::shared_ptr<MemoryFileSystem::Inode> inode_;
  // The path as given at opening. It serves strikes() and callers that report it; the data is
  // reached through the inode, even if the path now names another file.
  std::string path_;
  // Fixed at opening, so a later change of the file system's limit does not reach files already
  // open.
  std::size_t limit_;
  bool locked_ = false;
  bool leased_ = false;
  std::uint64_t write_opens_seen_ = 0;
  std::size_t position_ = 0;
};

// An open file for writing. It counts as a writer from construction until close() or destruction,
// whichever comes first, and after that its operations fail.
class MemoryWritable : public WritableFile {
 public:
  MemoryWritable(MemoryFileSystem& fs, std::shared_ptr<MemoryFileSystem::Inode> inode,
                 std::string path, bool hold, std::int64_t* clock)
      : fs_(fs), inode_(std::move(inode)), path_(std::move(path)),
        hold_(hold), clock_(clock) {
    // A hold keeps remove_stale_temporaries() from deleting the file while it is being written.
    if (hold_) ++inode_->holds;
    ++inode_->writers;
    ++inode_->opens_made;
    ++inode_->write_opens_made;
  }
  ~MemoryWritable() override { release(); }

  bool write(const char* data, std::size_t size) override {
    if (fs_.strikes(FsOp::kWrite, path_)) return false;
    if (!open_) return false;
    std::string& bytes = inode_->bytes;
    // The end is looked up at each write, so bytes added by others in between are kept rather than
    // overwritten.
    if (appending_) position_ = bytes.size();
    // After a seek past the end the gap is filled with zero bytes: position 8 in a file of 5 bytes
    // adds 3 zeros before the data.
    if (position_ > bytes.size()) bytes.resize(position_, '\0');
    // Overwrites what is there and grows the file for the rest. With hello, position 3 and 4 new
    // bytes, the 2 old bytes from there are replaced by 4, giving 7 bytes. Clipping the replaced
    // length keeps it within the old contents.
    bytes.replace(position_, std::min(size, bytes.size() - position_), data,
                  size);
    position_ += size;
    // The clock belongs to the file system and is shared by its files, so each change gets a later
    // time than the one before, whichever file it touches.
    if (size > 0) inode_->modified_ns = (*clock_ += kTickNs);
    return true;
  }
  bool flush_to_disk() override {
    if (fs_.strikes(FsOp::kFlush, path_)) return false;
    // Bytes are in the inode as soon as write() returns, so there is nothing to flush; the answer
    // tells only whether the file is open.
    return open_;
  }
  bool seek(std::int64_t offset) override {
    if (fs_.strikes(FsOp::kSeek, path_)) return false;
    // A negative offset must be refused before the conversion to an unsigned type, which would
    // make it a huge position. An offset past the end is accepted, and the file grows only at the
    // next write.
    if (!open_ || offset < 0) return false;
    position_ = static_cast<std::size_t>(offset);
    return true;
  }
  bool close() override {
    // A failing close still closes the file.
    bool fails = fs_.strikes(FsOp::kClose, path_);
    // Must be read before release(), which clears open_. A second close therefore returns false.
    bool was_open = open_;
    release();
    return was_open && !fails;
  }
  bool identity(FileIdentity& out) override {
    if (fs_.strikes(FsOp::kFileIdentity, path_)) return false;
    if (!open_) return false;
    out = identity_of(*inode_);
    return true;
  }
  bool append_from_now() override {
    if (fs_.strikes(FsOp::kAppendMode, path_)) return false;
    // Sets the mode only; the position moves to the end in write().
    appending_ = open_;
    return open_;
  }
  MemoryFileSystem::Inode& inode() { return *inode_; }
  const std::string& path() const { return path_; }
  LeaseResult take_write_lease() override {
    if (fs_.leases_refused() || fs_.strikes(FsOp::kLease, path_)) {
      return LeaseResult::kNotHere;
    }
    // Needs this to be the sole writer and no reader at all: the expected writer count is 1
    // because this file counts itself.
    if (!open_ || inode_->writers != 1 || inode_->readers != 0) {
      return LeaseResult::kBusy;
    }
    leased_ = true;
    // Counts opens of both kinds, as a write lease is broken by a reader too, whereas a read lease
    // looks at write opens alone.
    opens_seen_ = inode_->opens_made;
    return LeaseResult::kTaken;
  }
  LeaseLook look_at_lease() override {
    if (fs_.strikes(FsOp::kLease, path_)) return LeaseLook::kBroken;
    return leased_ && open_ && inode_->opens_made == opens_seen_
               ? LeaseLook::kHeld
               : LeaseLook::kBroken;
  }
  // The inode keeps no count of write leases, so clearing the flag is enough.
  void give_back_lease() override { leased_ = false; }

 private:
  // Called by close() and again by the destructor; open_ makes sure that the hold and the writer
  // are taken off the inode once.
  void release() {
    if (open_ && hold_) --inode_->holds;
    if (open_) --inode_->writers;
    open_ = false;
  }

  MemoryFileSystem& fs_;
  std::shared_ptr<MemoryFileSystem::Inode> inode_;
  std::string path_;
  bool hold_;
  // Points at the file system's own clock, which must outlive this file, as must the file system
  // behind fs_.
  std::int64_t* clock_;
  bool open_ = true;
  bool appending_ = false;
  bool leased_ = false;
  std::uint64_t opens_seen_ = 0;
  std::size_t position_ = 0;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() { clear(); }

MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::clear() {
  entries_.clear();
  // The root has the empty key and must be there before any other call: resolve() and
  // parent_is_directory() look it up for top-level names.
  put("", Entry{new_inode(true), ""});
  refuse_hard_links_ = false;
  refuse_leases_ = false;
  held_append_.reset();
  held_bytes_.clear();
  read_limit_ = 0;
  before_operation = nullptr;
  // Inode numbers, the clock and the suffix counter are not reset, so files made after a clear()
  // do not repeat the numbers or times of earlier ones.
  cue_ = FailureCue{};
}

// Makes an inode that has no name yet; put() counts the name when it enters the map.
std::shared_ptr<MemoryFileSystem::Inode> MemoryFileSystem::new_inode(
    bool directory) {
  auto inode = std::make_shared<Inode>();
  inode->number = next_inode_++;
  inode->directory = directory;
  inode->mode = directory ? kDirectoryMode : kNewFileMode;
  touch(*inode);
  return inode;
}

void MemoryFileSystem::touch(Inode& inode) {
  inode.modified_ns = (clock_ns_ += kTickNs);
}

// Adds one name to the inode. An entry already under the key would be overwritten without its
// inode losing a link, so callers first check that the key is free or drop() it.
void MemoryFileSystem::put(const std::string& key, Entry entry) {
  if (entry.inode) ++entry.inode->links;
  entries_[key] = std::move(entry);
}

// Takes away one name, not the file: the inode lives on while another name or an open file shares
// it. Pointers to this entry, as resolve() returns them, are invalid afterwards.
void MemoryFileSystem::drop(const std::string& key) {
  auto found = entries_.find(key);
  if (found == entries_.end()) return;
  if (found->second.inode) --found->second.inode->links;
  entries_.erase(found);
}

bool MemoryFileSystem::parent_is_directory(const std::string& key) const {
  auto found = entries_.find(parent_key(key));
  return found != entries_.end() && found->second.inode &&
         found->second.inode->directory;
}

// Walks the path one component at a time, with prefix as the key of the directory reached so far.
// ok is false when the walk fails; ok with a null entry means that only the last name is missing
// and could be created under key. With l linking to d/f, following gives key d/f, and not
// following gives l with the link's own entry.
MemoryFileSystem::Resolved MemoryFileSystem::resolve(const std::string& path,
                                                     bool follow_last) {
  Resolved result;
  // Cuts the path at its first NUL byte, as a system call taking a C string would see it.
  const std::string seen(path.c_str());
  if (seen.empty() || seen.front() == '/') return result;
  // A trailing slash asks for a directory: a link at the end is then followed even without
  // follow_last, and a missing name is refused.
  const bool must_be_directory = seen.back() == '/';
  std::vector<std::string> todo;
  push_components(seen, todo);
  std::string prefix;
  int hops = 0;
  while (!todo.empty()) {
    std::string part = std::move(todo.back());
    todo.pop_back();
    if (part == "..") {
      // Never above the root.
      if (prefix.empty()) return result;
      // Links before this point are already replaced by their targets, so this is the parent of
      // the real directory: with l linking to a/b, the path l/.. leads to a and not to the root.
      prefix = parent_key(prefix);
      continue;
    }
    std::string key = prefix.empty() ? part : prefix + "/" + part;
    auto found = entries_.find(key);
    bool last = todo.empty();
    bool is_link = found != entries_.end() && !found->second.inode;
    if (is_link && (!last || follow_last || must_be_directory)) {
      const std::string& target = found->second.link_target;
      // The count covers the whole path, so a link to itself ends the walk at the 41st hop instead
      // of looping forever.
      if (++hops > kMaxLinkHops || target.empty() || target.front() == '/') {
        return result;
      }
      // The prefix stays as it is, so the target is read from the directory holding the link, and
      // the components still waiting come after it.
      push_components(target, todo);
      continue;
    }
    if (!last) {
      // Links were dealt with above, so an entry found here has an inode.
      if (found == entries_.end() || !found->second.inode->directory) {
        return result;
      }
      prefix = key;
      continue;
    }
    result.key = key;
    result.entry = found == entries_.end() ? nullptr : &found->second;
    result.ok = !must_be_directory ||
                (result.entry && result.entry->inode &&
                 result.entry->inode->directory);
    return result;
  }
  // The path ended in a directory reached by "." or "..", or by a link.
  result.key = prefix;
  // The prefix is the root or a directory already walked through, so this finds an entry and does
  // not add one.
  result.entry = &entries_[prefix];
  result.ok = true;
  return result;
}

// Since links are followed to the end, an entry returned here always has an inode, and callers use
// it without a test. Null stands for a missing file and a failed walk alike.
const MemoryFileSystem::Entry* MemoryFileSystem::find_followed(
    const std::string& path) const {
  Resolved found = const_cast<MemoryFileSystem*>(this)->resolve(path, true);
  return found.ok ? found.entry : nullptr;
}

bool MemoryFileSystem::make_directory(const std::string& path) {
  // The last link is not followed, so a dangling link counts as a name already taken.
  Resolved at = resolve(path, false);
  if (!at.ok || at.entry || !parent_is_directory(at.key)) return false;
  put(at.key, Entry{new_inode(true), ""});
  return true;
}

bool MemoryFileSystem::make_symbolic_link(const std::string& target,
                                          const std::string& name) {
  Resolved at = resolve(name, false);
  if (!at.ok || at.entry || !parent_is_directory(at.key)) return false;
  // The target is neither checked nor resolved here, so a link may dangle or form a loop;
  // resolve() copes with both.
  put(at.key, Entry{nullptr, target});
  return true;
}

bool MemoryFileSystem::write_file(const std::string& path,
                                  const std::string& bytes) {
  Resolved at = resolve(path, true);
  if (!at.ok) return false;
  if (at.entry) {
    if (at.entry->inode->directory) return false;
    // The inode is kept, so number, mode and other hard links stay, and files already open see the
    // new bytes. replace_file() is the call that gives the name a new inode.
    at.entry->inode->bytes = bytes;
    touch(*at.entry->inode);
    return true;
  }
  if (!parent_is_directory(at.key)) return false;
  Entry entry{new_inode(false), ""};
  entry.inode->bytes = bytes;
  put(at.key, std::move(entry));
  return true;
}

bool MemoryFileSystem::append_to_file(const std::string& path,
                                      const std::string& bytes) {
  const Entry* entry = find_followed(path);
  if (!entry || entry->inode->directory) return false;
  // Acts as a writer that opened, wrote and closed: the counts of opens rise, which breaks leases,
  // but writers does not, so nobody finds the file busy afterwards.
  ++entry->inode->opens_made;
  ++entry->inode->write_opens_made;
  entry->inode->bytes += bytes;
  touch(*entry->inode);
  return true;
}

// Plays a writer that meets a read lease: its open is counted now, so the lease looks broken, but
// its bytes wait in held_bytes_ until finish_append(). Without a lease it appends at once. One
// append can be held at a time, and a second call fails until it is finished.
bool MemoryFileSystem::begin_append(const std::string& path,
                                    const std::string& bytes) {
  const Entry* entry = find_followed(path);
  if (!entry || entry->inode->directory || held_append_) return false;
  if (entry->inode->read_leases == 0) return append_to_file(path, bytes);
  ++entry->inode->opens_made;
  ++entry->inode->write_opens_made;
  held_append_ = entry->inode;
  held_bytes_ = bytes;
  return true;
}

bool MemoryFileSystem::finish_append() {
  if (!held_append_) return true;
  // The bytes go in only after every read lease is given back; until then the call returns false
  // and can be repeated.
  if (held_append_->read_leases > 0) return false;
  // Goes to the inode kept since begin_append(), even if the path has come to name another file
  // meanwhile.
  held_append_->bytes += held_bytes_;
  touch(*held_append_);
  held_append_.reset();
  held_bytes_.clear();
  return true;
}

bool MemoryFileSystem::replace_file(const std::string& path,
                                    const std::string& bytes) {
  Resolved at = resolve(path, true);
  if (!at.ok || !parent_is_directory(at.key) ||
      (at.entry && at.entry->inode->directory)) {
    return false;
  }
  Entry entry{new_inode(false), ""};
  entry.inode->bytes = bytes;
  // The old entry is dropped first so that its inode loses a link; readers that have it open keep
  // the old bytes.
  drop(at.key);
  put(at.key, std::move(entry));
  return true;
}

bool MemoryFileSystem::shorten_file(const std::string& path,
                                    std::size_t size) {
  const Entry* entry = find_followed(path);
  if (!entry || entry->inode->directory) return false;
  // Never lengthens the file, but the modification time moves on even when the size stays.
  if (size < entry->inode->bytes.size()) entry->inode->bytes.resize(size);
  touch(*entry->inode);
  return true;
}

bool MemoryFileSystem::read_file(const std::string& path,
                                 std::string& bytes) const {
  const Entry* entry = find_followed(path);
  if (!entry || entry->inode->directory) return false;
  bytes = entry->inode->bytes;
  return true;
}

bool MemoryFileSystem::set_hidden(const std::string& path, bool hidden) {
  const Entry* entry = find_followed(path);
  if (!entry) return false;
  // Makes plain_file_exists() answer false for the file, while opening and resolving it still
  // work.
  entry->inode->hidden = hidden;
  return true;
}

std::vector<std::string> MemoryFileSystem::entries() const {
  std::vector<std::string> found;
  for (const auto& [key, entry] : entries_) {
    if (!entry.inode || !entry.inode->directory) found.push_back(key);
  }
  return found;  // a map keeps them sorted
}

std::vector<std::string> MemoryFileSystem::names_in(
    const std::string& directory) const {
  std::vector<std::string> names;
  Resolved at = const_cast<MemoryFileSystem*>(this)->resolve(directory, true);
  if (!at.ok || !at.entry || !at.entry->inode ||
      !at.entry->inode->directory) {
    return names;
  }
  for (const auto& [key, entry] : entries_) {
    // The root is left out by its empty key, as parent_key() would make it a child of itself.
    if (!key.empty() && parent_key(key) == at.key) {
      names.push_back(name_of_key(key));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void MemoryFileSystem::fail(FsOp op, long nth) { cue_.fail(op, nth); }

void MemoryFileSystem::fail_operation_number(long n) {
  cue_.fail_operation_number(n);
}

// Open files call this as well, so operations on paths and on handles are put to the same cue.
bool MemoryFileSystem::strikes(FsOp op, const std::string& path) {
  return cue_.strikes(op, path, before_operation);
}

std::unique_ptr<WritableFile> MemoryFileSystem::writable(
    std::shared_ptr<Inode> inode, const std::string& path, bool hold) {
  return std::make_unique<MemoryWritable>(*this, std::move(inode), path, hold,
                                          &clock_ns_);
}

std::unique_ptr<ReadableFile> MemoryFileSystem::open_for_reading(
    const std::string& path) {
  if (strikes(FsOp::kOpenForReading, path)) return nullptr;
  Resolved at = resolve(path, true);
  if (!at.ok || !at.entry) return nullptr;
  // A directory is accepted here and fails at the first read; open_regular() refuses it at once.
  return std::make_unique<MemoryReadable>(*this, at.entry->inode, path,
                                          read_limit_);
}

std::unique_ptr<WritableFile> MemoryFileSystem::create_or_replace(
    const std::string& path) {
  if (strikes(FsOp::kCreateOrReplace, path)) return nullptr;
  // Through a symbolic link, a dangling one too, as O_CREAT goes.
  Resolved at = resolve(path, true);
  if (!at.ok) return nullptr;
  if (at.entry) {
    if (at.entry->inode->directory) return nullptr;
    // Empties the existing inode in place, so its mode, number and other names stay, and readers
    // that have it open see the bytes vanish.
    at.entry->inode->bytes.clear();
    touch(*at.entry->inode);
    return writable(at.entry->inode, path, false);
  }
  if (!parent_is_directory(at.key)) return nullptr;
  Entry entry{new_inode(false), ""};
  // Copied before the entry is moved into the map, since the writer needs the inode too.
  std::shared_ptr<Inode> inode = entry.inode;
  put(at.key, std::move(entry));
  return writable(inode, path, false);
}

std::unique_ptr<WritableFile> MemoryFileSystem::create_new(
    const std::string& path) {
  return create_exclusive(path, nullptr);
}

std::unique_ptr<WritableFile> MemoryFileSystem::create_private(
    const std::string& path) {
  return create_exclusive(path, &kPrivateMode);
}

std::unique_ptr<WritableFile> MemoryFileSystem::create_exclusive(
    const std::string& path, const unsigned* mode) {
  if (strikes(FsOp::kCreateNew, path)) return nullptr;
  // A link in the last place is not followed, so even a dangling one makes the creation fail, as
  // O_CREAT with O_EXCL does.
  Resolved at = resolve(path, false);
  if (!at.ok || at.entry || !parent_is_directory(at.key)) return nullptr;
  Entry entry{new_inode(false), ""};
  std::shared_ptr<Inode> inode = entry.inode;
  if (mode != nullptr) inode->mode = *mode;
  put(at.key, std::move(entry));
  return writable(inode, path, false);
}

bool MemoryFileSystem::carry_settings(ReadableFile& former,
                                      WritableFile& fresh,
                                      SettingsCarried& out) {
  out = SettingsCarried{};
  auto* from = dynamic_cast<MemoryReadable*>(&former);
  auto* to = dynamic_cast<MemoryWritable*>(&fresh);
  // The failure cue is asked before the types are checked, so an operation counts even when a file
  // is not of this file system; its path is then empty.
  if (strikes(FsOp::kCarrySettings, to ? to->path() : std::string())) {
    return false;
  }
  if (from == nullptr || to == nullptr) return false;
  to->inode().mode = from->inode().mode;
  touch(to->inode());
  // Picks the read bits that the new file has and the former lacks. The mode was just copied, so
  // the result is false: with 0640 it is 0440 and not 0440, which is 0.
  out.more_readable =
      (to->inode().mode & kReadBits & ~(from->inode().mode & kReadBits)) != 0;
  return true;
}

bool MemoryFileSystem::give_default_settings(WritableFile& fresh) {
  auto* to = dynamic_cast<MemoryWritable*>(&fresh);
  if (strikes(FsOp::kDefaultSettings, to ? to->path() : std::string())) {
    return false;
  }
  if (to == nullptr) return false;
  // Replaces the whole mode, so a temporary file made with 0600 ends with 0644.
  to->inode().mode = kNewFileMode;
  return true;
}

bool MemoryFileSystem::give_owner_execute(WritableFile& fresh) {
  auto* to = dynamic_cast<MemoryWritable*>(&fresh);
  if (strikes(FsOp::kOwnerExecute, to ? to->path() : std::string())) {
    return false;
  }
  if (to == nullptr) return false;
  // Adds one bit and keeps the others: 0644 becomes 0744.
  to->inode().mode |= kOwnerExecuteBit;
  return true;
}

bool MemoryFileSystem::current_directory(std::string& out) {
  if (strikes(FsOp::kCurrentDirectory, std::string())) return false;
  out = "/";
  return true;
}

bool MemoryFileSystem::mode_of(const std::string& path, unsigned& mode) const {
  const Entry* entry = find_followed(path);
  if (!entry) return false;
  mode = entry->inode->mode;
  return true;
}

bool MemoryFileSystem::set_mode(const std::string& path, unsigned mode) {
  const Entry* entry = find_followed(path);
  if (!entry) return false;
  // The mode is stored and reported, but the open functions do not check it, so a file without
  // read bits still opens.
  entry->inode->mode = mode;
  return true;
}

// Follows the last component one link at a time and records each step. With d/l linking to f,
// links holds d/l and final_path is d/f. A dangling chain still succeeds, with final_exists false;
// a failed walk or too many links gives false.
bool MemoryFileSystem::link_chain(const std::string& path, LinkChain& out) {
  if (strikes(FsOp::kLinkChain, path)) return false;
  out = LinkChain{};
  std::string current = path;
  // The bound is inclusive to leave one more round for the file at the end of a chain of 40 links,
  // the same limit as in resolve().
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    Resolved at = resolve(current, false);
    if (!at.ok) return false;
    if (!at.entry || at.entry->inode) {
      out.final_path = current;
      out.final_exists = at.entry != nullptr;
      out.final_owner = 0;
      if (at.entry) out.final_file = identity_of(*at.entry->inode);
      return true;
    }
    out.links.push_back(LinkStep{current, 0, true});
    current = directory_part(current) + at.entry->link_target;
  }
  return false;
}

OpenResult MemoryFileSystem::open_regular(const std::string& path,
                                          long& wait_left_ms,
                                          std::unique_ptr<ReadableFile>& out) {
  (void)wait_left_ms;
  out.reset();
  if (strikes(FsOp::kOpenRegular, path)) return OpenResult::kFailed;
  Resolved at = resolve(path, false);
  if (!at.ok || !at.entry) return OpenResult::kFailed;
  // The last link was not followed, so a symbolic link shows up here without an inode and is
  // refused like a directory.
  if (!at.entry->inode || at.entry->inode->directory) {
    return OpenResult::kNotRegular;
  }
  out = std::make_unique<MemoryReadable>(*this, at.entry->inode, path,
                                         read_limit_);
  return OpenResult::kOpened;
}

// Looks at each leading directory of the path in turn and lists those that are symbolic links: for
// a/b/f it tests a and then a/b. It stops without failing at the first one that is missing or
// leads to no directory; the list then holds what was found before it.
bool MemoryFileSystem::directory_links(const std::string& path,
                                       std::vector<DirectoryLink>& out) {
  out.clear();
  if (strikes(FsOp::kDirectoryLinks, path)) return false;
  const std::string directories = directory_part(path);
  for (std::size_t end = directories.find('/'); end != std::string::npos;
       end = directories.find('/', end + 1)) {
    const std::string prefix = directories.substr(0, end);
    // A leading slash gives an empty prefix, which names nothing to look at.
    if (prefix.empty()) continue;
    Resolved at = resolve(prefix, false);
    if (!at.ok || !at.entry) return true;
    if (at.entry->inode) continue;
    // The first lookup showed the link itself; this one follows it to learn whether the path can
    // go on through it.
    Resolved target = resolve(prefix, true);
    if (!target.ok || !target.entry || !target.entry->inode ||
        !target.entry->inode->directory) {
      return true;
    }
    out.push_back(DirectoryLink{prefix, 0, 0, false, 0});
  }
  return true;
}

bool MemoryFileSystem::plain_file_exists(const std::string& path) {
  if (strikes(FsOp::kExists, path)) return false;
  Resolved at = resolve(path, true);
  return at.ok && at.entry && !at.entry->inode->directory &&
         !at.entry->inode->hidden;
}

bool MemoryFileSystem::is_symbolic_link(const std::string& path) {
  if (strikes(FsOp::kIsSymlink, path)) return false;
  Resolved at = resolve(path, false);
  return at.ok && at.entry && !at.entry->inode;
}

bool MemoryFileSystem::identity(const std::string& path, FileIdentity& out) {
  if (strikes(FsOp::kIdentity, path)) return false;
  // Describes the file a link leads to, not the link; on failure out is left as it was.
  Resolved at = resolve(path, true);
  if (!at.ok || !at.entry) return false;
  out = identity_of(*at.entry->inode);
  return true;
}

bool MemoryFileSystem::remove(const std::string& path) {
  if (strikes(FsOp::kRemove, path)) return false;
  Resolved at = resolve(path, false);
  if (!at.ok || !at.entry || (at.entry->inode && at.entry->inode->directory)) {
    return false;
  }
  // Removes a symbolic link itself and not its target, as the last component was not followed.
  drop(at.key);
  return true;
}

// Directories are never moved: no caller moves one.
bool MemoryFileSystem::rename_no_replace(const std::string& from,
                                         const std::string& to) {
  if (strikes(FsOp::kRenameNoReplace, from)) return false;
  Resolved source = resolve(from, false);
  Resolved target = resolve(to, false);
  if (!source.ok || !source.entry || !target.ok || target.entry ||
      (source.entry->inode && source.entry->inode->directory) ||
      !parent_is_directory(target.key)) {
    return false;
  }
  // The entry is copied before drop() destroys the original. The copy also keeps the inode alive,
  // and the link count ends where it began, one off and one on.
  Entry moved = *source.entry;
  drop(source.key);
  put(target.key, std::move(moved));
  return true;
}

bool MemoryFileSystem::rename_replacing(const std::string& from,
                                        const std::string& to) {
  if (strikes(FsOp::kRenameReplacing, from)) return false;
  Resolved source = resolve(from, false);
  Resolved target = resolve(to, false);
  if (!source.ok || !source.entry || !target.ok ||
      (source.entry->inode && source.entry->inode->directory) ||
      !parent_is_directory(target.key)) {
    return false;
  }
  if (target.entry) {
    // A directory is never replaced, not even by a symbolic link.
    if (target.entry->inode && target.entry->inode->directory) return false;
    // Two names of one file: rename() does nothing and succeeds.
    if (source.key == target.key ||
        (source.entry->inode && source.entry->inode == target.entry->inode)) {
      return true;
    }
  }
  Entry moved = *source.entry;
  drop(source.key);
  // Takes the link off the file being replaced; put() alone would overwrite the entry and leave
  // that count too high.
  drop(target.key);
  put(target.key, std::move(moved));
  return true;
}

ExchangeResult MemoryFileSystem::exchange(const std::string& a,
                                          const std::string& b) {
  if (strikes(FsOp::kExchange, a)) return ExchangeResult::kFailed;
  Resolved first = resolve(a, false);
  Resolved second = resolve(b, false);
  if (!first.ok || !first.entry || !second.ok || !second.entry) {
    return ExchangeResult::kFailed;
  }
  // Both entries are copied before either is dropped, since the pointers lead into the map.
  // Symbolic links are exchanged as links, not followed.
  Entry first_entry = *first.entry;
  Entry second_entry = *second.entry;
  drop(first.key);
  drop(second.key);
  put(first.key, std::move(second_entry));
  put(second.key, std::move(first_entry));
  return ExchangeResult::kExchanged;
}

LinkResult MemoryFileSystem::hard_link(const std::string& existing,
                                       const std::string& new_name) {
  if (strikes(FsOp::kHardLink, existing)) return LinkResult::kFailed;
  if (refuse_hard_links_) return LinkResult::kNotSupported;
  Resolved source = resolve(existing, false);
  Resolved target = resolve(new_name, false);
  if (!source.ok || !source.entry) return LinkResult::kFailed;
  if (source.entry->inode && source.entry->inode->directory) {
    return LinkResult::kNotSupported;  // EPERM, as for a directory
  }
  if (!target.ok) return LinkResult::kFailed;
  if (target.entry) return LinkResult::kExists;
  if (!parent_is_directory(target.key)) return LinkResult::kFailed;
  // The copy shares the inode, so both names show the same bytes, and put() raises the link count.
  // A symbolic link is copied as a link with the same target.
  Entry linked = *source.entry;
  put(target.key, std::move(linked));
  return LinkResult::kLinked;
}

LinkResult MemoryFileSystem::link_open_file(ReadableFile& file,
                                            const std::string& new_name) {
  auto* open = dynamic_cast<MemoryReadable*>(&file);
  if (strikes(FsOp::kLinkOpenFile, open ? open->path() : std::string())) {
    return LinkResult::kFailed;
  }
  if (refuse_hard_links_) return LinkResult::kNotSupported;
  // A file whose every name is gone has none to give (ENOENT).
  if (open == nullptr || open->inode().links == 0) return LinkResult::kFailed;
  Resolved target = resolve(new_name, false);
  if (!target.ok) return LinkResult::kFailed;
  if (target.entry) return LinkResult::kExists;
  if (!parent_is_directory(target.key)) return LinkResult::kFailed;
  // Links the inode that was opened, not whatever its path names now, so the new name gets the
  // right file even after a replacement.
  put(target.key, Entry{open->shared_inode(), ""});
  return LinkResult::kLinked;
}

// Gives a regular file a second name next to beside, or moves it there when move is set. For d/f
// the name is d/.f.kept- and a suffix. kept_path is set only on success.
bool MemoryFileSystem::keep_beside(const std::string& existing,
                                   const std::string& beside, bool move,
                                   std::string& kept_path) {
  if (strikes(FsOp::kKeepBeside, existing)) return false;
  Resolved source = resolve(existing, false);
  if (!source.ok || !source.entry || !source.entry->inode ||
      source.entry->inode->directory) {
    return false;
  }
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string candidate = directory_part(beside) + "." +
                            file_name_part(beside) + ".kept-" + next_suffix();
    Resolved target = resolve(candidate, false);
    if (!target.ok || !parent_is_directory(target.key)) return false;
    // The name is taken, so another suffix is tried; the source is untouched until a free one is
    // found.
    if (target.entry) continue;
    Entry kept = *source.entry;
    if (move) drop(source.key);
    put(target.key, std::move(kept));
    kept_path = candidate;
    return true;
  }
  return false;
}

// Returns the key of the directory that holds the path's last name. The root's key is empty, so
// failure needs another mark, and callers must compare with the newline before using the result.
std::string MemoryFileSystem::holding_directory_key(const std::string& path) {
  std::string directory = directory_part(path);
  Resolved at = resolve(directory.empty() ? "." : directory, true);
  if (!at.ok || !at.entry || !at.entry->inode || !at.entry->inode->directory) {
    return "\n";  // no directory has this key
  }
  return at.key;
}

bool MemoryFileSystem::same_file_system(const std::string& a,
                                        const std::string& b) {
  if (strikes(FsOp::kSameFileSystem, a)) return false;
  // With a single device, two paths share a file system as soon as both their directories exist.
  return holding_directory_key(a) != "\n" && holding_directory_key(b) != "\n";
}

// Tells whether backup is a name that listing uses: listing itself, a link on the way from it, or
// its final file. Directories are compared by resolved key, so a/../f and f count as the same
// name.
bool MemoryFileSystem::backup_is_listing_entry(const std::string& listing,
                                               const std::string& backup) {
  // Unable to tell, the caller must keep its hands off the backup.
  if (strikes(FsOp::kSameEntry, listing)) return true;
  const std::string backup_directory = holding_directory_key(backup);
  const std::string backup_name = file_name_part(backup);
  if (backup_directory == "\n" || backup_name.empty()) return false;
  std::string current = listing;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    if (holding_directory_key(current) == backup_directory &&
        file_name_part(current) == backup_name) {
      return true;
    }
    Resolved at = resolve(current, false);
    if (!at.ok || !at.entry || at.entry->inode) break;
    const std::string& target = at.entry->link_target;
    if (target.empty()) break;
    // An absolute target is kept as it stands; resolve() refuses it in the next round, which ends
    // the loop.
    current = target.front() == '/' ? target : directory_part(current) + target;
  }
  // The same single-linked file spelled another way.
  Resolved backup_entry = resolve(backup, false);
  Resolved listing_file = resolve(listing, true);
  // The same inode under one sole name must be the same entry. With two or more links the backup
  // may be a separate name, so equality of inodes alone is not enough.
  return backup_entry.ok && backup_entry.entry && backup_entry.entry->inode &&
         !backup_entry.entry->inode->directory && listing_file.ok &&
         listing_file.entry &&
         listing_file.entry->inode == backup_entry.entry->inode &&
         listing_file.entry->inode->links == 1;
}

std::string MemoryFileSystem::next_suffix() {
  unsigned char bytes[kTemporarySuffixLength];
  // The suffix depends on the counter alone, so a test sees the same names at each run, while each
  // call moves on to a new one. The unsigned arithmetic wraps around by design of the type.
  unsigned long long mix = ++suffixes_ * 0x9E3779B97F4A7C15ULL;
  for (unsigned char& byte : bytes) {
    mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
    // Takes the top 8 bits of a 64-bit value, which depend on all the bits below them.
    byte = static_cast<unsigned char>(mix >> 56);
  }
  return temporary_suffix_from(bytes);
}

std::unique_ptr<WritableFile> MemoryFileSystem::create_temporary_beside(
    const std::string& path, std::string& temporary_path) {
  if (strikes(FsOp::kCreateTemporary, path)) return nullptr;
  const std::string directory = directory_part(path);
  const std::string file_name = file_name_part(path);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string candidate =
        directory + temporary_name_of(file_name, next_suffix());
    Resolved at = resolve(candidate, false);
    if (!at.ok || !parent_is_directory(at.key)) return nullptr;
    // Any entry under the name, a dangling link included, makes it taken, and a new suffix is
    // tried.
    if (at.entry) continue;
    Entry entry{new_inode(false), ""};
    std::shared_ptr<Inode> inode = entry.inode;
    inode->mode = kPrivateMode;
    put(at.key, std::move(entry));
    temporary_path = candidate;
    // The hold lasts until the writer is closed or destroyed; from then on
    // remove_stale_temporaries() may delete the file.
    return writable(inode, candidate, true);
  }
  return nullptr;
}

DirectoryListing MemoryFileSystem::list_directory(
    const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  if (strikes(FsOp::kListDirectory, directory)) return DirectoryListing::kFailed;
  const Entry* entry = find_followed(directory.empty() ? "." : directory);
  // A path that leads to a file counts as missing, like one that leads nowhere; kFailed is kept
  // for a failure set by the test.
  if (!entry || !entry->inode || !entry->inode->directory) {
    return DirectoryListing::kMissing;
  }
  names = names_in(directory.empty() ? "." : directory);
  return DirectoryListing::kListed;
}

void MemoryFileSystem::remove_stale_temporaries(const std::string& path) {
  if (strikes(FsOp::kRemoveStale, path)) return;
  const std::string directory = holding_directory_key(path);
  if (directory == "\n") return;
  const std::string file_name = file_name_part(path);
  // Keys are collected first and dropped afterwards, because drop() erases from the map that the
  // loop is walking.
  std::vector<std::string> stale;
  for (const auto& [key, entry] : entries_) {
    if (key.empty() || parent_key(key) != directory) continue;
    // Links, directories and files still held by an open writer are left alone, whatever their
    // names.
    if (!entry.inode || entry.inode->directory || entry.inode->holds > 0) {
      continue;
    }
    if (is_temporary_name_of(name_of_key(key), file_name)) stale.push_back(key);
  }
  for (const std::string& key : stale) drop(key);
}

}  // namespace caps
