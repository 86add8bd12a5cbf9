#include "listcaps/area_walk.h"

#include <deque>
#include <memory>

#include "core/deferred_console.h"
#include "core/listing_rewrite.h"
#include "core/screen_text.h"
#include "platform/interrupt.h"

namespace caps {

namespace {

// What one area came to. kRefused: delete-backup mode gave it no line.
// kStop: delbak.bat could not be written, and the walk ends. kWaiting: its
// new listing is written and waits in the window for its flush.
enum class AreaResult {
  kRewritten,
  kCreated,
  kSkipped,
  kLineWritten,
  kRefused,
  kFailed,
  kStop,
  kWaiting,
};

bool is_failure(AreaResult result) {
  return result == AreaResult::kFailed || result == AreaResult::kRefused;
}

// Counts an area once its result is final.
void count_area(RunCounts* counts, AreaResult result) {
  if (counts == nullptr) return;
  switch (result) {
    case AreaResult::kRewritten:
      ++counts->rewritten;
      break;
    case AreaResult::kCreated:
      ++counts->created;
      break;
    case AreaResult::kSkipped:
      ++counts->skipped_cdrom;
      break;
    case AreaResult::kLineWritten:
      ++counts->lines_written;
      break;
    case AreaResult::kRefused:
      ++counts->refused;
      break;
    case AreaResult::kFailed:
      ++counts->failed;
      break;
    case AreaResult::kStop:
    case AreaResult::kWaiting:
      break;
  }
}

// Each rewrite in flight marks at most its temporary and its backup copy.
static_assert(2 * kAreasInFlight <= kMarkableFiles,
              "every file of the areas in flight can be marked");

// An area of the walk whose messages wait for those of the areas before it,
// and whose rewrite may wait for its flush.
struct AreaInFlight {
  DeferredConsole console;
  HeaderFields fields;
  RewriteRequest request;
  std::unique_ptr<StagedRewrite> rewrite;
  AreaResult result = AreaResult::kRewritten;
};

// The areas the walk has started and not yet shown. Their messages reach
// the screen in the order of the areas, each once the area is done, so the
// screen and the log read as if the areas had been done one by one. Each
// area is counted in `counts` (where given) once it is shown. The walk
// settles it; a window destroyed unsettled (the run stopped on the way,
// memory ran out) only lets its rewrites go, and no new listing waiting in
// it is put in place.
class AreaWindow {
 public:
  AreaWindow(Console& screen, int size, RunCounts* counts)
      : screen_(screen), size_(size), counts_(counts) {}

  // A new area, at the end of the window, with the run's fields.
  AreaInFlight& open(const HeaderFields& fields) {
    areas_.push_back(std::make_unique<AreaInFlight>());
    areas_.back()->fields = fields;
    return *areas_.back();
  }
  // The newest area is done with, or its rewrite waits; once the window is
  // full, every waiting rewrite is finished.
  void close_newest(AreaResult result) {
    areas_.back()->result = result;
    if (result == AreaResult::kWaiting) ++waiting_;
    if (waiting_ == 0 || waiting_ >= size_) settle();
  }
  // True where a rewrite waiting in the window holds this listing: the area
  // that shares it must wait until that one is done.
  bool holds(const FileIdentity& listing) const {
    for (const auto& area : areas_) {
      if (area->rewrite && area->rewrite->listing_file().same_file(listing))
        return true;
    }
    return false;
  }
  // Finishes every waiting rewrite and shows every area's messages, in
  // order.
  void settle() { settle_areas(areas_.size()); }
  // The same for every area before the newest, which is under way.
  void settle_before_newest() {
    if (!areas_.empty()) settle_areas(areas_.size() - 1);
  }
  // The area opened last, which is under way.
  AreaInFlight& newest() { return *areas_.back(); }
  bool any_failed() const { return any_failed_; }

 private:
  // The first `count` areas, finished, shown and gone.
  void settle_areas(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      AreaInFlight& area = *areas_.front();
      if (area.result == AreaResult::kWaiting) {
        area.result = finished(*area.rewrite);
        --waiting_;
      }
      area.rewrite.reset();
      area.console.show_on(screen_);
      any_failed_ = any_failed_ || is_failure(area.result);
      count_area(counts_, area.result);
      areas_.pop_front();
    }
  }

  // What a waiting rewrite came to, once finished.
  static AreaResult finished(StagedRewrite& rewrite) {
    if (rewrite.finish() != RewriteResult::kRewritten) {
      return AreaResult::kFailed;
    }
    return rewrite.created_listing() ? AreaResult::kCreated
                                     : AreaResult::kRewritten;
  }

  Console& screen_;
  const int size_;
  RunCounts* counts_;
  std::deque<std::unique_ptr<AreaInFlight>> areas_;
  int waiting_ = 0;
  bool any_failed_ = false;
};

void set_area_flags(HeaderFields& fields, const AreaRecord& area) {
  fields.cdrom_flag = flag_text(area.cdrom);
  fields.free_flag = flag_text(area.free_download);
  fields.preview_flag = flag_text(area.preview);
}

AreaResult result_of(bool rewritten) {
  return rewritten ? AreaResult::kRewritten : AreaResult::kFailed;
}

// Starts the area's rewrite in the window: it waits there, written, for
// its flush. A listing that a waiting rewrite holds waits for that one.
AreaResult stage_rewrite(WalkServices services, AreaWindow& window) {
  AreaInFlight& in_flight = window.newest();
  FileIdentity listing;
  if (services.fs.identity(in_flight.request.listing_path, listing) &&
      window.holds(listing)) {
    window.settle_before_newest();
  }
  in_flight.rewrite = std::make_unique<StagedRewrite>(
      RewriteServices{services.console, services.fs, services.clock,
                      services.notes},
      in_flight.request, in_flight.fields);
  if (in_flight.rewrite->prepare()) return AreaResult::kWaiting;
  in_flight.rewrite.reset();
  return AreaResult::kFailed;
}

// `window` is the walk's window where the area goes through one: the area
// is its newest.
AreaResult rewrite_area(WalkServices services, const WalkRequest& request,
                        const AreaPaths& board, long long number,
                        const AreaRecord& area, HeaderFields& fields,
                        AreaWindow* window = nullptr) {
  ListingPaths paths =
      resolve_listing_paths(services.paths, board.listing, board.backup);
  if (services.dry_run) {
    return result_of(services.dry_run->rewrite(number, paths, true,
                                                 request.follow_symlinks));
  }
  if (!paths.ok()) {
    show_unresolved_listing(services.console, paths.failed_path(),
                            paths.failure(), true);
    return AreaResult::kFailed;
  }
  RewriteRequest local_rewrite;
  RewriteRequest& rewrite =
      window ? window->newest().request : local_rewrite;
  rewrite.listing_path = paths.listing.system;
  rewrite.backup_path = paths.backup.system;
  rewrite.listing_text = paths.listing.text;
  rewrite.backup_text = paths.backup.text;
  rewrite.area_title = area_title(number, area.name);
  rewrite.header_number = request.config.header_number;
  rewrite.show_area_flags = true;
  rewrite.follow_symlinks = request.follow_symlinks;
  rewrite.writer_wait_ms = request.writer_wait_ms;
  if (window) return stage_rewrite(services, *window);
  bool created = false;
  RewriteResult result = rewrite_listing(
      RewriteServices{services.console, services.fs, services.clock,
                      services.notes},
      rewrite, fields, &created);
  if (result != RewriteResult::kRewritten) return AreaResult::kFailed;
  return created ? AreaResult::kCreated : AreaResult::kRewritten;
}

// A path that could name the wrong file, or none DOS could hold, never gets
// a del line, wherever the batch runs.
bool refused_for_delbak(const ResolvedPath& resolved) {
  return resolved.problem == PathProblem::kAmbiguousName ||
         resolved.problem == PathProblem::kUnholdableName ||
         resolved.problem == PathProblem::kUnreadableDirectory;
}

// The batch runs where the board's drives are, so its line keeps the
// board's text; on Windows a drive the map translates is this machine's,
// where the batch then runs. delbak.sh runs here: its line names the
// backup as this machine does.
DelbakArea delbak_area(const ListingPaths& paths, BackupScript script) {
  DelbakArea line;
  line.line_path = paths.backup.text;
  if (kNativePathRules == PathRules::kWindows && paths.backup_resolved.mapped)
    line.line_path = paths.backup.system;
  if (paths.ok()) {
    line.listing_system = paths.listing.system;
    line.backup_system = paths.backup.system;
  }
  if (script == BackupScript::kSh) line.line_path = line.backup_system;
  return line;
}

// The refusal; for delbak.sh, where a path names no file here, the log
// says why.
Message delbak_refusal(const WalkRequest& request, long long number,
                       const ListingPaths& paths) {
  Message refusal = plain_message(format_text(
      "File Area %lld Path Unsafe for %s...Skipping!", number,
      script_name(request.script)));
  if (request.script == BackupScript::kSh && !paths.ok())
    refusal.reason = paths.failure().reason;
  return refusal;
}

AreaResult add_delbak_line(WalkServices services, const WalkRequest& request,
                           long long number, const AreaRecord& area) {
  AreaPaths board = area_paths(area);
  ListingPaths paths =
      resolve_listing_paths(services.paths, board.listing, board.backup);
  DelbakArea line = delbak_area(paths, request.script);
  bool refused = refused_for_delbak(paths.listing_resolved) ||
                 refused_for_delbak(paths.backup_resolved);
  if (services.dry_run) {
    refused = refused || delbak_refuses(services.fs, line, request.script);
    services.dry_run->action(number, refused ? "refuse" : "del line",
                             BoardPath{paths.backup.text, line.line_path});
    return refused ? AreaResult::kRefused : AreaResult::kLineWritten;
  }
  DelbakLine written =
      refused ? DelbakLine::kRefused : request.delbak->add_area(line);
  switch (written) {
    case DelbakLine::kWritten:
      return AreaResult::kLineWritten;
    case DelbakLine::kRefused:
      show_message(services.console, kSecondMessageRow,
                   delbak_refusal(request, number, paths));
      return AreaResult::kRefused;
    case DelbakLine::kWriteFailed:
      break;
  }
  return AreaResult::kStop;
}

// One area of the all-areas, delete-backup and CD-ROM modes; `window` as
// for rewrite_area.
AreaResult walk_one_area(WalkServices services, const WalkRequest& request,
                         long long number, const AreaRecord& area,
                         HeaderFields& fields, AreaWindow* window = nullptr) {
  write_at(services.console, kCounterColumn, kStatusRow,
           format_text("%lld", number));
  set_area_flags(fields, area);
  bool cdrom_mode = request.mode == RunMode::include_cdrom;
  if (area.cdrom && !cdrom_mode && services.dry_run) {
    AreaPaths board = area_paths(area);
    services.dry_run->action(
        number, "skip cd-rom",
        services.paths.named(board.listing));
    return AreaResult::kSkipped;
  }
  if (area.cdrom && !cdrom_mode) {
    // The row is not cleared: the message only ever writes over its start.
    std::string message =
        format_text("File Area %lld is a CD-ROM Area...Skipping!", number);
    write_at(services.console, 1, kSecondMessageRow, message);
    services.console.note(message);
    return AreaResult::kSkipped;
  }
  if (area.cdrom) {
    return rewrite_area(services, request,
                        cdrom_area_paths(request.config.cdrom_dir, number),
                        number, area, fields, window);
  }
  if (request.mode == RunMode::delete_backups)
    return add_delbak_line(services, request, number, area);
  return rewrite_area(services, request, area_paths(area), number, area,
                      fields, window);
}

// The modes that rewrite listings take their areas through the window; a
// dry run and the delete-backup mode write no listing and show each area
// at once.
bool walks_in_window(WalkServices services, const WalkRequest& request) {
  return !services.dry_run && request.mode != RunMode::delete_backups;
}

// One area through the window: its messages wait in its place there.
AreaResult walk_in_window(WalkServices services, const WalkRequest& request,
                          long long number, const AreaRecord& area,
                          const HeaderFields& fields, AreaWindow& window) {
  AreaInFlight& in_flight = window.open(fields);
  WalkServices deferred{in_flight.console, services.fs, services.clock,
                        services.notes, services.paths, services.dry_run};
  AreaResult result = walk_one_area(deferred, request, number, area,
                                    in_flight.fields, &window);
  window.close_newest(result);
  return result;
}

WalkOutcome walk_every_area(WalkServices services, ReadableFile& area_file,
                            const WalkRequest& request, HeaderFields& fields) {
  bool any_failed = false;
  long long number = 0;
  AreaRecord area;
  AreaRead read;
  AreaWindow window(services.console, request.areas_in_flight,
                    services.counts);
  const bool in_window = walks_in_window(services, request);
  while ((read = next_area_record(area_file, area)) == AreaRead::kRecord) {
    ++number;
    AreaResult result =
        in_window
            ? walk_in_window(services, request, number, area, fields, window)
            : walk_one_area(services, request, number, area, fields);
    if (result == AreaResult::kStop) return WalkOutcome::kDelbakWriteFailed;
    // The window counts its own areas as it shows them.
    if (!in_window) count_area(services.counts, result);
    if (is_failure(result)) any_failed = true;
  }
  window.settle();
  any_failed = any_failed || window.any_failed();
  // The walk ends there as at the end of the file, but the areas after it
  // were never seen: the run must not pass for complete.
  if (read == AreaRead::kFailed) {
    count_area(services.counts, AreaResult::kFailed);
    show_message(services.console, kMessageRow,
                 plain_message(format_text("Error Reading %s",
                                           request.config.list_path.c_str()),
                               services.fs.last_error()));
    return WalkOutcome::kCompletedWithFailures;
  }
  if (number == 0) {
    services.console.note(format_text("no file areas in %s",
                                      request.config.list_path.c_str()));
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
  // A CD-ROM area is refused, which counts as failed.
  if (area.cdrom) count_area(services.counts, AreaResult::kFailed);
  if (area.cdrom && services.dry_run) {
    AreaPaths board = area_paths(area);
    services.dry_run->action(
        wanted, format_text("File Area %lld is A CD-ROM area Aborting", wanted),
        services.paths.named(board.listing));
    return WalkOutcome::kCompletedWithFailures;
  }
  if (area.cdrom) {
    show_message(services.console, kStatusRow,
                 format_text("\a\aFile Area %lld is A CD-ROM area Aborting\a\a",
                             wanted));
    return WalkOutcome::kCompletedWithFailures;
  }
  AreaResult result =
      rewrite_area(services, request, area_paths(area), wanted, area, fields);
  count_area(services.counts, result);
  return is_failure(result) ? WalkOutcome::kCompletedWithFailures
                            : WalkOutcome::kCompleted;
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
