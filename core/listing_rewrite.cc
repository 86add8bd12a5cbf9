#include "core/listing_rewrite.h"

#include <memory>
#include <vector>

#include "core/header_styles.h"
#include "core/listing_lines.h"
#include "core/screen_text.h"
#include "platform/dos_text.h"

namespace caps {

namespace {

constexpr std::size_t kCopyBufferSize = 64 * 1024;

// How one pass through the steps ended.
enum class Attempt {
  kDone,
  kFailed,
  // The board changed the listing while it was being copied; the new
  // listing would lose that change, so the whole rewrite starts again.
  kListingChanged,
};

// What went wrong while the new listing was written.
enum class WriteFailure { kNone, kRead, kRewind, kWrite };

// One call of rewrite_listing. The order of the file operations is what
// keeps the listing safe: the backup is made beside the listing (a second
// hard link, or a copy where the file system has none), the new listing is
// written under a temporary name, and only a complete, flushed new listing
// replaces the old one, in one atomic rename. Whatever fails, and whenever
// the run stops, the listing's name holds either the former listing or the
// whole new one.
class ListingRewrite {
 public:
  ListingRewrite(RewriteServices services, const RewriteRequest& request,
                 HeaderFields& fields)
      : console_(services.console),
        fs_(services.fs),
        clock_(services.clock),
        request_(request),
        fields_(fields) {}

  RewriteResult run();

 private:
  const std::string& listing() const { return request_.listing_path; }
  const std::string& backup() const { return request_.backup_path; }

  bool ensure_listing_exists();
  bool refuse_own_backup();
  Attempt attempt();
  void delete_old_backup();
  bool make_backup();
  bool link_backup(bool& linked);
  bool copy_to_backup();
  bool create_new_listing();
  bool open_backup();
  bool write_new_listing();
  WriteFailure copy_under_header();
  Attempt replace_listing();

  bool fail(const std::string& message);
  bool fail_and_drop_temporary(const std::string& message);
  void drop_temporary();

  Console& console_;
  FileSystem& fs_;
  Clock& clock_;
  const RewriteRequest& request_;
  HeaderFields& fields_;

  // The listing's file when the backup was made, and the backup's file.
  FileIdentity source_;
  FileIdentity backup_file_;
  bool backup_is_copy_ = false;
  std::unique_ptr<ReadableFile> backup_stream_;
  std::unique_ptr<WritableFile> temporary_;
  std::string temporary_path_;
};

bool ListingRewrite::fail(const std::string& message) {
  show_message(console_, kMessageRow, message);
  return false;
}

void ListingRewrite::drop_temporary() {
  if (!temporary_) return;
  temporary_.reset();
  fs_.remove(temporary_path_);
  fs_.remove_if_interrupted(temporary_path_, false);
}

bool ListingRewrite::fail_and_drop_temporary(const std::string& message) {
  backup_stream_.reset();
  drop_temporary();
  return fail(message);
}

bool ListingRewrite::ensure_listing_exists() {
  if (fs_.plain_file_exists(listing())) return true;
  show_message(console_, kMessageRow,
               format_text("Error Locating %s", listing().c_str()));
  if (!request_.show_area_flags) return false;
  show_message(console_, kSecondMessageRow,
               format_text("Attempting to Create %s", listing().c_str()));
  // Exclusive, so that a file the existence test counts as missing but that
  // is there (hidden, or a dangling link) is never emptied.
  std::unique_ptr<WritableFile> created = fs_.create_new(listing());
  if (!created || !created->close()) {
    return fail(format_text("Error Creating %s", listing().c_str()));
  }
  return true;
}

bool ListingRewrite::refuse_own_backup() {
  if (!fs_.backup_is_listing_entry(listing(), backup())) return false;
  fail(format_text("Error While Renaming %s to %s", listing().c_str(),
                   backup().c_str()));
  return true;
}

void ListingRewrite::delete_old_backup() {
  // A failed delete is not reported here: making the backup then fails and
  // says so.
  if (fs_.plain_file_exists(backup())) fs_.remove(backup());
}

bool ListingRewrite::link_backup(bool& linked) {
  linked = false;
  if (fs_.is_symbolic_link(listing())) return true;
  switch (fs_.hard_link(listing(), backup())) {
    case LinkResult::kLinked:
      break;
    case LinkResult::kNotSupported:
      return true;
    case LinkResult::kExists:
    case LinkResult::kFailed:
      return false;
  }
  if (!fs_.identity(backup(), backup_file_)) {
    fs_.remove(backup());
    return false;
  }
  source_ = backup_file_;
  linked = true;
  return true;
}

bool ListingRewrite::copy_to_backup() {
  std::unique_ptr<ReadableFile> in = fs_.open_for_reading(listing());
  if (!in || !in->identity(source_)) {
    return fail(format_text("Error Reading %s", listing().c_str()));
  }
  std::unique_ptr<WritableFile> out = fs_.create_new(backup());
  if (!out) {
    return fail(format_text("Error While Renaming %s to %s",
                            listing().c_str(), backup().c_str()));
  }
  fs_.remove_if_interrupted(backup(), true);
  std::vector<char> buffer(kCopyBufferSize);
  std::string failure;
  for (;;) {
    long got = in->read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      failure = format_text("Error Reading %s", listing().c_str());
      break;
    }
    if (!out->write(buffer.data(), static_cast<std::size_t>(got))) {
      failure = format_text("Error Writing %s", backup().c_str());
      break;
    }
  }
  if (failure.empty() &&
      (!out->flush_to_disk() || !out->identity(backup_file_) || !out->close())) {
    failure = format_text("Error Writing %s", backup().c_str());
  }
  if (failure.empty()) {
    fs_.remove_if_interrupted(backup(), false);
    return true;
  }
  // A copy that was not completed is no backup.
  out.reset();
  fs_.remove(backup());
  fs_.remove_if_interrupted(backup(), false);
  return fail(failure);
}

bool ListingRewrite::make_backup() {
  if (fs_.same_file_system(listing(), backup())) {
    bool linked = false;
    if (link_backup(linked)) {
      backup_is_copy_ = !linked;
      return linked || copy_to_backup();
    }
  }
  return fail(format_text("Error While Renaming %s to %s", listing().c_str(),
                          backup().c_str()));
}

bool ListingRewrite::create_new_listing() {
  fs_.remove_stale_temporaries(listing());
  temporary_ = fs_.create_temporary_beside(listing(), temporary_path_);
  if (temporary_) {
    fs_.remove_if_interrupted(temporary_path_, true);
    return true;
  }
  return fail(format_text("Error Opening %s", listing().c_str()));
}

bool ListingRewrite::open_backup() {
  // Only the very file made above will do: another run sharing the backup
  // name may have replaced it meanwhile.
  backup_stream_ = fs_.open_for_reading(backup());
  FileIdentity opened;
  // A copy is ours alone and must be unchanged to the nanosecond: once
  // replaced, its inode number may be taken again at once. A linked backup
  // shares the listing's file, which the board may append to; its inode
  // cannot be reused while the listing holds it.
  if (backup_stream_ && backup_stream_->identity(opened) &&
      (backup_is_copy_ ? opened.unchanged(backup_file_)
                       : opened.same_file(backup_file_))) {
    return true;
  }
  return fail_and_drop_temporary(
      format_text("Error Opening %s for input!", backup().c_str()));
}

bool ListingRewrite::write_new_listing() {
  WriteFailure failure = copy_under_header();
  backup_stream_.reset();
  switch (failure) {
    case WriteFailure::kNone:
      return true;
    case WriteFailure::kRead:
      return fail_and_drop_temporary(
          format_text("Error Reading %s", backup().c_str()));
    case WriteFailure::kRewind:
      return fail_and_drop_temporary(
          format_text("Error Opening %s for input!", backup().c_str()));
    case WriteFailure::kWrite:
      break;
  }
  return fail_and_drop_temporary(
      format_text("Error Writing %s", listing().c_str()));
}

WriteFailure ListingRewrite::copy_under_header() {
  fields_.area_title = request_.area_title;
  DosTextReader reader(*backup_stream_);
  ListingStats stats;
  if (!scan_listing(reader, stats)) return WriteFailure::kRead;
  // Both passes read the one open backup, so nothing else can slip its lines
  // under this header.
  if (!reader.rewind()) return WriteFailure::kRewind;
  Date date = clock_.today();
  TimeOfDay time = clock_.now();
  set_update_stamp(fields_, date, time);
  fields_.totals_line = totals_line(stats, request_.header_number);

  DosTextWriter writer(*temporary_);
  write_header(writer, request_.header_number, fields_,
               request_.show_area_flags);
  std::string line;
  while (reader.read_line(line)) {
    if (is_copied_line(line)) writer.write(line);
    if (!writer.ok()) return WriteFailure::kWrite;
  }
  if (reader.failed()) return WriteFailure::kRead;
  if (!writer.flush()) return WriteFailure::kWrite;
  return WriteFailure::kNone;
}

Attempt ListingRewrite::replace_listing() {
  const std::string write_error =
      format_text("Error Writing %s", listing().c_str());
  FileIdentity now;
  if (!fs_.identity(listing(), now) || !now.unchanged(source_)) {
    drop_temporary();
    return Attempt::kListingChanged;
  }
  FileIdentity ours;
  FileIdentity named;
  if (!temporary_->identity(ours) || !fs_.identity(temporary_path_, named)) {
    // The temporary is held against the cleanup of other runs, so a name
    // that cannot be checked is still ours, or gone: it goes as on any
    // other failure.
    fail_and_drop_temporary(write_error);
    return Attempt::kFailed;
  }
  if (!named.same_file(ours)) {
    // Another run's cleanup took our temporary; its name is not ours now.
    temporary_.reset();
    fs_.remove_if_interrupted(temporary_path_, false);
    fail(write_error);
    return Attempt::kFailed;
  }
  if (!temporary_->flush_to_disk() || !temporary_->close() ||
      !fs_.rename_replacing(temporary_path_, listing())) {
    fail_and_drop_temporary(write_error);
    return Attempt::kFailed;
  }
  temporary_.reset();
  fs_.remove_if_interrupted(temporary_path_, false);
  return Attempt::kDone;
}

Attempt ListingRewrite::attempt() {
  delete_old_backup();
  if (!make_backup() || !create_new_listing() || !open_backup() ||
      !write_new_listing()) {
    return Attempt::kFailed;
  }
  return replace_listing();
}

RewriteResult ListingRewrite::run() {
  if (!ensure_listing_exists() || refuse_own_backup()) {
    return RewriteResult::kFailed;
  }
  for (int tries = 0; tries < kRewriteAttempts; ++tries) {
    switch (attempt()) {
      case Attempt::kDone:
        return RewriteResult::kRewritten;
      case Attempt::kFailed:
        return RewriteResult::kFailed;
      case Attempt::kListingChanged:
        break;
    }
  }
  fail(format_text("Error Writing %s", listing().c_str()));
  return RewriteResult::kFailed;
}

}  // namespace

RewriteResult rewrite_listing(RewriteServices services,
                              const RewriteRequest& request,
                              HeaderFields& fields) {
  return ListingRewrite(services, request, fields).run();
}

}  // namespace caps
