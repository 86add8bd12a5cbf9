#include "listcaps/area_walk.h"

#include "core/listing_rewrite.h"
#include "core/screen_text.h"

namespace caps {

namespace {

// What one area came to.
enum class AreaResult { kDone, kFailed, kStop };

void set_area_flags(HeaderFields& fields, const AreaRecord& area) {
  fields.cdrom_flag = flag_text(area.cdrom);
  fields.free_flag = flag_text(area.free_download);
  fields.preview_flag = flag_text(area.preview);
}

AreaResult rewrite_area(WalkServices services, const WalkRequest& request,
                        const AreaPaths& paths, long long number,
                        const AreaRecord& area, HeaderFields& fields) {
  RewriteRequest rewrite;
  rewrite.listing_path = paths.listing;
  rewrite.backup_path = paths.backup;
  rewrite.area_title = area_title(number, area.name);
  rewrite.header_number = request.config.header_number;
  rewrite.show_area_flags = true;
  RewriteResult result = rewrite_listing(
      RewriteServices{services.console, services.fs, services.clock}, rewrite,
      fields);
  return result == RewriteResult::kRewritten ? AreaResult::kDone
                                             : AreaResult::kFailed;
}

AreaResult add_delbak_line(WalkServices services, const WalkRequest& request,
                           long long number, const AreaRecord& area) {
  AreaPaths paths = area_paths(area);
  switch (request.delbak->add_area(paths.listing, paths.backup)) {
    case DelbakLine::kWritten:
      return AreaResult::kDone;
    case DelbakLine::kRefused:
      show_message(services.console, kSecondMessageRow,
                   format_text("File Area %lld Path Unsafe for "
                               "delbak.bat...Skipping!",
                               number));
      return AreaResult::kFailed;
    case DelbakLine::kWriteFailed:
      break;
  }
  return AreaResult::kStop;
}

// One area of the all-areas, delete-backup and CD-ROM modes.
AreaResult walk_one_area(WalkServices services, const WalkRequest& request,
                         long long number, const AreaRecord& area,
                         HeaderFields& fields) {
  write_at(services.console, kCounterColumn, kStatusRow,
           format_text("%lld", number));
  set_area_flags(fields, area);
  bool cdrom_mode = request.mode == RunMode::include_cdrom;
  if (area.cdrom && !cdrom_mode) {
    // The row is not cleared: the message only ever writes over its start.
    std::string message =
        format_text("File Area %lld is a CD-ROM Area...Skipping!", number);
    write_at(services.console, 1, kSecondMessageRow, message);
    services.console.report(message);
    return AreaResult::kDone;
  }
  if (area.cdrom) {
    return rewrite_area(services, request,
                        cdrom_area_paths(request.config.cdrom_dir, number),
                        number, area, fields);
  }
  if (request.mode == RunMode::delete_backups)
    return add_delbak_line(services, request, number, area);
  return rewrite_area(services, request, area_paths(area), number, area,
                      fields);
}

WalkOutcome walk_every_area(WalkServices services, ReadableFile& area_file,
                            const WalkRequest& request, HeaderFields& fields) {
  bool any_failed = false;
  long long number = 0;
  AreaRecord area;
  AreaRead read;
  while ((read = next_area_record(area_file, area)) == AreaRead::kRecord) {
    ++number;
    AreaResult result = walk_one_area(services, request, number, area, fields);
    if (result == AreaResult::kStop) return WalkOutcome::kDelbakWriteFailed;
    if (result == AreaResult::kFailed) any_failed = true;
  }
  // The walk ends there as at the end of the file, but the areas after it
  // were never seen: the run must not pass for complete.
  if (read == AreaRead::kFailed) {
    show_message(services.console, kMessageRow,
                 format_text("Error Reading %s",
                             request.config.list_path.c_str()));
    return WalkOutcome::kCompletedWithFailures;
  }
  return any_failed ? WalkOutcome::kCompletedWithFailures
                    : WalkOutcome::kCompleted;
}

bool find_area(ReadableFile& area_file, long long wanted, AreaRecord& area) {
  long long number = 0;
  while (read_area_record(area_file, area)) {
    if (++number == wanted) return true;
  }
  return false;
}

WalkOutcome walk_single_area(WalkServices services, ReadableFile& area_file,
                             const WalkRequest& request, HeaderFields& fields) {
  long long wanted = request.requested_area;
  AreaRecord area;
  if (!find_area(area_file, wanted, area)) {
    show_message(services.console, kMessageRow,
                 format_text("File Area #%lld not found....", wanted));
    return WalkOutcome::kAreaNotFound;
  }
  write_at(services.console, 1, kStatusRow,
           format_text("Processing File Area:  %lld", wanted));
  set_area_flags(fields, area);
  if (area.cdrom) {
    show_message(services.console, kStatusRow,
                 format_text("\a\aFile Area %lld is A CD-ROM area Aborting\a\a",
                             wanted));
    return WalkOutcome::kCompletedWithFailures;
  }
  AreaResult result =
      rewrite_area(services, request, area_paths(area), wanted, area, fields);
  return result == AreaResult::kDone ? WalkOutcome::kCompleted
                                     : WalkOutcome::kCompletedWithFailures;
}

}  // namespace

AreaPaths area_paths(const AreaRecord& area) {
  return AreaPaths{area.listing_dir + kListingName,
                   area.listing_dir + kBackupName};
}

AreaPaths cdrom_area_paths(const std::string& cdrom_dir, long long number) {
  std::string digits = std::to_string(number);
  return AreaPaths{cdrom_dir + kCdromListingStem + digits,
                   cdrom_dir + kCdromBackupStem + digits};
}

WalkOutcome walk_areas(WalkServices services, ReadableFile& area_file,
                       const WalkRequest& request, HeaderFields& fields) {
  if (request.mode == RunMode::single_area)
    return walk_single_area(services, area_file, request, fields);
  return walk_every_area(services, area_file, request, fields);
}

}  // namespace caps
