/*
 * Reports what rewriting a listing would come to, as one tab-separated row per call, by looking
 * only. rewrite() tests the paths, the listing's presence, the backup and the reading in turn; the
 * first test that fails puts its message in the action column and returns false. An existing
 * listing that gets past the earlier tests is surveyed for its counts. Area rows all go out
 * through line(), which escapes the texts with report_field() so that a tab or LF in a name cannot
 * split a row.
 */
#include "core/dry_run.h"

#include <memory>

#include "core/old_headers.h"
#include "core/screen_text.h"
#include "platform/dos_text.h"

namespace caps {

namespace {

constexpr unsigned char kLastControlByte = 0x1F;
constexpr unsigned char kDeleteByte = 0x7F;
constexpr char kBell = '\a';
constexpr char kFieldSeparator = '\t';

// A missing listing is created in its directory, which must be there.
bool directory_exists(FileSystem& fs, const std::string& path) {
  std::vector<std::string> names;
  // Any result but kListed counts as no directory; the names themselves are not used.
  return fs.list_directory(directory_part(path), names) ==
         DirectoryListing::kListed;
}

}  // namespace

std::string report_field(std::string_view text) {
  std::string field;
  for (char c : text) {
    // Plain char may be signed, and a byte such as 0xC9 would then be negative and pass for a
    // control byte; unsigned it is 201 and is copied unchanged.
    unsigned char byte = static_cast<unsigned char>(c);
    // This comes before the range test, which covers 0x07 too and would write it as \x07.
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
  out_ << "area\taction\tboard_path\tresolved_path\tfiles\tbytes\tdropped\n";
}

void DryRunReport::line(long long area, std::string_view action,
                        const BoardPath& path, const std::string& files,
                        const std::string& bytes, std::int64_t dropped) {
  const std::string resolved = path.system == path.text ? "" : path.system;
  // The files and bytes texts go out unescaped: the callers here pass empty strings or decimal
  // digits.
  out_ << area << kFieldSeparator << report_field(action) << kFieldSeparator
       << report_field(path.text) << kFieldSeparator << report_field(resolved)
       << kFieldSeparator << files << kFieldSeparator << bytes
       << kFieldSeparator << dropped << '\n';
}

void DryRunReport::action(long long area, std::string_view action,
                          const BoardPath& path) {
  line(area, action, path, "", "", 0);
}

bool DryRunReport::rewrite(long long area, const ListingPaths& paths,
                           bool creates_missing) {
  const BoardPath& listing = paths.listing;
  if (!paths.ok()) {
    action(area,
           unresolved_listing_outcome(paths.failed_path(), paths.failure(),
                                      creates_missing)
               .screen,
           listing);
    return false;
  }
  if (!fs_.plain_file_exists(listing.system)) {
    if (!creates_missing) {
      action(area, path_message("Error Locating %s", listing).screen, listing);
      return false;
    }
    if (!directory_exists(fs_, listing.system)) {
      action(area, path_message("Error Creating %s", listing).screen, listing);
      return false;
    }
    action(area, "create", listing);
    return true;
  }
  if (fs_.backup_is_listing_entry(listing.system, paths.backup.system)) {
    action(area,
           path_message("Error While Renaming %s to %s", listing, paths.backup)
               .screen,
           listing);
    return false;
  }
  std::unique_ptr<ReadableFile> file = fs_.open_for_reading(listing.system);
  ListingSurvey survey;
  bool scanned = false;
  // A file that did not open leaves scanned false, so it gets the same row as a failed survey.
  if (file) {
    DosTextReader reader(*file);
    scanned = survey_listing(reader, survey);
  }
  if (!scanned) {
    action(area, path_message("Error Reading %s", listing).screen, listing);
    return false;
  }
  line(area, "rewrite", listing, std::to_string(survey.stats.file_count),
       std::to_string(survey.stats.byte_total), survey.dropped);
  return true;
}

}  // namespace caps
