#ifndef LISTCAPS_AREA_WALK_H_
#define LISTCAPS_AREA_WALK_H_

#include <string>

#include "core/board_path.h"
#include "core/config.h"
#include "core/dry_run.h"
#include "core/header_fields.h"
#include "core/listing_rewrite.h"
#include "core/run_summary.h"
#include "listcaps/area_record.h"
#include "listcaps/delbak.h"
#include "listcaps/run_mode.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace caps {

// Status row of the walk, where the progress counter stands.
constexpr int kStatusRow = 9;
constexpr int kCounterColumn = 24;

// The names of an area's listing and backup: beside the listing's directory
// for an ordinary area, and numbered in the CD-ROM directory for a CD-ROM
// area in CD-ROM mode.
constexpr const char* kListingName = "qzfiles.bbs";
constexpr const char* kBackupName = "qzfiles.bak";
constexpr const char* kCdromListingStem = "qzfiles.";
constexpr const char* kCdromBackupStem = "qzfile.";

// An area's paths as the board's text makes them; the walk resolves them.
struct AreaPaths {
  std::string listing;
  std::string backup;
};

AreaPaths area_paths(const AreaRecord& area);
AreaPaths cdrom_area_paths(const std::string& cdrom_dir, long long number);

// How many areas of a walk have their new listings written before the
// first of them is put in place. Each listing's flush starts as soon as it
// is written, so the flushes of the areas in flight overlap one another
// and the walk, where each area alone would wait for its own.
constexpr int kAreasInFlight = 16;

struct WalkServices {
  Console& console;
  FileSystem& fs;
  Clock& clock;
  RewriteNotes* notes = nullptr;  // the run's, so that notes come once
  BoardPathResolver& paths;
  // Set for a dry run: each area gets its report line instead of its
  // rewrite or del line, and no message.
  DryRunReport* dry_run = nullptr;
  // Where the walk counts what each area came to; none where null.
  RunCounts* counts = nullptr;
};

struct WalkRequest {
  const ToolConfig& config;
  RunMode mode = RunMode::all_areas;
  long long requested_area = 0;  // single-area mode
  DelbakFile* delbak = nullptr;  // delete-backup mode
  bool follow_symlinks = false;  // --follow-symlinks
  long writer_wait_ms = kDefaultWriterWaitMs;  // --wait-for-writers
  // How many areas' new listings are written before the first of them is
  // put in place (kAreasInFlight); 1 does each area whole before the next.
  int areas_in_flight = kAreasInFlight;
  // The script delete-backup mode writes, or a dry run reports on.
  BackupScript script = BackupScript::kBat;
};

enum class WalkOutcome {
  kCompleted,              // every area tried was rewritten or got its line
  kCompletedWithFailures,  // a rewrite failed, or an area was refused
  kAreaNotFound,           // single-area mode; its message is shown
  kDelbakWriteFailed,      // the walk stopped; the caller shows the message
};

// Walks the area definition file from its start in the run's mode and hands
// each area to the rewrite (or to delbak.bat). `fields` holds the run's texts;
// the walk sets each area's flags in it.
WalkOutcome walk_areas(WalkServices services, ReadableFile& area_file,
                       const WalkRequest& request, HeaderFields& fields);

}  // namespace caps

#endif  // LISTCAPS_AREA_WALK_H_
