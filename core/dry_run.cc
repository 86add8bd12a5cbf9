#include "core/dry_run.h"

#include <memory>
#include <utility>

#include "core/listing_checks.h"
#include "core/old_headers.h"
#include "core/listing_lines.h"
#include "core/listing_rewrite.h"
#include "core/screen_text.h"
#include "platform/dos_text.h"

namespace caps {

namespace {

constexpr unsigned char kLastControlByte = 0x1F;
constexpr unsigned char kDeleteByte = 0x7F;
constexpr char kBell = '\a';
constexpr char kFieldSeparator = '\t';

Message with_reason(Message message, std::string reason) {
  message.reason = std::move(reason);
  return message;
}

// The action of an area that would fail: the screen's text, then the
// reason as the run's line on standard error gives it.
std::string failure(const Message& message) {
  return message.reason.empty() ? message.screen
                                : message.screen + ": " + message.reason;
}

}  // namespace

std::string report_field(std::string_view text) {
  std::string field;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == kBell) continue;
    if (byte <= kLastControlByte || byte == kDeleteByte) {
      field += format_text("\\x%02X", byte);
    } else {
      field.push_back(c);
    }
  }
  return field;
}

DryRunReport::DryRunReport(std::ostream& out, FileSystem& fs,
                           std::string_view first_column)
    : out_(out), fs_(fs) {
  out_ << first_column
       << "\taction\tboard_path\tresolved_path\tfiles\tbytes\tdropped\n";
}

void DryRunReport::line(long long area, std::string_view action,
                        const BoardPath& path, const std::string& files,
                        const std::string& bytes, std::int64_t dropped) {
  const std::string resolved = path.system == path.text ? "" : path.system;
  out_ << area << kFieldSeparator << report_field(action) << kFieldSeparator
       << report_field(path.text) << kFieldSeparator << report_field(resolved)
       << kFieldSeparator << files << kFieldSeparator << bytes
       << kFieldSeparator << dropped << '\n';
}

void DryRunReport::action(long long area, std::string_view action,
                          const BoardPath& path) {
  line(area, action, path, "", "", 0);
}

// The rewrite's own looks (core/listing_checks.h), asked in its order; the
// writes are left out, and a listing the run would create ends there.
bool DryRunReport::rewrite(long long area, const ListingPaths& paths,
                           bool creates_missing, bool follow_symlinks) {
  const BoardPath& listing = paths.listing;
  if (!paths.ok()) {
    action(area,
           failure(unresolved_listing_outcome(
               paths.failed_path(), paths.failure(), creates_missing)),
           listing);
    return false;
  }
  const ListingLooks looks{listing, paths.backup, creates_missing,
                           follow_symlinks};
  Message refused;
  if (!directory_links_allowed(fs_, looks, refused)) {
    action(area, failure(refused), listing);
    return false;
  }
  switch (listing_presence(fs_, looks, refused)) {
    case ListingPresence::kPresent:
      break;
    case ListingPresence::kMissing:
      action(area, failure(refused), listing);
      return false;
    case ListingPresence::kToCreate:
      if (!listing_can_be_created(fs_, looks, refused)) {
        action(area, failure(refused), listing);
        return false;
      }
      action(area, "create", listing);
      return true;
  }
  JudgedListing judged;
  std::unique_ptr<ReadableFile> file;
  FileIdentity opened;
  long wait_left = kLockWaitMs;
  if (backup_is_the_listing(fs_, looks, refused) ||
      !judge_listing_links(fs_, looks, judged, refused) ||
      !open_judged_listing(fs_, looks, wait_left, judged, file, opened,
                           refused)) {
    action(area, failure(refused), listing);
    return false;
  }
  ListingSurvey survey;
  DosTextReader reader(*file);
  if (!survey_listing(reader, survey)) {
    action(area,
           failure(with_reason(path_message("Error Reading %s", listing),
                               fs_.last_error())),
           listing);
    return false;
  }
  line(area, "rewrite", listing, std::to_string(survey.stats.file_count),
       std::to_string(survey.stats.byte_total), survey.dropped);
  return true;
}

}  // namespace caps
