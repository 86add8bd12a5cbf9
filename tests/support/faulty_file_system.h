#ifndef TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
#define TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/system_file_system.h"

namespace caps {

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
  kRead,
  kWrite,
  kFlush,
  kClose,
  kRewind,
  kFileIdentity,
};
constexpr int kFsOpCount = static_cast<int>(FsOp::kFileIdentity) + 1;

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
// false, remove_stale_temporaries does nothing. A failed close still closes
// the file, as a failing close() does. A failed backup_is_listing_entry
// answers true: unable to tell, the caller must not remove the backup.
class FaultyFileSystem : public FileSystem {
 public:
  FaultyFileSystem() = default;

  // Fails the nth operation of that kind from now on (1 = the next one).
  // One failure is armed at a time; arming another replaces it.
  void fail(FsOp op, int nth = 1);
  // Fails the nth operation of any kind from now on.
  void fail_operation_number(long n);
  // True once the armed failure has struck.
  bool failure_struck() const { return struck_; }
  // Makes hard_link answer kNotSupported and link nothing, as FAT does.
  void refuse_hard_links(bool refuse) { refuse_hard_links_ = refuse; }

  // Called before each operation with its kind and (first) path, before it
  // is counted. Operations the hook itself makes through this file system
  // go straight through: not hooked, counted, logged or failed.
  std::function<void(FsOp, const std::string& path)> before_operation;

  long count(FsOp op) const { return counts_[static_cast<int>(op)]; }
  // How many operations of that kind the log holds on that (first) path.
  long count(FsOp op, const std::string& path) const;
  long operation_count() const { return operations_; }
  const std::vector<FsLogEntry>& log() const { return log_; }
  // The log one operation a line ("write qzfiles.bbs"), for failure output.
  std::string log_text() const;

  std::unique_ptr<ReadableFile> open_for_reading(
      const std::string& path) override;
  std::unique_ptr<WritableFile> create_or_replace(
      const std::string& path) override;
  std::unique_ptr<WritableFile> create_new(const std::string& path) override;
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
  bool same_file_system(const std::string& a, const std::string& b) override;
  bool backup_is_listing_entry(const std::string& listing,
                               const std::string& backup) override;
  std::unique_ptr<WritableFile> create_temporary_beside(
      const std::string& path, std::string& temporary_path) override;
  void remove_stale_temporaries(const std::string& path) override;
  // Goes straight to the real file system, which marks the path for the
  // interrupt handler: marking touches no disk, so it is neither counted,
  // logged, hooked nor failed. The paths marked now are kept for tests.
  void remove_if_interrupted(const std::string& path, bool wanted) override;
  const std::set<std::string>& marked_for_interrupt() const {
    return marked_;
  }

  // Counts and logs one operation, runs the hook; true when this is the
  // operation that must fail. Used by the files it hands out as well.
  bool strikes(FsOp op, const std::string& path,
               const std::string& second_path = "");

 private:
  SystemFileSystem real_;
  std::array<long, kFsOpCount> counts_{};
  long operations_ = 0;
  std::vector<FsLogEntry> log_;
  bool refuse_hard_links_ = false;
  bool in_hook_ = false;
  std::set<std::string> marked_;

  // The armed failure: of one kind at a count, or of any kind at a number.
  bool armed_ = false;
  bool any_kind_ = false;
  FsOp failing_op_ = FsOp::kOpenForReading;
  long failing_at_ = 0;
  bool struck_ = false;
};

}  // namespace caps

#endif  // TESTS_SUPPORT_FAULTY_FILE_SYSTEM_H_
