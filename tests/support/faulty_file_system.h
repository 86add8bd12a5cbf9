#ifndef TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
#define TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/system_file_system.h"

namespace caps {

// What the failure on cue gives as its reason unless a test names another.
constexpr const char* kDefaultFailureReason = "Input/output error";

// The kinds of operation the faulty file system counts and can fail: one
// per FileSystem method, then one per method of the files it hands out.
enum class FsOp {
  kOpenForReading,
  kCreateOrReplace,
  kCreateNew,
  kCreateTemporary,
  kExists,
  kIsSymlink,
  kIdentity,
  kRemove,
  kRenameNoReplace,
  kRenameReplacing,
  kHardLink,
  kSameFileSystem,
  kSameEntry,
  kRemoveStale,
  kCopyRange,
  kListDirectory,
  kCarrySettings,
  kDefaultSettings,
  kLinkChain,
  kRead,
  kWrite,
  kFlush,
  kClose,
  kRewind,
  kSeek,  // of a file being written
  kFileIdentity,
  kExchange,
  kKeepBeside,
  kLock,
  kWaitForWriters,
  kAppendMode,
  kReuseBackup,
  kEndFile,  // the cut of a file written over old bytes
  kOwnerExecute,
  kCurrentDirectory,
  kOpenRegular,
  kDirectoryLinks,
  kLinkOpenFile,
  kLease,    // a lease taken or looked at
};
constexpr int kFsOpCount = static_cast<int>(FsOp::kLease) + 1;

const char* fs_op_name(FsOp op);

// One operation as the faulty file system saw it. File operations carry
// the path the file was opened under; renames and links both paths.
struct FsLogEntry {
  FsOp op;
  std::string path;
  std::string second_path;
  bool failed = false;
};

// The real file system of the test's temporary directory, with one failure
// on cue. Every operation is counted and logged; the one chosen fails
// without reaching the disk, the way a failing system call would answer:
// an open gives null, a read -1, a link kFailed, any other check or step
// false, remove_stale_temporaries does nothing, list_directory kFailed.
// create_private counts as create_new (both create a file exclusively). A
// failed carry_settings carries nothing and answers false. A failed close
// still closes the file, as a failing close() does. A failed
// backup_is_listing_entry answers true: unable to tell, the caller must not
// remove the backup. A failed exchange answers kFailed, a failed lock or
// wait for the writers kNotSupported (the system could not give it), a
// failed open_regular kFailed, a failed directory_links false, a failed
// lease kNotHere, and a failed look at one kBroken; a lease given back is
// neither counted nor failed.
// The failure on cue that both test file systems give: one operation of a
// kind at a count, or of any kind at a number, and hooks that run through
// the file system without being hooked, counted or failed themselves.
class FailureCue {
 public:
  using Hook = std::function<void(FsOp, const std::string& path)>;

  // Fails the nth operation of that kind from now on (1 = the next one).
  void fail(FsOp op, long nth) { arm(false, op, count(op) + nth); }
  // Fails the nth operation of any kind from now on.
  void fail_operation_number(long n) {
    arm(true, failing_op_, operations_ + n);
  }

  // Runs the hook (unless one runs already), then counts the operation;
  // true when it is the one that must fail. An operation of a hook is
  // neither counted nor failed.
  bool strikes(FsOp op, const std::string& path, const Hook& before) {
    if (in_hook_) return false;
    if (before) run_hook(before, op, path);
    long& of_kind = counts_[static_cast<int>(op)];
    ++of_kind;
    ++operations_;
    bool fails =
        armed_ && (any_kind_ ? operations_ == failing_at_
                             : op == failing_op_ && of_kind == failing_at_);
    if (fails) {
      armed_ = false;
      struck_ = true;
    }
    return fails;
  }
  // Runs a hook, unless one runs already.
  // A hook that throws (memory running out, on cue) leaves the double as
  // it was, so that every later operation is counted and hooked again.
  void run_hook(const Hook& hook, FsOp op, const std::string& path) {
    if (in_hook_ || !hook) return;
    struct InHook {
      bool& flag;
      explicit InHook(bool& f) : flag(f) { flag = true; }
      ~InHook() { flag = false; }
    } in_hook(in_hook_);
    hook(op, path);
  }

  bool in_hook() const { return in_hook_; }
  bool struck() const { return struck_; }
  long count(FsOp op) const { return counts_[static_cast<int>(op)]; }
  long operations() const { return operations_; }

 private:
  void arm(bool any_kind, FsOp op, long at) {
    armed_ = true;
    any_kind_ = any_kind;
    failing_op_ = op;
    failing_at_ = at;
    struck_ = false;
  }

  std::array<long, kFsOpCount> counts_{};
  long operations_ = 0;
  bool in_hook_ = false;
  bool armed_ = false;
  bool any_kind_ = false;
  FsOp failing_op_ = FsOp::kOpenForReading;
  long failing_at_ = 0;
  bool struck_ = false;
};

class FaultyFileSystem : public FileSystem {
 public:
  FaultyFileSystem() = default;

  // Fails the nth operation of that kind from now on (1 = the next one).
  // One failure is armed at a time; arming another replaces it.
  void fail(FsOp op, int nth = 1);
  // Fails the nth operation of any kind from now on.
  void fail_operation_number(long n);
  // True once the armed failure has struck.
  bool failure_struck() const { return cue_.struck(); }
  // The reason last_error() gives for the failure on cue, as the system's
  // text for a failed call would be.
  void set_failure_reason(std::string reason) {
    failure_reason_ = std::move(reason);
  }
  // Makes hard_link and link_open_file answer kNotSupported and link
  // nothing, as FAT does.
  void refuse_hard_links(bool refuse) { refuse_hard_links_ = refuse; }
  // copy_range is counted and fails on cue (as kWriteFailed), and otherwise
  // answers kNotSupported, as Windows does, so that every byte goes through
  // the reads and writes the tests count and fail, unless copies inside the
  // system are let through to the real file system.
  void allow_copy_range(bool allow) { allow_copy_range_ = allow; }
  // Makes exchange answer kNotSupported and swap nothing, as where the
  // system swaps no names.
  void refuse_exchange(bool refuse) { refuse_exchange_ = refuse; }
  // Makes renames_over_open_files answer false, as Windows does, so that
  // no file is open under a name a rename replaces.
  void close_before_renames(bool close) { close_before_renames_ = close; }
  // Makes every lock answer kTimedOut at once, as when another run held it
  // through the whole wait.
  void time_out_locks(bool time_out) { time_out_locks_ = time_out; }
  bool locks_time_out() const { return time_out_locks_; }
  // Makes every lease answer kNotHere, without counting it, as where the
  // system grants none; otherwise leases are the real file system's. A
  // hook that opens the listing while the run holds one of its leases
  // waits for the lease-break time, as a writer does: such tests refuse
  // them.
  void refuse_leases(bool refuse) { refuse_leases_ = refuse; }
  bool leases_refused() const { return refuse_leases_; }

  // Called before each operation with its kind and (first) path, before it
  // is counted. Operations the hook itself makes through this file system
  // go straight through: not hooked, counted, logged or failed.
  std::function<void(FsOp, const std::string& path)> before_operation;
  // Called right after an operation that created a file (create_new,
  // create_or_replace, create_temporary, create_private, which counts as
  // create_new) has created it, with its kind and the new file's path,
  // before the caller sees the result. Like the hook above, its own
  // operations go straight through.
  std::function<void(FsOp, const std::string& path)> after_create;

  long count(FsOp op) const { return cue_.count(op); }
  // How many operations of that kind the log holds on that (first) path.
  long count(FsOp op, const std::string& path) const;
  long operation_count() const { return cue_.operations(); }
  const std::vector<FsLogEntry>& log() const { return log_; }
  // The log one operation a line ("write qzfiles.bbs"), for failure output.
  std::string log_text() const;

  std::unique_ptr<ReadableFile> open_for_reading(
      const std::string& path) override;
  std::unique_ptr<WritableFile> create_or_replace(
      const std::string& path) override;
  std::unique_ptr<WritableFile> create_new(const std::string& path) override;
  std::unique_ptr<WritableFile> create_private(
      const std::string& path) override;
  bool carry_settings(ReadableFile& former, WritableFile& fresh,
                      SettingsCarried& out) override;
  bool give_default_settings(WritableFile& fresh) override;
  bool give_owner_execute(WritableFile& fresh) override;
  bool current_directory(std::string& out) override;
  bool link_chain(const std::string& path, LinkChain& out) override;
  OpenResult open_regular(const std::string& path, long& wait_left_ms,
                          std::unique_ptr<ReadableFile>& out) override;
  bool directory_links(const std::string& path,
                       std::vector<DirectoryLink>& out) override;
  bool plain_file_exists(const std::string& path) override;
  bool is_symbolic_link(const std::string& path) override;
  bool identity(const std::string& path, FileIdentity& out) override;
  bool remove(const std::string& path) override;
  bool rename_no_replace(const std::string& from,
                         const std::string& to) override;
  bool rename_replacing(const std::string& from,
                        const std::string& to) override;
  LinkResult hard_link(const std::string& existing,
                       const std::string& new_name) override;
  // Logged under the path the file was opened by.
  LinkResult link_open_file(ReadableFile& file,
                            const std::string& new_name) override;
  ExchangeResult exchange(const std::string& a, const std::string& b) override;
  bool renames_over_open_files() const override {
    return !close_before_renames_ && real_.renames_over_open_files();
  }
  bool keep_beside(const std::string& existing, const std::string& beside,
                   bool move, std::string& kept_path) override;
  bool same_file_system(const std::string& a, const std::string& b) override;
  bool backup_is_listing_entry(const std::string& listing,
                               const std::string& backup) override;
  std::unique_ptr<WritableFile> create_temporary_beside(
      const std::string& path, std::string& temporary_path) override;
  // Counted and failed on cue (as a backup not taken, left in place);
  // the file handed out is counted and failed like a created temporary,
  // and its creation is hooked as one.
  std::unique_ptr<WritableFile> reuse_backup_as_temporary(
      const std::string& backup, const std::string& path,
      ReadableFile& listing_file, std::string& temporary_path) override;
  void remove_stale_temporaries(const std::string& path) override;
  CopyResult copy_range(ReadableFile& from, std::int64_t offset,
                        std::int64_t length, WritableFile& to) override;
  DirectoryListing list_directory(const std::string& directory,
                                  std::vector<std::string>& names) override;

  // Go straight to the real file system: neither counted, logged, hooked
  // nor failed, since they touch no file of the board.
  bool change_directory(const std::string& directory) override {
    return real_.change_directory(directory);
  }
  std::string absolute_path(const std::string& path) override {
    return real_.absolute_path(path);
  }

  // The failure reason right after the failure on cue, the real file
  // system's after any other operation.
  std::string last_error() override;
  long lease_break_ms() override {
    return refuse_leases_ ? 0 : real_.lease_break_ms();
  }
  // Goes straight to the real file system, which marks the path for the
  // interrupt handler: marking touches no disk, so it is neither counted,
  // logged, hooked nor failed. The paths marked now are kept for tests.
  void remove_if_interrupted(const std::string& path, bool wanted) override;
  const std::set<std::string>& marked_for_interrupt() const {
    return marked_;
  }
  // Goes straight to the real file system, as marking does; the holds not
  // yet released are counted for tests.
  void hold_interrupts(bool held) override;
  int interrupt_holds() const { return holds_; }

  // Counts and logs one operation, runs the hook; true when this is the
  // operation that must fail. Used by the files it hands out as well.
  bool strikes(FsOp op, const std::string& path,
               const std::string& second_path = "");

 private:
  SystemFileSystem real_;
  FailureCue cue_;
  std::vector<FsLogEntry> log_;
  bool refuse_hard_links_ = false;
  bool allow_copy_range_ = false;
  bool refuse_exchange_ = false;
  bool close_before_renames_ = false;
  bool time_out_locks_ = false;
  bool refuse_leases_ = false;
  std::set<std::string> marked_;
  int holds_ = 0;

  void created(FsOp op, const std::string& path);

  bool latest_struck_ = false;
  std::string failure_reason_ = kDefaultFailureReason;
};

// What this system says when it looks up (plain_file_exists) or opens a
// path it cannot find: the reasons messages carry, whose texts differ from
// system to system ("No such file or directory", "File not found").
std::string reason_locating(const std::string& path);
std::string reason_opening(const std::string& path);

}  // namespace caps

#endif  // TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
