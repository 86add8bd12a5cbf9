#ifndef CORE_LISTING_REWRITE_H_
#define CORE_LISTING_REWRITE_H_

#include <memory>
#include <string>

#include "core/header_fields.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace caps {

// Screen rows of the rewrite's messages.
constexpr int kMessageRow = 15;
constexpr int kSecondMessageRow = 16;
// How often a rewrite starts over when the board changed the listing under it.
constexpr int kRewriteAttempts = 3;
// Why a backup that is the listing's own entry is refused: no system call
// gives this reason.
constexpr const char* kBackupIsListingReason =
    "the backup's name is the listing's own";
// How long a rewrite waits, by default, for the board's writers to close
// the listing (--wait-for-writers), and the most it may be asked to.
constexpr long kDefaultWriterWaitMs = 2000;
constexpr long kMaxWriterWaitSeconds = 3600;

// What the rewrites of one run have said already, so that a note that
// holds for every area is given once.
struct RewriteNotes {
  bool owner_note_given = false;
  bool no_lease_reported = false;
};

// What the rewrite is given besides the listing's texts.
struct RewriteServices {
  Console& console;
  FileSystem& fs;
  Clock& clock;
  // The run's notes; null gives each note every time it holds.
  RewriteNotes* notes = nullptr;
};

// One listing to bring up to date.
struct RewriteRequest {
  // The files the rewrite works on, as this machine names them.
  std::string listing_path;
  std::string backup_path;
  // The same paths as the board wrote them, for the messages; empty where
  // they are the system paths.
  std::string listing_text;
  std::string backup_text;
  // The area title, already centred (area_title(), or the disc's title).
  std::string area_title;
  int header_number = 1;
  // True in LISTCAPS: the area-flag rows are written and a missing listing
  // is created. False in DISCCAPS: neither.
  bool show_area_flags = true;
  // --follow-symlinks: a listing that is a symbolic link is rewritten where
  // its chain of links ends, and the links stay. Otherwise the link's own
  // entry is replaced by the new listing.
  bool follow_symlinks = false;
  // --wait-for-writers: how long this listing's writers are waited for
  // before the new listing takes its name.
  long writer_wait_ms = kDefaultWriterWaitMs;
};

enum class RewriteResult {
  kRewritten,
  kFailed,  // its message is on the screen; the listing is as it was
};

// Backs the listing up, scans the backup, and replaces the listing with a
// fresh header followed by the backup's file lines. The listing is never
// touched until its replacement is complete: it always names the former
// listing or the whole new one. `fields` carries the run's texts and the
// area's flags; the rewrite fills the title, the totals and the stamp.
// `created`, where given, is set where the listing was missing and this
// rewrite created it.
RewriteResult rewrite_listing(RewriteServices services,
                              const RewriteRequest& request,
                              HeaderFields& fields, bool* created = nullptr);

class ListingRewrite;

// rewrite_listing in two steps, for a walk that writes the new listings of
// several areas before it puts any in place: their flushes, started as
// each is written, run at once. Between the steps the listing is held
// against other runs and nothing under its name has changed. The request
// and the fields must outlive the rewrite.
class StagedRewrite {
 public:
  StagedRewrite(RewriteServices services, const RewriteRequest& request,
                HeaderFields& fields);
  ~StagedRewrite();
  StagedRewrite(const StagedRewrite&) = delete;
  StagedRewrite& operator=(const StagedRewrite&) = delete;

  // Everything up to the new listing's flush, which it starts.
  // True where finish() is to follow; false where the rewrite failed, its
  // message shown.
  bool prepare();
  // The listing's file as prepare() opened it.
  const FileIdentity& listing_file() const;
  // True where the listing was missing and prepare() created it.
  bool created_listing() const;
  // The flush, the swap and the carry, as rewrite_listing ends.
  RewriteResult finish();

 private:
  std::unique_ptr<ListingRewrite> rewrite_;
};

}  // namespace caps

#endif  // CORE_LISTING_REWRITE_H_
