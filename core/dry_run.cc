#include "core/dry_run.h"

#include <memory>

#include "core/listing_checks.h"
#include "core/listing_lines.h"
#include "core/screen_text.h"
#include "platform/dos_text.h"

namespace caps {

namespace {

constexpr unsigned char kLastControlByte = 0x1F;
constexpr unsigned char kDeleteByte = 0x7F;
constexpr char kBell = '\a';
constexpr char kFieldSeparator = '\t';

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

DryRunReport::DryRunReport(std::ostream& out, FileSystem& fs)
    : out_(out), fs_(fs) {
  out_ << "area\taction\tboard_path\tresolved_path\tfiles\tbytes\n";
}

void DryRunReport::line(long long area, std::string_view action,
                        const BoardPath& path, const std::string& files,
                        const std::string& bytes) {
  const std::string resolved = path.system == path.text ? "" : path.system;
  out_ << area << kFieldSeparator << report_field(action) << kFieldSeparator
       << report_field(path.text) << kFieldSeparator << report_field(resolved)
       << kFieldSeparator << files << kFieldSeparator << bytes << '\n';
}

void DryRunReport::action(long long area, std::string_view action,
                          const BoardPath& path) {
  line(area, action, path, "", "");
}

// The rewrite's own looks (core/listing_checks.h), asked in its order; the
// writes are left out, and a listing the run would create ends there.
bool DryRunReport::rewrite(long long area, const ListingPaths& paths,
                           bool creates_missing, bool follow_symlinks) {
  const BoardPath& listing = paths.listing;
  if (!paths.ok()) {
    action(area,
           unresolved_listing_outcome(paths.failed_path(), paths.failure(),
                                      creates_missing)
               .screen,
           listing);
    return false;
  }
  const ListingLooks looks{listing, paths.backup, creates_missing,
                           follow_symlinks};
  Message failure;
  if (!directory_links_allowed(fs_, looks, failure)) {
    action(area, failure.screen, listing);
    return false;
  }
  switch (listing_presence(fs_, looks, failure)) {
    case ListingPresence::kPresent:
      break;
    case ListingPresence::kMissing:
      action(area, failure.screen, listing);
      return false;
    case ListingPresence::kToCreate:
      if (!listing_can_be_created(fs_, looks, failure)) {
        action(area, failure.screen, listing);
        return false;
      }
      action(area, "create", listing);
      return true;
  }
  JudgedListing judged;
  std::unique_ptr<ReadableFile> file;
  FileIdentity opened;
  long wait_left = kLockWaitMs;
  if (backup_is_the_listing(fs_, looks, failure) ||
      !judge_listing_links(fs_, looks, judged, failure) ||
      !open_judged_listing(fs_, looks, wait_left, judged, file, opened,
                           failure)) {
    action(area, failure.screen, listing);
    return false;
  }
  ListingStats stats;
  DosTextReader reader(*file);
  if (!scan_listing(reader, stats)) {
    action(area, path_message("Error Reading %s", listing).screen, listing);
    return false;
  }
  line(area, "rewrite", listing, std::to_string(stats.file_count),
       std::to_string(stats.byte_total));
  return true;
}

}  // namespace caps
