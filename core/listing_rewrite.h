#ifndef CORE_LISTING_REWRITE_H_
#define CORE_LISTING_REWRITE_H_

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

// What the rewrite is given besides the listing's texts.
struct RewriteServices {
  Console& console;
  FileSystem& fs;
  Clock& clock;
};

// One listing to bring up to date.
struct RewriteRequest {
  std::string listing_path;
  std::string backup_path;
  // The area title, already centred (area_title(), or the disc's title).
  std::string area_title;
  int header_number = 1;
  // True in LISTCAPS: the area-flag rows are written and a missing listing
  // is created. False in DISCCAPS: neither.
  bool show_area_flags = true;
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
RewriteResult rewrite_listing(RewriteServices services,
                              const RewriteRequest& request,
                              HeaderFields& fields);

}  // namespace caps

#endif  // CORE_LISTING_REWRITE_H_
