/*
 * Stands between the code under test and the real file system, so that a test can make chosen
 * operations fail, hook into them and read back their order. An operation normally goes through
 * strikes, which asks the cue whether it fails and logs it; then it either returns its failure
 * value or is passed on to real_. Opened files come back wrapped and report to the same cue and
 * log, so reads and writes are counted along with renames and removals. The wrappers hold a
 * reference to the file system, which must therefore outlive them.
 */
#include "tests/support/faulty_file_system.h"

#include <utility>

namespace caps {

namespace {

// Looked up by the numeric value of FsOp, so the names must stand in the order of the enumerators.
// Too few names would still compile and leave null pointers at the end.
constexpr const char* kFsOpNames[kFsOpCount] = {
    "open_for_reading", "create_or_replace", "create_new",
    "create_temporary", "exists",            "is_symlink",
    "identity",         "remove",            "rename_no_replace",
    "rename_replacing", "hard_link",         "same_file_system",
    "same_entry",       "remove_stale",      "copy_range",
    "list_directory",   "carry_settings",    "default_settings",
    "link_chain",       "read",              "write",
    "flush",            "close",             "rewind",
    "seek",             "file_identity",     "exchange",
    "keep_beside",      "lock",              "wait_for_writers",
    "append_mode",      "reuse_backup",      "end_file",
    "owner_execute",    "current_directory",
    "open_regular",     "directory_links",   "link_open_file",
    "lease",
};

// Owns the real file and adds the faults. path_ is the name the file was opened by; it does not
// follow a later rename, so the log and count go on using that first name.
class FaultyReadableFile : public ReadableFile {
 public:
  FaultyReadableFile(FaultyFileSystem& owner,
                     std::unique_ptr<ReadableFile> inner, std::string path)
      : owner_(owner), inner_(std::move(inner)), path_(std::move(path)) {}

  long read(char* buffer, std::size_t size) override {
    if (owner_.strikes(FsOp::kRead, path_)) return -1;
    return inner_->read(buffer, size);
  }
  bool rewind() override {
    if (owner_.strikes(FsOp::kRewind, path_)) return false;
    return inner_->rewind();
  }
  bool identity(FileIdentity& out) override {
    if (owner_.strikes(FsOp::kFileIdentity, path_)) return false;
    return inner_->identity(out);
  }
  ReadableFile& inner() { return *inner_; }
  const std::string& path() const { return path_; }
  // The strike is asked first, so an attempt is logged even when locks are set to time out. In
  // both simulated outcomes the real file is not locked and wait_left_ms stays as it was.
  WaitResult lock_for_rewrite(long& wait_left_ms) override {
    if (owner_.strikes(FsOp::kLock, path_)) return WaitResult::kNotSupported;
    if (owner_.locks_time_out()) return WaitResult::kTimedOut;
    return inner_->lock_for_rewrite(wait_left_ms);
  }
  WaitResult wait_until_no_writer(long timeout_ms) override {
    // A struck wait reports that waiting is not supported, not that a writer is there.
    if (owner_.strikes(FsOp::kWaitForWriters, path_)) {
      return WaitResult::kNotSupported;
    }
    return inner_->wait_until_no_writer(timeout_ms);
  }
  LeaseResult take_read_lease(long& wait_left_ms) override {
    // Refusal is checked before the strike, unlike the lock's time-out, so refused leases are
    // neither counted nor logged.
    if (owner_.leases_refused()) return LeaseResult::kNotHere;
    if (owner_.strikes(FsOp::kLease, path_)) return LeaseResult::kNotHere;
    return inner_->take_read_lease(wait_left_ms);
  }
  // Looking shares kLease with taking: one take followed by two looks makes three entries in the
  // log. A struck look says the lease is broken without asking the real file, whose lease is still
  // to be given back.
  LeaseLook look_at_lease() override {
    if (owner_.strikes(FsOp::kLease, path_)) return LeaseLook::kBroken;
    return inner_->look_at_lease();
  }
  // Giving back cannot be struck, so a real lease is released even after a simulated break.
  void give_back_lease() override { inner_->give_back_lease(); }

 private:
  FaultyFileSystem& owner_;
  std::unique_ptr<ReadableFile> inner_;
  std::string path_;
};

class FaultyWritableFile : public WritableFile {
 public:
  FaultyWritableFile(FaultyFileSystem& owner,
                     std::unique_ptr<WritableFile> inner, std::string path)
      : owner_(owner), inner_(std::move(inner)), path_(std::move(path)) {}

  // A struck write passes on none of its bytes; it does not imitate a partial write.
  bool write(const char* data, std::size_t size) override {
    if (owner_.strikes(FsOp::kWrite, path_)) return false;
    return inner_->write(data, size);
  }
  bool flush_to_disk() override {
    if (owner_.strikes(FsOp::kFlush, path_)) return false;
    return inner_->flush_to_disk();
  }
  bool seek(std::int64_t offset) override {
    if (owner_.strikes(FsOp::kSeek, path_)) return false;
    return inner_->seek(offset);
  }
  bool close() override {
    // The real file is closed even when the close is struck, so a simulated failure leaves no
    // descriptor open. The strike comes first, which puts the log entry ahead of the real close,
    // and the result is true only when both went well.
    bool fails = owner_.strikes(FsOp::kClose, path_);
    bool closed = inner_->close();
    return closed && !fails;
  }
  bool identity(FileIdentity& out) override {
    if (owner_.strikes(FsOp::kFileIdentity, path_)) return false;
    return inner_->identity(out);
  }
  WritableFile& inner() { return *inner_; }
  const std::string& path() const { return path_; }
  bool append_from_now() override {
    if (owner_.strikes(FsOp::kAppendMode, path_)) return false;
    return inner_->append_from_now();
  }
  // Passed straight on: it returns nothing that could report a failure, and it leaves no log
  // entry.
  void start_writeback() override { inner_->start_writeback(); }
  bool end_after_written() override {
    if (owner_.strikes(FsOp::kEndFile, path_)) return false;
    return inner_->end_after_written();
  }
  // As with read leases, a refusal leaves no entry, while a strike is logged and gives the same
  // kNotHere.
  LeaseResult take_write_lease() override {
    if (owner_.leases_refused()) return LeaseResult::kNotHere;
    if (owner_.strikes(FsOp::kLease, path_)) return LeaseResult::kNotHere;
    return inner_->take_write_lease();
  }
  LeaseLook look_at_lease() override {
    if (owner_.strikes(FsOp::kLease, path_)) return LeaseLook::kBroken;
    return inner_->look_at_lease();
  }
  void give_back_lease() override { inner_->give_back_lease(); }

 private:
  FaultyFileSystem& owner_;
  std::unique_ptr<WritableFile> inner_;
  std::string path_;
};

}  // namespace

const char* fs_op_name(FsOp op) { return kFsOpNames[static_cast<int>(op)]; }

void FaultyFileSystem::fail(FsOp op, int nth) { cue_.fail(op, nth); }

void FaultyFileSystem::fail_operation_number(long n) {
  cue_.fail_operation_number(n);
}

bool FaultyFileSystem::strikes(FsOp op, const std::string& path,
                               const std::string& second_path) {
  // Within a hook nothing is counted or logged.
  if (cue_.in_hook()) return false;
  // The cue decides before the entry is made, so that the entry can say whether the operation
  // failed. Struck operations are logged like the others.
  bool fails = cue_.strikes(op, path, before_operation);
  log_.push_back(FsLogEntry{op, path, second_path, fails});
  // Kept for last_error, which must speak of the latest operation. Calls from within a hook return
  // earlier and leave it alone.
  latest_struck_ = fails;
  return fails;
}

// After a strike the real file system has not seen the operation and would give an older reason,
// so the simulated one is returned instead.
std::string FaultyFileSystem::last_error() {
  return latest_struck_ ? failure_reason_ : real_.last_error();
}

// Called once the real file exists but before the caller receives it, so a hook meets the new file
// at its earliest moment. A creation that fails runs no hook.
void FaultyFileSystem::created(FsOp op, const std::string& path) {
  cue_.run_hook(after_create, op, path);
}

// Struck attempts count too. Only the first path is compared, exactly as given: a rename from a to
// b is found under a, not under b.
long FaultyFileSystem::count(FsOp op, const std::string& path) const {
  long count = 0;
  for (const FsLogEntry& entry : log_) {
    if (entry.op == op && entry.path == path) ++count;
  }
  return count;
}

// One line for each entry, in order; a struck rename from a to b reads "rename_no_replace a b
// (failed)".
std::string FaultyFileSystem::log_text() const {
  std::string text;
  for (const FsLogEntry& entry : log_) {
    text += fs_op_name(entry.op);
    text += ' ';
    text += entry.path;
    if (!entry.second_path.empty()) text += " " + entry.second_path;
    if (entry.failed) text += " (failed)";
    text += '\n';
  }
  return text;
}

std::unique_ptr<ReadableFile> FaultyFileSystem::open_for_reading(
    const std::string& path) {
  if (strikes(FsOp::kOpenForReading, path)) return nullptr;
  auto file = real_.open_for_reading(path);
  if (!file) return nullptr;
  return std::make_unique<FaultyReadableFile>(*this, std::move(file), path);
}

std::unique_ptr<WritableFile> FaultyFileSystem::create_or_replace(
    const std::string& path) {
  // A strike returns before the real call, so a file already at this path keeps its bytes.
  if (strikes(FsOp::kCreateOrReplace, path)) return nullptr;
  auto file = real_.create_or_replace(path);
  if (!file) return nullptr;
  created(FsOp::kCreateOrReplace, path);
  return std::make_unique<FaultyWritableFile>(*this, std::move(file), path);
}

std::unique_ptr<WritableFile> FaultyFileSystem::create_new(
    const std::string& path) {
  if (strikes(FsOp::kCreateNew, path)) return nullptr;
  auto file = real_.create_new(path);
  if (!file) return nullptr;
  created(FsOp::kCreateNew, path);
  return std::make_unique<FaultyWritableFile>(*this, std::move(file), path);
}

std::unique_ptr<WritableFile> FaultyFileSystem::create_private(
    const std::string& path) {
  // Counted as kCreateNew, together with create_new; a test that picks the nth creation must count
  // both kinds.
  if (strikes(FsOp::kCreateNew, path)) return nullptr;
  auto file = real_.create_private(path);
  if (!file) return nullptr;
  created(FsOp::kCreateNew, path);
  return std::make_unique<FaultyWritableFile>(*this, std::move(file), path);
}

namespace {

// The real files inside the ones handed out; a file from elsewhere is
// handed on as it is.
ReadableFile& real_file(ReadableFile& file) {
  // The real file system is handed its own file objects, not the wrappers, so they are unwrapped
  // before a call that takes an open file.
  auto* faulty = dynamic_cast<FaultyReadableFile*>(&file);
  return faulty != nullptr ? faulty->inner() : file;
}
WritableFile& real_file(WritableFile& file) {
  auto* faulty = dynamic_cast<FaultyWritableFile*>(&file);
  return faulty != nullptr ? faulty->inner() : file;
}
std::string path_of(WritableFile& file) {
  auto* faulty = dynamic_cast<FaultyWritableFile*>(&file);
  // A file that was not wrapped here has no known name and is logged with an empty path.
  return faulty != nullptr ? faulty->path() : std::string();
}

}  // namespace

bool FaultyFileSystem::carry_settings(ReadableFile& former,
                                      WritableFile& fresh,
                                      SettingsCarried& out) {
  // The entry carries the fresh file's path; the former file does not appear in the log.
  if (strikes(FsOp::kCarrySettings, path_of(fresh))) return false;
  return real_.carry_settings(real_file(former), real_file(fresh), out);
}

bool FaultyFileSystem::give_default_settings(WritableFile& fresh) {
  if (strikes(FsOp::kDefaultSettings, path_of(fresh))) return false;
  return real_.give_default_settings(real_file(fresh));
}

bool FaultyFileSystem::give_owner_execute(WritableFile& fresh) {
  if (strikes(FsOp::kOwnerExecute, path_of(fresh))) return false;
  return real_.give_owner_execute(real_file(fresh));
}

bool FaultyFileSystem::current_directory(std::string& out) {
  // There is no path to log, so count finds this operation under the empty string.
  if (strikes(FsOp::kCurrentDirectory, std::string())) return false;
  return real_.current_directory(out);
}

bool FaultyFileSystem::link_chain(const std::string& path, LinkChain& out) {
  if (strikes(FsOp::kLinkChain, path)) return false;
  return real_.link_chain(path, out);
}

OpenResult FaultyFileSystem::open_regular(const std::string& path,
                                          long& wait_left_ms,
                                          std::unique_ptr<ReadableFile>& out) {
  // Emptied first, so that a strike cannot leave the caller holding a file from an earlier call.
  out.reset();
  if (strikes(FsOp::kOpenRegular, path)) return OpenResult::kFailed;
  std::unique_ptr<ReadableFile> file;
  OpenResult result = real_.open_regular(path, wait_left_ms, file);
  // The real result is returned unchanged and a wrapper is made only when there is a file, so out
  // stays null otherwise.
  if (file) {
    out = std::make_unique<FaultyReadableFile>(*this, std::move(file), path);
  }
  return result;
}

bool FaultyFileSystem::directory_links(const std::string& path,
                                       std::vector<DirectoryLink>& out) {
  if (strikes(FsOp::kDirectoryLinks, path)) return false;
  return real_.directory_links(path, out);
}

bool FaultyFileSystem::plain_file_exists(const std::string& path) {
  // A struck check looks just like an absent file; only last_error tells the two apart.
  if (strikes(FsOp::kExists, path)) return false;
  return real_.plain_file_exists(path);
}

bool FaultyFileSystem::is_symbolic_link(const std::string& path) {
  if (strikes(FsOp::kIsSymlink, path)) return false;
  return real_.is_symbolic_link(path);
}

bool FaultyFileSystem::identity(const std::string& path, FileIdentity& out) {
  if (strikes(FsOp::kIdentity, path)) return false;
  return real_.identity(path, out);
}

bool FaultyFileSystem::remove(const std::string& path) {
  if (strikes(FsOp::kRemove, path)) return false;
  return real_.remove(path);
}

bool FaultyFileSystem::rename_no_replace(const std::string& from,
                                         const std::string& to) {
  if (strikes(FsOp::kRenameNoReplace, from, to)) return false;
  return real_.rename_no_replace(from, to);
}

bool FaultyFileSystem::rename_replacing(const std::string& from,
                                        const std::string& to) {
  if (strikes(FsOp::kRenameReplacing, from, to)) return false;
  return real_.rename_replacing(from, to);
}

LinkResult FaultyFileSystem::hard_link(const std::string& existing,
                                       const std::string& new_name) {
  // The strike is asked before the refusal, so it wins with kFailed. A refused link is still
  // logged, but not as failed.
  if (strikes(FsOp::kHardLink, existing, new_name)) return LinkResult::kFailed;
  if (refuse_hard_links_) return LinkResult::kNotSupported;
  return real_.hard_link(existing, new_name);
}

LinkResult FaultyFileSystem::link_open_file(ReadableFile& file,
                                            const std::string& new_name) {
  // An open file has no path argument, so the name it was opened by is logged as the first path.
  auto* open = dynamic_cast<FaultyReadableFile*>(&file);
  if (strikes(FsOp::kLinkOpenFile, open ? open->path() : std::string(),
              new_name)) {
    return LinkResult::kFailed;
  }
  if (refuse_hard_links_) return LinkResult::kNotSupported;
  return real_.link_open_file(real_file(file), new_name);
}

ExchangeResult FaultyFileSystem::exchange(const std::string& a,
                                          const std::string& b) {
  if (strikes(FsOp::kExchange, a, b)) return ExchangeResult::kFailed;
  // Imitates a system without exchange, once the attempt is in the log.
  if (refuse_exchange_) return ExchangeResult::kNotSupported;
  return real_.exchange(a, b);
}

bool FaultyFileSystem::keep_beside(const std::string& existing,
                                   const std::string& beside, bool move,
                                   std::string& kept_path) {
  // A strike leaves kept_path as the caller passed it.
  if (strikes(FsOp::kKeepBeside, existing, beside)) return false;
  return real_.keep_beside(existing, beside, move, kept_path);
}

bool FaultyFileSystem::same_file_system(const std::string& a,
                                        const std::string& b) {
  if (strikes(FsOp::kSameFileSystem, a, b)) return false;
  return real_.same_file_system(a, b);
}

bool FaultyFileSystem::backup_is_listing_entry(const std::string& listing,
                                               const std::string& backup) {
  // Here a strike answers true, that the backup is the listing's own entry, whereas a struck
  // same_file_system answers false.
  if (strikes(FsOp::kSameEntry, listing, backup)) return true;
  return real_.backup_is_listing_entry(listing, backup);
}

std::unique_ptr<WritableFile> FaultyFileSystem::create_temporary_beside(
    const std::string& path, std::string& temporary_path) {
  // The temporary's name is not known yet, so the creation is logged under the path it stands
  // beside. The hook and the later writes go by temporary_path.
  if (strikes(FsOp::kCreateTemporary, path)) return nullptr;
  auto file = real_.create_temporary_beside(path, temporary_path);
  if (!file) return nullptr;
  created(FsOp::kCreateTemporary, temporary_path);
  return std::make_unique<FaultyWritableFile>(*this, std::move(file),
                                              temporary_path);
}

std::unique_ptr<WritableFile> FaultyFileSystem::reuse_backup_as_temporary(
    const std::string& backup, const std::string& path,
    ReadableFile& listing_file, std::string& temporary_path) {
  // The listing's path is logged first and the backup second, the reverse of the parameters, so
  // count finds the call under path.
  if (strikes(FsOp::kReuseBackup, path, backup)) return nullptr;
  auto* listing = dynamic_cast<FaultyReadableFile*>(&listing_file);
  // The real call needs the unwrapped listing. A file from elsewhere gives null, though the
  // attempt has been counted by then.
  if (listing == nullptr) return nullptr;
  auto file = real_.reuse_backup_as_temporary(backup, path, listing->inner(),
                                              temporary_path);
  if (!file) return nullptr;
  created(FsOp::kReuseBackup, temporary_path);
  return std::make_unique<FaultyWritableFile>(*this, std::move(file),
                                              temporary_path);
}

void FaultyFileSystem::remove_stale_temporaries(const std::string& path) {
  // Nothing is returned, so a strike shows only in that the stale files stay, in the log and in
  // last_error.
  if (strikes(FsOp::kRemoveStale, path)) return;
  real_.remove_stale_temporaries(path);
}

CopyResult FaultyFileSystem::copy_range(ReadableFile& from,
                                        std::int64_t offset,
                                        std::int64_t length,
                                        WritableFile& to) {
  auto* source = dynamic_cast<FaultyReadableFile*>(&from);
  auto* target = dynamic_cast<FaultyWritableFile*>(&to);
  // Checked before the strike, since both names are needed for the log; a copy with a foreign file
  // is therefore not counted.
  if (source == nullptr || target == nullptr) return CopyResult::kNotSupported;
  if (strikes(FsOp::kCopyRange, source->path(), target->path())) {
    return CopyResult::kWriteFailed;
  }
  // With range copies not allowed the attempt is logged and then declined as not supported, which
  // is distinct from the write failure of a strike.
  if (!allow_copy_range_) return CopyResult::kNotSupported;
  return real_.copy_range(source->inner(), offset, length, target->inner());
}

DirectoryListing FaultyFileSystem::list_directory(
    const std::string& directory, std::vector<std::string>& names) {
  // Cleared before the strike, so a failed listing does not leave names from an earlier call.
  names.clear();
  if (strikes(FsOp::kListDirectory, directory)) return DirectoryListing::kFailed;
  return real_.list_directory(directory, names);
}

// marked_ mirrors what is asked of the real file system, which is told as well. As a set it holds
// a path once however often it is marked, and one unmarking removes it.
void FaultyFileSystem::remove_if_interrupted(const std::string& path,
                                             bool wanted) {
  if (wanted) {
    marked_.insert(path);
  } else {
    marked_.erase(path);
  }
  real_.remove_if_interrupted(path, wanted);
}

void FaultyFileSystem::hold_interrupts(bool held) {
  // A running balance: two holds and one release leave 1, and matched calls bring it back to 0.
  holds_ += held ? 1 : -1;
  real_.hold_interrupts(held);
}

std::string reason_locating(const std::string& path) {
  SystemFileSystem fs;
  // The result is dropped; the call is made for the reason it leaves behind, taken from a fresh
  // SystemFileSystem so that no earlier operation can colour it. Tests can thus compare with the
  // system's own wording.
  fs.plain_file_exists(path);
  return fs.last_error();
}

std::string reason_opening(const std::string& path) {
  SystemFileSystem fs;
  // The returned file is not kept, so one that did open is released at the end of this statement.
  fs.open_for_reading(path);
  return fs.last_error();
}

}  // namespace caps
