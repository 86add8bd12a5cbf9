#ifndef DISCCAPS_DISCCAPS_ENTRY_H_
#define DISCCAPS_DISCCAPS_ENTRY_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/board_path.h"
#include "core/dry_run.h"
#include "core/header_fields.h"
#include "core/listing_rewrite.h"
#include "disccaps/cdrom_area_list.h"
#include "core/run_options.h"
#include "core/run_summary.h"
#include "platform/platform.h"

namespace caps {

// Exit statuses of a run.
constexpr int kDisccapsAllRewritten = 0;
constexpr int kDisccapsFatal = 1;
constexpr int kDisccapsAreaFailed = 2;

// Every area's backup is this one file of the current directory; each area's
// backup replaces the one before.
constexpr const char* kDiscBackupPath = "qzfiles.bak";

enum class CdromWalkOutcome {
  kAllRewritten,
  kSomeAreaFailed,  // its message is on row 15 (the latest one only)
  // A disk name that cannot be used ended the walk; its fatal message is on
  // row 9.
  kUnusableDiskName,
};

// "<disk name> Cd-Rom", centred in the 60 columns of the area title.
std::string disc_title(std::string_view disk_name);

// Rewrites the listing of every area of the list, each titled with the disc
// it belongs to. A failed area leaves its message on row 15 and the walk
// goes on with the next line of the list. Each area's listing path goes
// through `paths`; `follow_symlinks` as RewriteRequest has it; with
// `dry_run` set, each area gets its report line instead of its rewrite, and
// no message. Each area is counted in `counts`, where given;
// `writer_wait_ms` as RewriteRequest has it.
CdromWalkOutcome walk_cdrom_areas(RewriteServices services, CdromAreaList& list,
                                  int header_number, HeaderFields& fields,
                                  BoardPathResolver& paths,
                                  bool follow_symlinks = false,
                                  DryRunReport* dry_run = nullptr,
                                  RunCounts* counts = nullptr,
                                  long writer_wait_ms = kDefaultWriterWaitMs);

// Answers such a command line; returns the exit status.
int answer_disccaps_request(const std::vector<std::string>& args,
                          std::ostream& out, std::ostream& err);

// The text of --help.
std::string disccaps_help();

// The DISCCAPS program; `args` are the command-line arguments without the
// program's name. Returns the exit status.
int run_disccaps(Platform& platform, const std::vector<std::string>& args);
// The same once the options are taken out and the directories of -C
// entered: `args` are the positional arguments.
int run_disccaps_parsed(Platform& platform, const RunOptions& options,
                 const std::vector<std::string>& args);

}  // namespace caps

#endif  // DISCCAPS_DISCCAPS_ENTRY_H_
