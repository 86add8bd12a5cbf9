#include "tests/support/faulty_file_system.h"

#include <utility>

namespace caps {

namespace {

constexpr const char* kFsOpNames[kFsOpCount] = {
    "open_for_reading", "create_or_replace", "create_new",
    "create_temporary", "exists",            "is_symlink",
    "identity",         "remove",            "rename_no_replace",
    "rename_replacing", "hard_link",         "same_file_system",
    "same_entry",       "remove_stale",      "read",
    "write",            "flush",             "close",
    "rewind",           "file_identity",
};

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

  bool write(const char* data, std::size_t size) override {
    if (owner_.strikes(FsOp::kWrite, path_)) return false;
    return inner_->write(data, size);
  }
  bool flush_to_disk() override {
    if (owner_.strikes(FsOp::kFlush, path_)) return false;
    return inner_->flush_to_disk();
  }
  bool close() override {
    bool fails = owner_.strikes(FsOp::kClose, path_);
    bool closed = inner_->close();
    return closed && !fails;
  }
  bool identity(FileIdentity& out) override {
    if (owner_.strikes(FsOp::kFileIdentity, path_)) return false;
    return inner_->identity(out);
  }

 private:
  FaultyFileSystem& owner_;
  std::unique_ptr<WritableFile> inner_;
  std::string path_;
};

}  // namespace

const char* fs_op_name(FsOp op) { return kFsOpNames[static_cast<int>(op)]; }

void FaultyFileSystem::fail(FsOp op, int nth) {
  armed_ = true;
  any_kind_ = false;
  failing_op_ = op;
  failing_at_ = count(op) + nth;
  struck_ = false;
}

void FaultyFileSystem::fail_operation_number(long n) {
  armed_ = true;
  any_kind_ = true;
  failing_at_ = operations_ + n;
  struck_ = false;
}

bool FaultyFileSystem::strikes(FsOp op, const std::string& path,
                               const std::string& second_path) {
  if (in_hook_) return false;
  if (before_operation) {
    in_hook_ = true;
    before_operation(op, path);
    in_hook_ = false;
  }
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
  log_.push_back(FsLogEntry{op, path, second_path, fails});
  return fails;
}

long FaultyFileSystem::count(FsOp op, const std::string& path) const {
  long count = 0;
  for (const FsLogEntry& entry : log_) {
    if (entry.op == op && entry.path == path) ++count;
  }
  return count;
}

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
  if (strikes(FsOp::kCreateOrReplace, path)) return nullptr;
  auto file = real_.create_or_replace(path);
  if (!file) return nullptr;
  return std::make_unique<FaultyWritableFile>(*this, std::move(file), path);
}

std::unique_ptr<WritableFile> FaultyFileSystem::create_new(
    const std::string& path) {
  if (strikes(FsOp::kCreateNew, path)) return nullptr;
  auto file = real_.create_new(path);
  if (!file) return nullptr;
  return std::make_unique<FaultyWritableFile>(*this, std::move(file), path);
}

bool FaultyFileSystem::plain_file_exists(const std::string& path) {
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
  if (strikes(FsOp::kHardLink, existing, new_name)) return LinkResult::kFailed;
  if (refuse_hard_links_) return LinkResult::kNotSupported;
  return real_.hard_link(existing, new_name);
}

bool FaultyFileSystem::same_file_system(const std::string& a,
                                        const std::string& b) {
  if (strikes(FsOp::kSameFileSystem, a, b)) return false;
  return real_.same_file_system(a, b);
}

bool FaultyFileSystem::backup_is_listing_entry(const std::string& listing,
                                               const std::string& backup) {
  if (strikes(FsOp::kSameEntry, listing, backup)) return true;
  return real_.backup_is_listing_entry(listing, backup);
}

std::unique_ptr<WritableFile> FaultyFileSystem::create_temporary_beside(
    const std::string& path, std::string& temporary_path) {
  if (strikes(FsOp::kCreateTemporary, path)) return nullptr;
  auto file = real_.create_temporary_beside(path, temporary_path);
  if (!file) return nullptr;
  return std::make_unique<FaultyWritableFile>(*this, std::move(file),
                                              temporary_path);
}

void FaultyFileSystem::remove_stale_temporaries(const std::string& path) {
  if (strikes(FsOp::kRemoveStale, path)) return;
  real_.remove_stale_temporaries(path);
}

void FaultyFileSystem::remove_if_interrupted(const std::string& path,
                                             bool wanted) {
  if (wanted) {
    marked_.insert(path);
  } else {
    marked_.erase(path);
  }
  real_.remove_if_interrupted(path, wanted);
}

}  // namespace caps
