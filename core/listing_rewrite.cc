#include "core/listing_rewrite.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "core/former_listing.h"
#include "core/header_styles.h"
#include "core/listing_checks.h"
#include "core/listing_copy.h"
#include "core/listing_lines.h"
#include "core/old_headers.h"
#include "core/screen_text.h"
#include "platform/dos_text.h"

namespace caps {

namespace {

// A modification time no file has: the new listing's own was not looked at.
constexpr std::int64_t kUnknownTime = -1;

constexpr std::size_t kCopyBufferSize = 64 * 1024;
// How often a listing that another run (or the board) replaced while this
// run waited for it is opened anew before the run gives up on it.
constexpr int kListingReopens = 100;
// Looks at the former listing after the rename, each carrying what arrived
// since the one before; a board that still appends after as many is the
// writer that keeps the listing open, whose later lines stay behind.
constexpr int kCarryRounds = 1000;
// How often the run lets writers that the former file's lease holds back
// go on, and carries their lines, before the swap.
constexpr int kLeaseRounds = 3;

// Memory that runs out in the middle of a carry fails the carry, whose
// remedy keeps the former file; ending the run there would remove the
// former file under the temporary name it has after the swap, with the
// lines not yet carried.
bool carry_within_memory(ReadableFile& from, std::int64_t count,
                         WritableFile& to, std::string& pending,
                         std::int64_t& written, bool& out_of_memory) {
  try {
    return carry_lines(from, count, to, pending, written);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
    return false;
  }
}

// Reasons of failures that no system call gave.
constexpr const char* kKeepsItOpen = "the board keeps it open for writing";
constexpr const char* kKeptChanging = "the listing kept changing";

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

}  // namespace

// One call of rewrite_listing. The order of the file operations is what
// keeps the listing safe: the listing is opened once and locked against
// other runs through that one descriptor; the backup is made beside it (a
// second hard link, or a copy where the file system has none); the new
// listing is written under a temporary name from the bytes the backup held
// when it was opened; only a complete, flushed new listing replaces the old
// one, in one atomic swap of the two names (a rename where the system swaps
// none), and only while the listing's name still names the file that was
// read and that file still begins with the bytes read. Then, with the
// board's writers gone (or 2 s spent), every line the board appended to the
// former file meanwhile is carried, through the descriptors the run holds,
// to the end of the new listing, until no more arrive. Whatever fails, and
// whenever the run stops, the listing's name holds either the former
// listing or the whole new one, and a line the board appended is in the
// listing or in a kept copy of the former file.
class ListingRewrite {
 public:
  ListingRewrite(RewriteServices services, const RewriteRequest& request,
                 HeaderFields& fields)
      : console_(services.console),
        fs_(services.fs),
        clock_(services.clock),
        notes_(services.notes),
        request_(request),
        fields_(fields),
        listing_path_(request.listing_path) {}

  // Everything up to the new listing's flush: true where finish() is to
  // follow, false where the rewrite failed (its message is shown).
  bool prepare();
  // The rest: the flush, the swap and the carry, and the tries again of a
  // listing the board changed meanwhile.
  RewriteResult finish();
  // Starts the written listing on its way to the disk, without waiting.
  void start_writeback() {
    if (temporary_) temporary_->start_writeback();
  }
  const FileIdentity& listing_file() const { return former_opened_; }
  bool created_listing() const { return created_; }

 private:
  // The listing's file: the request's path, or with --follow-symlinks the
  // file its links lead to.
  const std::string& listing() const { return listing_path_; }
  const std::string& backup() const { return request_.backup_path; }
  // The paths with the board's own text, for the messages.
  BoardPath listing_named() const {
    return BoardPath{request_.listing_text.empty() ? request_.listing_path
                                                   : request_.listing_text,
                     listing()};
  }
  BoardPath backup_named() const {
    return BoardPath{
        request_.backup_text.empty() ? backup() : request_.backup_text,
        backup()};
  }

  ListingLooks looks() const;
  bool check_directory_links();
  bool ensure_listing_exists();
  bool refuse_own_backup();
  bool check_listing_links();
  void take_judgement();
  bool write_attempt();
  bool open_listing();
  void delete_old_backup();
  void retire_old_backup();
  bool make_backup();
  bool link_backup(bool& linked);
  bool former_has_no_name();
  bool copy_to_backup();
  std::unique_ptr<WritableFile> create_marked_backup();
  CopyResult copy_listing_bytes(ReadableFile& in, WritableFile& out);
  bool create_new_listing();
  bool take_former_settings();
  bool carry_settings(ReadableFile& former, WritableFile& fresh,
                      const BoardPath& fresh_named);
  void report_settings_not_kept(const SettingsCarried& carried,
                                const BoardPath& fresh_named);
  bool open_backup();
  bool write_new_listing();
  void note_text_after_mark();
  WriteFailure copy_under_header();
  WriteFailure copy_in_one_pass(DosTextReader& reader);
  std::int64_t header_size() const;
  Attempt replace_listing();
  bool backup_on_disk();
  bool former_still_read();
  bool prefix_unchanged();
  bool temporary_is_ours();
  bool seal_temporary();
  Attempt put_in_place();
  void report_no_leases();
  Attempt replace_under_leases(long wait_left_ms);
  Attempt carry_before_swap();
  Attempt settle_former();
  Attempt drain_former();
  bool carry_whole(const FileIdentity& now, const char*& reason);
  bool write_pending();
  bool flush_carried();
  bool new_lease_broken();
  void give_back_leases();
  Attempt carry_appended_lines();
  void wait_for_writers();
  Attempt finish_new_listing();
  Attempt take_back(Attempt outcome, const char* reason);
  bool new_listing_untouched();
  void note_own_writes();
  void keep_former(const char* reason);

  Message write_error() const {
    return path_message("Error Writing %s", listing_named());
  }
  Message write_error(const std::string& reason) const {
    Message message = write_error();
    message.reason = reason;
    return message;
  }
  Message with_reason(const Message& message);
  bool fail(const Message& message);
  bool fail_and_drop_temporary(const Message& message);
  // Closes and removes a file this run made or took, and unmarks it.
  void drop_file(std::unique_ptr<WritableFile>& file, const std::string& path);
  void drop_temporary() { drop_file(temporary_, temporary_path_); }

  Console& console_;
  FileSystem& fs_;
  Clock& clock_;
  RewriteNotes* notes_;
  const RewriteRequest& request_;
  HeaderFields& fields_;
  std::string listing_path_;
  // The listing is worked on where its symbolic links lead.
  bool following_ = false;
  // The listing was missing, and this rewrite created it.
  bool created_ = false;
  // Where the latest judgement of the listing's links found they lead.
  JudgedListing judged_;

  // The listing as this attempt opened and locked it: the former file.
  std::unique_ptr<ReadableFile> former_;
  FileIdentity former_opened_;
  // The backup's file, and whether it is a copy rather than a second link.
  FileIdentity backup_file_;
  bool backup_is_copy_ = false;
  // A backup copy, complete, until its flush just before the swap.
  std::unique_ptr<WritableFile> unflushed_backup_;
  std::unique_ptr<ReadableFile> backup_stream_;
  ReadSpan* span_ = nullptr;  // backup_stream_ while the passes read it
  // What the passes read: the first read_size_ bytes of the former file,
  // as it was then (read_state_), with their hash.
  std::int64_t read_size_ = 0;
  FileIdentity read_state_;
  std::uint64_t read_hash_ = 0;
  bool read_complete_ = false;
  // The carry: how much of the former file the new listing holds, the
  // former file at the last look, whether its descriptor stands at
  // carried_, and an unfinished last line waiting for its end.
  std::int64_t carried_ = 0;
  FileIdentity looked_;
  bool positioned_ = false;
  std::string pending_;
  std::unique_ptr<WritableFile> temporary_;
  std::string temporary_path_;
  // The old backup's file, taken as the next temporary, until it is.
  std::unique_ptr<WritableFile> reused_backup_;
  std::string reused_backup_path_;
  // The new listing's file, the bytes this run put in it, and its
  // modification time as of the run's own last write (kUnknownTime where
  // that could not be looked at).
  FileIdentity new_file_;
  std::int64_t new_size_ = 0;
  std::int64_t new_modified_ns_ = 0;
  // True while the temporary's name holds the former file, after the swap.
  bool exchanged_ = false;
  // How much of the new listing is on the disk, and whether its write
  // lease was granted.
  std::int64_t flushed_size_ = 0;
  bool leased_new_ = false;
  // Whether the copy under the header kept text after the end-of-file
  // mark.
  bool kept_after_mark_ = false;
  // Why the backup's link failed, where a look after it took the reason.
  std::string link_failure_reason_;
};

// A message without a reason of its own gets the file system's for the
// call that just failed; take it before any cleanup call replaces it.
Message ListingRewrite::with_reason(const Message& message) {
  Message given = message;
  if (given.reason.empty()) given.reason = fs_.last_error();
  return given;
}

bool ListingRewrite::fail(const Message& message) {
  show_message(console_, kMessageRow, with_reason(message));
  return false;
}

void ListingRewrite::drop_file(std::unique_ptr<WritableFile>& file,
                               const std::string& path) {
  if (!file) return;
  file.reset();
  fs_.remove(path);
  fs_.remove_if_interrupted(path, false);
}

bool ListingRewrite::fail_and_drop_temporary(const Message& message) {
  Message failure = with_reason(message);
  backup_stream_.reset();
  drop_temporary();
  return fail(failure);
}

// The listing as the board named it, before any link is followed.
ListingLooks ListingRewrite::looks() const {
  ListingLooks looks;
  looks.listing = BoardPath{request_.listing_text.empty()
                                ? request_.listing_path
                                : request_.listing_text,
                            request_.listing_path};
  looks.backup = backup_named();
  looks.creates_missing = request_.show_area_flags;
  looks.follow_symlinks = request_.follow_symlinks;
  return looks;
}

bool ListingRewrite::check_directory_links() {
  Message refused;
  return directory_links_allowed(fs_, looks(), refused) || fail(refused);
}

bool ListingRewrite::ensure_listing_exists() {
  const ListingLooks looked = looks();
  Message missing;
  switch (listing_presence(fs_, looked, missing)) {
    case ListingPresence::kPresent:
      return true;
    case ListingPresence::kMissing:
      return fail(missing);
    case ListingPresence::kToCreate:
      break;
  }
  // Where the missing listing is then created, that is no failure.
  show_note(console_, kMessageRow, missing);
  show_note(console_, kSecondMessageRow,
            path_message("Attempting to Create %s", listing_named()));
  Message failure;
  if (!listing_can_be_created(fs_, looked, failure)) return fail(failure);
  // Exclusive, so that a file put there since the look is never emptied.
  std::unique_ptr<WritableFile> created = fs_.create_new(listing());
  if (!created || !created->close()) {
    return fail(path_message("Error Creating %s", listing_named()));
  }
  created_ = true;
  return true;
}

// Each open judges the listing's links anew, so that a listing another run
// (or anyone) put in place meanwhile is judged as the first was, and only
// the file judged is opened.
bool ListingRewrite::open_listing() {
  long wait_left = kLockWaitMs;
  for (int opened = 0; opened < kListingReopens; ++opened) {
    if (!check_listing_links()) return false;
    Message failure;
    if (!open_judged_listing(fs_, looks(), wait_left, judged_, former_,
                             former_opened_, failure)) {
      return fail(failure);
    }
    take_judgement();
    switch (former_->lock_for_rewrite(wait_left)) {
      case WaitResult::kDone:
        break;
      case WaitResult::kNotSupported:
        console_.note(
            "Listings cannot be locked here, so two runs at once on one "
            "listing are not kept apart");
        return true;
      case WaitResult::kTimedOut:
        return fail(write_error("another run holds it"));
    }
    // Another run may have put its new listing in place while this one
    // waited: that file is the listing now, and starting on it uses up no
    // try.
    FileIdentity named;
    if (!fs_.identity(listing(), named)) {
      return fail(path_message("Error Reading %s", listing_named()));
    }
    if (named.same_file(former_opened_)) return true;
  }
  return fail(write_error("another run holds it"));
}

bool ListingRewrite::refuse_own_backup() {
  Message refused;
  if (!backup_is_the_listing(fs_, looks(), refused)) return false;
  fail(refused);
  return true;
}

bool ListingRewrite::check_listing_links() {
  Message refused;
  return judge_listing_links(fs_, looks(), judged_, refused) ||
         fail(refused);
}

void ListingRewrite::take_judgement() {
  listing_path_ = judged_.work_path;
  following_ = judged_.following;
}

void ListingRewrite::report_settings_not_kept(const SettingsCarried& carried,
                                              const BoardPath& fresh_named) {
  if (carried.owner_differs && !(notes_ && notes_->owner_note_given)) {
    console_.note(format_text(
        "The owner of %s cannot be kept (%s); new files belong to the user "
        "running the program",
        fresh_named.system.c_str(), carried.owner_reason.c_str()));
    if (notes_) notes_->owner_note_given = true;
  }
  // Not notes: the new listing really lacks what the former one had, so
  // even a quiet run says so.
  if (carried.group_differs) {
    std::string text = format_text("The group of %s cannot be kept",
                                   fresh_named.system.c_str());
    if (!carried.group_reason.empty()) text += ": " + carried.group_reason;
    console_.report(text);
  }
  for (const AttributeNote& note : carried.attributes_not_copied) {
    console_.report(format_text("The attribute %s of %s cannot be copied: %s",
                              note.name.c_str(), fresh_named.system.c_str(),
                              note.reason.c_str()));
  }
}

// Gives a new file, before its first byte, the settings of the file it
// stands for; a file that would then let more users read it is not used.
bool ListingRewrite::carry_settings(ReadableFile& former, WritableFile& fresh,
                                    const BoardPath& fresh_named) {
  SettingsCarried carried;
  Message failure = path_message("Error Writing %s", fresh_named);
  if (!fs_.carry_settings(former, fresh, carried)) {
    failure.reason = "the former file's settings cannot be read";
    return fail(failure);
  }
  report_settings_not_kept(carried, fresh_named);
  if (!carried.more_readable) return true;
  failure.reason =
      "it would be readable by more users than the file it replaces";
  return fail(failure);
}

void ListingRewrite::delete_old_backup() {
  // A failed delete is not reported here: making the backup then fails and
  // says so.
  if (fs_.plain_file_exists(backup())) fs_.remove(backup());
}

// Where the system lets the old backup's file be written over, it becomes
// the new listing's temporary instead: its blocks are written again rather
// than freed, and new ones taken, for every area of the board.
void ListingRewrite::retire_old_backup() {
  if (!fs_.plain_file_exists(backup())) return;
  {
    InterruptHold hold(fs_);
    reused_backup_ = fs_.reuse_backup_as_temporary(
        backup(), listing(), *former_, reused_backup_path_);
    if (reused_backup_) fs_.remove_if_interrupted(reused_backup_path_, true);
  }
  // Where it was renamed before it failed a check, it is gone already.
  if (!reused_backup_) fs_.remove(backup());
}

bool ListingRewrite::former_has_no_name() {
  FileIdentity now;
  return former_->identity(now) && now.links == 0;
}

bool ListingRewrite::link_backup(bool& linked) {
  linked = false;
  link_failure_reason_.clear();
  if (fs_.is_symbolic_link(listing())) return true;
  // The file this run holds, not whatever its name names by now.
  switch (fs_.link_open_file(*former_, backup())) {
    case LinkResult::kLinked:
      break;
    case LinkResult::kNotSupported:
      return true;
    case LinkResult::kExists:
      return false;
    case LinkResult::kFailed: {
      // A file the board replaced since it was opened has no name left to
      // link: it is copied, and the checks before the swap start over.
      // The link's reason is taken before that look replaces it.
      std::string reason = fs_.last_error();
      if (former_has_no_name()) return true;
      link_failure_reason_ = reason;
      return false;
    }
  }
  if (!fs_.identity(backup(), backup_file_)) {
    fs_.remove(backup());
    return false;
  }
  // Only the file this run holds may be the backup: where another file
  // took the backup's name since the link, the backup is copied instead.
  if (!backup_file_.same_file(former_opened_)) {
    fs_.remove(backup());
    return true;
  }
  linked = true;
  return true;
}

CopyResult ListingRewrite::copy_listing_bytes(ReadableFile& in,
                                              WritableFile& out) {
  // Inside the system where it can (a clone, a copy from page to page).
  CopyResult copied = fs_.copy_range(in, 0, kToTheEnd, out);
  if (copied != CopyResult::kNotSupported) return copied;
  std::vector<char> buffer(kCopyBufferSize);
  for (;;) {
    long got = in.read(buffer.data(), buffer.size());
    if (got == 0) return CopyResult::kCopied;
    if (got < 0) return CopyResult::kReadFailed;
    if (!out.write(buffer.data(), static_cast<std::size_t>(got))) {
      return CopyResult::kWriteFailed;
    }
  }
}

bool ListingRewrite::copy_to_backup() {
  ReadableFile* in = former_.get();
  std::unique_ptr<WritableFile> out = create_marked_backup();
  if (!out) {
    return fail(path_message("Error While Renaming %s to %s", listing_named(), backup_named()));
  }
  if (!carry_settings(*in, *out, backup_named())) {
    out.reset();
    fs_.remove(backup());
    fs_.remove_if_interrupted(backup(), false);
    return false;
  }
  Message failure;
  // The listing as it was before its first byte was copied: a change the
  // board makes while the copy runs, even to bytes already copied, then
  // shows to the checks before the rename.
  if (!in->identity(read_state_)) {
    failure = path_message("Error Reading %s", listing_named());
  }
  switch (failure.screen.empty() ? copy_listing_bytes(*in, *out)
                                 : CopyResult::kCopied) {
    case CopyResult::kCopied:
      break;
    case CopyResult::kReadFailed:
      failure = path_message("Error Reading %s", listing_named());
      break;
    case CopyResult::kWriteFailed:
    case CopyResult::kNotSupported:
      failure = path_message("Error Writing %s", backup_named());
      break;
  }
  if (failure.screen.empty() && !out->identity(backup_file_)) {
    failure = path_message("Error Writing %s", backup_named());
  }
  if (failure.screen.empty()) {
    fs_.remove_if_interrupted(backup(), false);
    unflushed_backup_ = std::move(out);
    // Where the name of an open file stays until it is closed, the copy is
    // flushed and closed at once, so that no other run's removal of it is
    // held off until this run has read it.
    return fs_.renames_over_open_files() || backup_on_disk();
  }
  // A copy that was not completed is no backup.
  failure = with_reason(failure);
  out.reset();
  fs_.remove(backup());
  fs_.remove_if_interrupted(backup(), false);
  return fail(failure);
}

bool ListingRewrite::make_backup() {
  // A followed link may lead off the board's file system: no link reaches
  // there, and the backup is a copy.
  if (following_ && !fs_.same_file_system(listing(), backup())) {
    backup_is_copy_ = true;
    return copy_to_backup();
  }
  if (fs_.same_file_system(listing(), backup())) {
    bool linked = false;
    if (link_backup(linked)) {
      backup_is_copy_ = !linked;
      return linked || copy_to_backup();
    }
  }
  Message failure = path_message("Error While Renaming %s to %s",
                                 listing_named(), backup_named());
  failure.reason = link_failure_reason_;
  return fail(failure);
}

std::unique_ptr<WritableFile> ListingRewrite::create_marked_backup() {
  InterruptHold hold(fs_);
  std::unique_ptr<WritableFile> out = fs_.create_private(backup());
  if (out) fs_.remove_if_interrupted(backup(), true);
  return out;
}

bool ListingRewrite::create_new_listing() {
  if (reused_backup_) {
    temporary_ = std::move(reused_backup_);
    temporary_path_ = reused_backup_path_;
  } else {
    InterruptHold hold(fs_);
    temporary_ = fs_.create_temporary_beside(listing(), temporary_path_);
    if (temporary_) fs_.remove_if_interrupted(temporary_path_, true);
  }
  if (!temporary_) return fail(path_message("Error Opening %s", listing_named()));
  return take_former_settings();
}

// From the file this run locked and reads, whose bytes become the new
// listing: never from a second open of its name, which may name another
// file by now (replace_listing finds that out and starts over).
bool ListingRewrite::take_former_settings() {
  if (carry_settings(*former_, *temporary_, listing_named())) return true;
  drop_temporary();
  return false;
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
    read_size_ = opened.size;
    carried_ = read_size_;
    if (!backup_is_copy_) read_state_ = opened;
    auto span = std::make_unique<ReadSpan>(std::move(backup_stream_), read_size_);
    span_ = span.get();
    backup_stream_ = std::move(span);
    return true;
  }
  return fail_and_drop_temporary(
      path_message("Error Opening %s for input!", backup_named()));
}

bool ListingRewrite::write_new_listing() {
  WriteFailure failure = copy_under_header();
  span_->finish_first_pass();
  read_hash_ = span_->hash();
  read_complete_ = span_->complete();
  span_ = nullptr;
  backup_stream_.reset();
  switch (failure) {
    case WriteFailure::kNone:
      note_text_after_mark();
      return true;
    case WriteFailure::kRead:
      return fail_and_drop_temporary(
          path_message("Error Reading %s", backup_named()));
    case WriteFailure::kRewind:
      return fail_and_drop_temporary(
          path_message("Error Opening %s for input!", backup_named()));
    case WriteFailure::kWrite:
      break;
  }
  return fail_and_drop_temporary(
      path_message("Error Writing %s", listing_named()));
}

// Nothing is lost, so this is a note: a DOS reader of the listing still
// stops at the mark, and the text after it stays where the board put it.
void ListingRewrite::note_text_after_mark() {
  if (!kept_after_mark_) return;
  console_.note(log_line(path_message(
      "%s holds text after its end-of-file mark (Ctrl-Z); it is kept after "
      "the mark",
      listing_named())));
}

WriteFailure ListingRewrite::copy_under_header() {
  fields_.area_title = request_.area_title;
  DosTextReader reader(*backup_stream_);
  // A copy of no bytes asks whether these files take copies inside the
  // system; where they do, one pass does it all. A listing too short to
  // hold a stretch worth copying is read twice from memory at little cost.
  switch (span_->size() < kVerbatimCopySize
              ? CopyResult::kNotSupported
              : fs_.copy_range(span_->file(), 0, 0, *temporary_)) {
    case CopyResult::kCopied:
      return copy_in_one_pass(reader);
    case CopyResult::kNotSupported:
      break;
    case CopyResult::kReadFailed:
      return WriteFailure::kRead;
    case CopyResult::kWriteFailed:
      return WriteFailure::kWrite;
  }
  ListingSurvey survey;
  if (!survey_listing(reader, survey)) return WriteFailure::kRead;
  // Both passes read the one open backup, so nothing else can slip its lines
  // under this header.
  if (!reader.rewind()) return WriteFailure::kRewind;
  Date date = clock_.today();
  TimeOfDay time = clock_.now();
  set_update_stamp(fields_, date, time);
  fields_.totals_line = totals_line(survey.stats, request_.header_number);

  DosTextWriter writer(*temporary_);
  write_header(writer, request_.header_number, fields_,
               request_.show_area_flags);
  kept_after_mark_ = survey.text_after_mark;
  switch (copy_kept_lines(reader, writer, kept_after_mark_)) {
    case BodyCopy::kDone:
      break;
    case BodyCopy::kReadFailed:
      return WriteFailure::kRead;
    case BodyCopy::kWriteFailed:
      return WriteFailure::kWrite;
  }
  if (!writer.flush() || !temporary_->end_after_written()) {
    return WriteFailure::kWrite;
  }
  return WriteFailure::kNone;
}

std::int64_t ListingRewrite::header_size() const {
  std::string header =
      render_header(request_.header_number, fields_, request_.show_area_flags);
  std::int64_t size = static_cast<std::int64_t>(header.size());
  for (char c : header) size += c == '\n';
  return size;
}

WriteFailure ListingRewrite::copy_in_one_pass(DosTextReader& reader) {
  // The lines go in first, after room for the header, while they are
  // counted; the header, whose totals only then are known, goes into the
  // room last. With no totals the header is at its shortest (a totals row
  // is padded to its width, and only longer totals widen it): where the
  // totals need more room, the lines go in again after a larger one, over
  // what was written before.
  Date date = clock_.today();
  TimeOfDay time = clock_.now();
  set_update_stamp(fields_, date, time);
  fields_.totals_line = totals_line(ListingStats{}, request_.header_number);
  std::int64_t room = header_size();
  for (int tries = 0; tries < kRewriteAttempts; ++tries) {
    if (tries > 0 && !reader.rewind()) return WriteFailure::kRewind;
    CopiedBody body;
    if (!temporary_->seek(room)) return WriteFailure::kWrite;
    // The stretches are copied from under the span: the reader, reading
    // every byte through it, keeps them inside it.
    switch (copy_and_count(fs_, span_->file(), reader, *temporary_,
                           span_->size(), body)) {
      case BodyCopy::kDone:
        break;
      case BodyCopy::kReadFailed:
        return WriteFailure::kRead;
      case BodyCopy::kWriteFailed:
        return WriteFailure::kWrite;
    }
    fields_.totals_line = totals_line(body.stats, request_.header_number);
    kept_after_mark_ = body.kept_after_mark;
    std::int64_t needed = header_size();
    if (needed != room) {
      room = needed;
      continue;
    }
    if (!temporary_->seek(0)) return WriteFailure::kWrite;
    DosTextWriter writer(*temporary_);
    write_header(writer, request_.header_number, fields_,
                 request_.show_area_flags);
    // Nothing of an earlier, shorter pass may be left behind the lines.
    FileIdentity written;
    if (!writer.flush() || !temporary_->end_after_written() ||
        !temporary_->identity(written) ||
        written.size != room + body.bytes) {
      return WriteFailure::kWrite;
    }
    return WriteFailure::kNone;
  }
  return WriteFailure::kWrite;
}

// The steps that put the new listing in place. Interrupts wait from the
// swap until the former file's lines are carried and its temporary name is
// gone, so that a polite stop never leaves them half done. Where the
// system grants the former file a read lease, every line is in the new
// listing before it takes the name (replace_under_leases); elsewhere the
// lines the board adds meanwhile are carried after the swap.
Attempt ListingRewrite::replace_listing() {
  if (!backup_on_disk() || !temporary_is_ours() || !seal_temporary()) {
    return Attempt::kFailed;
  }
  // Where no open file can be renamed over (Windows), the former file is
  // let go before the rename: no lease of it can be held across, and the
  // documented way needs no report.
  long wait_left = request_.writer_wait_ms;
  switch (fs_.renames_over_open_files() ? former_->take_read_lease(wait_left)
                                        : LeaseResult::kNotHere) {
    case LeaseResult::kTaken: {
      Attempt replaced = replace_under_leases(wait_left);
      give_back_leases();
      return replaced;
    }
    case LeaseResult::kBusy:
      // Whatever that writer writes after the swap would be lost.
      fail_and_drop_temporary(write_error(kKeepsItOpen));
      return Attempt::kFailed;
    case LeaseResult::kNotHere:
      if (fs_.renames_over_open_files()) report_no_leases();
      break;
  }
  if (!former_still_read()) {
    drop_temporary();
    return Attempt::kListingChanged;
  }
  InterruptHold hold(fs_);
  Attempt put = put_in_place();
  if (put != Attempt::kDone) return put;
  return carry_appended_lines();
}

// A backup copy reaches the disk before the listing is replaced. Its flush
// waits until now, so that its writeback runs while the passes read it.
bool ListingRewrite::backup_on_disk() {
  if (!unflushed_backup_) return true;
  std::unique_ptr<WritableFile> copy = std::move(unflushed_backup_);
  if (copy->flush_to_disk() && copy->close()) return true;
  Message failure =
      with_reason(path_message("Error Writing %s", backup_named()));
  copy.reset();
  drop_temporary();
  // A copy that may not be on the disk is no backup.
  fs_.remove(backup());
  return fail(failure);
}

// True while the file that was read is what was read with, at most, lines
// appended, and the listing's name names it still: the last look before
// the swap, taken last of all.
bool ListingRewrite::former_still_read() {
  FileIdentity now;
  if (!read_complete_ || !former_->identity(now) ||
      !read_state_.same_file(now)) {
    return false;
  }
  looked_ = now;
  bool unchanged = now.size == read_size_ && read_state_.size == read_size_ &&
                   now.modified_ns == read_state_.modified_ns;
  if (!unchanged && (now.size < read_size_ || !prefix_unchanged())) {
    return false;
  }
  FileIdentity named;
  return fs_.identity(listing(), named) && named.same_file(now);
}

// Reads the former file again from its start: true when it still begins
// with the bytes the passes read. Leaves its descriptor where the carry
// goes on.
bool ListingRewrite::prefix_unchanged() {
  ByteHash hash;
  ByteHash carried;
  positioned_ = former_->rewind() &&
                hash_next_bytes(*former_, read_size_, hash) &&
                hash.value() == read_hash_ &&
                hash_next_bytes(*former_, carried_ - read_size_, carried);
  return positioned_;
}

bool ListingRewrite::temporary_is_ours() {
  FileIdentity ours;
  FileIdentity named;
  if (!temporary_->identity(ours) || !fs_.identity(temporary_path_, named)) {
    // The temporary is held against the cleanup of other runs, so a name
    // that cannot be checked is still ours, or gone: it goes as on any
    // other failure.
    return fail_and_drop_temporary(write_error());
  }
  if (!named.same_file(ours)) {
    // Another run's cleanup took our temporary; its name is not ours now.
    temporary_.reset();
    fs_.remove_if_interrupted(temporary_path_, false);
    return fail(write_error());
  }
  return true;
}

// On disk before it takes the listing's name, and from then on open for
// appending, like the board's own writers, for the lines carried later.
bool ListingRewrite::seal_temporary() {
  if (!temporary_->flush_to_disk() || !temporary_->append_from_now() ||
      !temporary_->identity(new_file_)) {
    return fail_and_drop_temporary(write_error());
  }
  new_size_ = new_file_.size;
  flushed_size_ = new_size_;
  new_modified_ns_ = new_file_.modified_ns;
  return true;
}

// Swaps the new listing in and looks at what came out: the file that was
// read, unless the board put another in its place since the check; that
// one is swapped back. Where the system swaps no names, a rename, and
// then the few microseconds since the check are not looked at.
Attempt ListingRewrite::put_in_place() {
  positioned_ = false;
  switch (fs_.exchange(temporary_path_, listing())) {
    case ExchangeResult::kExchanged: {
      exchanged_ = true;
      FileIdentity out;
      if (!fs_.identity(temporary_path_, out)) {
        return take_back(Attempt::kFailed,
                         "the file the listing's name held could not be "
                         "looked at");
      }
      if (!out.same_file(former_opened_)) {
        return take_back(Attempt::kListingChanged,
                         "the board replaced the listing meanwhile");
      }
      return Attempt::kDone;
    }
    case ExchangeResult::kNotSupported:
      // Where no open file can be replaced, the former listing goes first,
      // and with it the look after the rename.
      if (!fs_.renames_over_open_files()) former_.reset();
      if (!fs_.rename_replacing(temporary_path_, listing())) break;
      fs_.remove_if_interrupted(temporary_path_, false);
      return Attempt::kDone;
    case ExchangeResult::kFailed:
      break;
  }
  fail_and_drop_temporary(write_error());
  return Attempt::kFailed;
}

// A report, not a note: lines may stay behind in every area, and the sysop
// can change that. Once a run. A system that grants no leases at all
// (Windows) keeps its documented way without it.
void ListingRewrite::report_no_leases() {
  if (fs_.lease_break_ms() == 0 || (notes_ && notes_->no_lease_reported)) {
    return;
  }
  if (notes_) notes_->no_lease_reported = true;
  console_.report(format_text(
      "The system grants no lease on %s (a listing of another user, or a "
      "file system without leases), so a line the board appends as a run "
      "ends may stay in the former listing: run as the owner of the "
      "listings, or as root with the lease capability",
      listing_named().text.c_str()));
}

// The former file's read lease is held: no process has it open for
// writing, and one that opens it now waits in its open. What the board
// added since the passes goes into the new listing, which is flushed and
// then swapped in under its write lease, so that the listing's own
// openers wait in their open until the run is done with it. Without that
// lease a writer let go now would write into the former file after the
// swap, so the run lets it go first and carries again, a few times at most;
// with the lease it does so too, and past those rounds the swap goes on and
// the writer is drained after it.
Attempt ListingRewrite::replace_under_leases(long wait_left_ms) {
  for (int round = 1;; ++round) {
    if (!former_still_read()) {
      drop_temporary();
      return Attempt::kListingChanged;
    }
    Attempt carried = carry_before_swap();
    if (carried != Attempt::kDone) return carried;
    if (!leased_new_) {
      leased_new_ = temporary_->take_write_lease() == LeaseResult::kTaken;
    }
    if (former_->look_at_lease() == LeaseLook::kHeld) break;
    // A writer held back now would write into the former file after the
    // swap, where a run killed before the drain leaves its line under a
    // temporary's name: it goes on first, for a few rounds; then, with the
    // write lease, the swap and the drain take it.
    if (leased_new_ && round == kLeaseRounds) break;
    former_->give_back_lease();
    LeaseResult again = round == kLeaseRounds
                            ? LeaseResult::kNotHere
                            : former_->take_read_lease(wait_left_ms);
    if (again != LeaseResult::kTaken) {
      fail_and_drop_temporary(write_error(
          again == LeaseResult::kBusy ? kKeepsItOpen : kKeptChanging));
      return Attempt::kFailed;
    }
  }
  InterruptHold hold(fs_);
  // The swap moves no descriptor: the former file's still stands where the
  // carry ended, if it did.
  const bool positioned = positioned_;
  Attempt put = put_in_place();
  if (put != Attempt::kDone) return put;
  positioned_ = positioned;
  return settle_former();
}

// A carry that fails here leaves the listing as it is, and nothing kept.
Attempt ListingRewrite::carry_before_swap() {
  const char* reason = nullptr;
  if (!carry_whole(looked_, reason)) {
    fail_and_drop_temporary(write_error(reason));
    return Attempt::kFailed;
  }
  if (!flush_carried()) {
    fail_and_drop_temporary(
        write_error("the new listing could not be written to the disk"));
    return Attempt::kFailed;
  }
  return Attempt::kDone;
}

// With the read lease granted no writer has the former file open, so what
// it holds up to `now`'s end is as the board left it: it goes into the new
// listing byte for byte, an unfinished last line included (its writer,
// should it finish it, appends the rest to the listing after it).
bool ListingRewrite::carry_whole(const FileIdentity& now, const char*& reason) {
  if (now.size == carried_) return true;
  if (now.size < carried_ || (!positioned_ && !prefix_unchanged())) {
    reason = "the board rewrote the listing meanwhile";
    return false;
  }
  bool out_of_memory = false;
  if (!carry_within_memory(*former_, now.size - carried_, *temporary_,
                           pending_, new_size_, out_of_memory) ||
      !write_pending()) {
    reason = out_of_memory ? "memory ran out while the lines the board added "
                             "meanwhile were carried"
                           : "the lines the board added meanwhile could not "
                             "be carried";
    return false;
  }
  carried_ = now.size;
  looked_ = now;
  positioned_ = true;
  note_own_writes();
  return true;
}

bool ListingRewrite::write_pending() {
  if (pending_.empty()) return true;
  if (!temporary_->write(pending_.data(), pending_.size())) return false;
  new_size_ += static_cast<std::int64_t>(pending_.size());
  pending_.clear();
  return true;
}

bool ListingRewrite::flush_carried() {
  if (new_size_ == flushed_size_) return true;
  if (!temporary_->flush_to_disk()) return false;
  flushed_size_ = new_size_;
  return true;
}

// The new listing's write lease shows an opener waiting: that opener would
// write into a file the run removes, were the names swapped back.
bool ListingRewrite::new_lease_broken() {
  return leased_new_ && temporary_ &&
         temporary_->look_at_lease() == LeaseLook::kBroken;
}

void ListingRewrite::give_back_leases() {
  if (former_) former_->give_back_lease();
  if (temporary_) temporary_->give_back_lease();
  leased_new_ = false;
}

// After the swap. An open that found the former file by the listing's name
// before the swap waits for its read lease, bound to that file; its
// writer is let go and drained into the new listing. The former file's
// name goes once the new listing holds all it has, and the last look at
// its lease comes after that, just before the leases are given back: what
// remains is an open that stalled between finding the name and asking for
// the lease all that while. The write lease is given back after that look,
// so that a break seen there can still be drained.
Attempt ListingRewrite::settle_former() {
  // The former file as the carry left it: a change to it that came past
  // the lease anyway (one the system lets through without a break) is
  // taken as a writer's.
  FileIdentity now;
  const bool moved = !former_->identity(now) || now.size != looked_.size ||
                     now.modified_ns != looked_.modified_ns;
  if (moved || former_->look_at_lease() == LeaseLook::kBroken) {
    Attempt drained = drain_former();
    if (drained != Attempt::kDone) return drained;
  }
  if (exchanged_ && !fs_.remove(temporary_path_)) {
    return take_back(Attempt::kFailed,
                     "the former listing's temporary name could not be "
                     "removed");
  }
  exchanged_ = false;
  if (former_->look_at_lease() == LeaseLook::kBroken) {
    Attempt drained = drain_former();
    if (drained != Attempt::kDone) return drained;
  }
  former_->give_back_lease();
  temporary_->give_back_lease();
  leased_new_ = false;
  // Only what the close says is lost: the file is on the disk already.
  temporary_->close();
  temporary_.reset();
  fs_.remove_if_interrupted(temporary_path_, false);
  return Attempt::kDone;
}

// The former file's writer goes on, and once it closes the file (the read
// lease is granted again) its lines go into the new listing, while the
// write lease keeps the listing's own openers waiting. For no longer than
// the writer wait, nor than half the system's lease-break time since the
// write lease was last seen whole: past that time the system lets the
// listing's openers in. Past either the former file is kept.
Attempt ListingRewrite::drain_former() {
  if (!leased_new_) {
    keep_former("a writer opened the former listing as the new one took "
                "its name");
    return Attempt::kFailed;
  }
  const long half_break = fs_.lease_break_ms() / 2;
  long writer_left = request_.writer_wait_ms;
  long break_left = half_break;
  for (int round = 0; round < kCarryRounds; ++round) {
    if (temporary_->look_at_lease() == LeaseLook::kHeld) break_left = half_break;
    former_->give_back_lease();
    const long slice = std::min(writer_left, break_left);
    long left = slice;
    LeaseResult again = former_->take_read_lease(left);
    writer_left -= slice - left;
    break_left -= slice - left;
    if (again != LeaseResult::kTaken) break;
    FileIdentity now;
    if (!former_->identity(now)) {
      return take_back(Attempt::kFailed,
                       "the former listing could not be looked at");
    }
    // Written over in place, by an editor: read again from the start.
    if (now.size < carried_ || (!positioned_ && !prefix_unchanged())) {
      return take_back(Attempt::kListingChanged,
                       "the board rewrote the listing meanwhile");
    }
    const char* reason = nullptr;
    if (!carry_whole(now, reason) || !flush_carried()) {
      keep_former(reason);
      return Attempt::kFailed;
    }
    if (former_->look_at_lease() == LeaseLook::kHeld) return Attempt::kDone;
  }
  keep_former("the board kept writing to the former listing");
  return Attempt::kFailed;
}

// Carries to the new listing every line the board appended to the former
// file, until a look finds nothing more arrived.
Attempt ListingRewrite::carry_appended_lines() {
  // A documented limit of such systems, not news of this run.
  if (!former_) return finish_new_listing();
  wait_for_writers();
  for (int round = 0; round < kCarryRounds; ++round) {
    FileIdentity now;
    if (!former_->identity(now)) {
      return take_back(Attempt::kFailed,
                       "the former listing could not be looked at");
    }
    if (now.size == carried_ && now.modified_ns == looked_.modified_ns) break;
    if (now.size < carried_ || (!positioned_ && !prefix_unchanged())) {
      return take_back(Attempt::kListingChanged,
                       "the board rewrote the listing meanwhile");
    }
    bool out_of_memory = false;
    if (!carry_within_memory(*former_, now.size - carried_, *temporary_,
                             pending_, new_size_, out_of_memory)) {
      return take_back(Attempt::kFailed,
                       out_of_memory
                           ? "memory ran out while the lines the board added "
                             "meanwhile were carried"
                           : "the lines the board added meanwhile could not "
                             "be carried");
    }
    note_own_writes();
    carried_ = now.size;
    looked_ = now;
  }
  return finish_new_listing();
}

void ListingRewrite::wait_for_writers() {
  switch (former_->wait_until_no_writer(request_.writer_wait_ms)) {
    case WaitResult::kDone:
      return;
    case WaitResult::kTimedOut:
      console_.note(format_text(
          "The board kept %s open for writing; what it writes there after "
          "this run is not in the new listing",
          listing_named().text.c_str()));
      return;
    case WaitResult::kNotSupported:
      console_.note(
          "The system cannot tell here whether the board still writes to a "
          "listing; a line it adds as a run ends may stay in the former one");
      return;
  }
}

// The new listing is complete and on disk before the former file's
// temporary name goes. What it held at the swap was on the disk already, so
// only carried lines need another flush, and a close that reports an error
// now loses nothing.
Attempt ListingRewrite::finish_new_listing() {
  bool whole = pending_.empty() ||
               temporary_->write(pending_.data(), pending_.size());
  if (whole && !pending_.empty()) {
    new_size_ += static_cast<std::int64_t>(pending_.size());
    note_own_writes();
  }
  pending_.clear();
  if (!whole ||
      (new_size_ != new_file_.size && !temporary_->flush_to_disk())) {
    return take_back(Attempt::kFailed,
                     "the new listing could not be written to the disk");
  }
  if (exchanged_ && !fs_.remove(temporary_path_)) {
    return take_back(Attempt::kFailed,
                     "the former listing's temporary name could not be "
                     "removed");
  }
  exchanged_ = false;
  temporary_->close();
  temporary_.reset();
  fs_.remove_if_interrupted(temporary_path_, false);
  return Attempt::kDone;
}

// Puts the former file back under the listing's name where that loses
// nothing: the names were swapped and the new listing holds only what
// this run wrote. Otherwise the former file is kept beside the listing.
Attempt ListingRewrite::take_back(Attempt outcome, const char* reason) {
  if (exchanged_ && new_listing_untouched() && !new_lease_broken() &&
      fs_.exchange(temporary_path_, listing()) ==
          ExchangeResult::kExchanged) {
    FileIdentity back;
    // Unless the board put a file of its own under the listing's name in
    // the moment between: that one is under the temporary's name now.
    if (fs_.identity(temporary_path_, back) && back.same_file(new_file_)) {
      exchanged_ = false;
      drop_temporary();
      if (outcome == Attempt::kFailed) fail(write_error(reason));
      return outcome;
    }
  }
  keep_former(reason);
  return Attempt::kFailed;
}

// Looked at through the listing's name, which names it after the swap:
// its descriptor may be closed by now.
// The size alone would miss an editor that wrote in place; the time of the
// run's own last write tells that one apart.
bool ListingRewrite::new_listing_untouched() {
  FileIdentity now;
  return fs_.identity(listing(), now) && now.same_file(new_file_) &&
         now.size == new_size_ && new_modified_ns_ != kUnknownTime &&
         now.modified_ns == new_modified_ns_;
}

void ListingRewrite::note_own_writes() {
  FileIdentity latest;
  new_modified_ns_ =
      temporary_->identity(latest) ? latest.modified_ns : kUnknownTime;
}

// The new listing stays as it is; the former file, which may hold lines
// the board added meanwhile, gets a name that no run removes.
void ListingRewrite::keep_former(const char* reason) {
  std::string kept;
  bool have_kept =
      exchanged_ ? fs_.keep_beside(temporary_path_, listing(), true, kept)
                 : !backup_is_copy_ &&
                       fs_.keep_beside(backup(), listing(), false, kept);
  exchanged_ = false;
  fs_.remove_if_interrupted(temporary_path_, false);
  // Only what the close says is lost: the file is the listing now.
  temporary_->flush_to_disk();
  temporary_->close();
  temporary_.reset();
  fail(write_error(
      have_kept
          ? format_text("%s; the former listing is kept as %s", reason,
                        kept.c_str())
          : format_text("%s; no name was left to keep the former listing "
                        "under",
                        reason)));
}

bool ListingRewrite::write_attempt() {
  pending_.clear();
  unflushed_backup_.reset();
  // Where a name of an open file stays until the file is closed (Windows),
  // a backup that is a second name of the listing goes before the listing
  // is opened; elsewhere only once this run holds the listing, so that a
  // run that waits in vain for another leaves that one's backup alone.
  const bool names_stay_while_open = !fs_.renames_over_open_files();
  if (names_stay_while_open) delete_old_backup();
  if (!open_listing()) return false;
  // Before the old backup may become a temporary, which is held, so that
  // the cleanup need not look at it.
  fs_.remove_stale_temporaries(listing());
  if (!names_stay_while_open) retire_old_backup();
  bool written = make_backup() && create_new_listing() && open_backup() &&
                 write_new_listing();
  // An old backup taken but not used, since making the new backup failed.
  drop_file(reused_backup_, reused_backup_path_);
  return written;
}

bool ListingRewrite::prepare() {
  return check_directory_links() && ensure_listing_exists() &&
         !refuse_own_backup() && write_attempt();
}

RewriteResult ListingRewrite::finish() {
  for (int tries = 1;; ++tries) {
    switch (replace_listing()) {
      case Attempt::kDone:
        return RewriteResult::kRewritten;
      case Attempt::kFailed:
        return RewriteResult::kFailed;
      case Attempt::kListingChanged:
        break;
    }
    if (tries == kRewriteAttempts) break;
    if (!write_attempt()) return RewriteResult::kFailed;
  }
  fail(write_error(kKeptChanging));
  return RewriteResult::kFailed;
}

RewriteResult rewrite_listing(RewriteServices services,
                              const RewriteRequest& request,
                              HeaderFields& fields, bool* created) {
  ListingRewrite rewrite(services, request, fields);
  RewriteResult result =
      rewrite.prepare() ? rewrite.finish() : RewriteResult::kFailed;
  if (created) *created = rewrite.created_listing();
  return result;
}

StagedRewrite::StagedRewrite(RewriteServices services,
                             const RewriteRequest& request,
                             HeaderFields& fields)
    : rewrite_(std::make_unique<ListingRewrite>(services, request, fields)) {}

StagedRewrite::~StagedRewrite() = default;

bool StagedRewrite::prepare() {
  if (!rewrite_->prepare()) return false;
  rewrite_->start_writeback();
  return true;
}

const FileIdentity& StagedRewrite::listing_file() const {
  return rewrite_->listing_file();
}

bool StagedRewrite::created_listing() const {
  return rewrite_->created_listing();
}

RewriteResult StagedRewrite::finish() { return rewrite_->finish(); }

}  // namespace caps
