// Runs stopped at every one of their file operations in turn. A forked
// copy of the test runs the program until the file-system double reaches
// the chosen operation, and there the copy ends at once: dead, with no
// cleanup at all, as under kill -9, or through the interrupt handler, as on
// Ctrl-C. The listings on disk must then be the former ones or the complete
// new ones, byte for byte, and the next run must finish the job as if
// nothing had happened.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disccaps/disccaps_entry.h"
#include "listcaps/listcaps_entry.h"
#include "platform/interrupt.h"
#include "tests/support/child_process.h"
#include "tests/support/crash_board.h"
#include "tests/support/program_run.h"

namespace caps {
namespace {

using Args = std::vector<std::string>;
using Snapshot = std::map<std::string, FileState>;

// What a copy stopped dead ends with: no status of the programs.
constexpr int kStoppedDead = 99;
constexpr int kInterruptedStatus = 128 + SIGINT;
constexpr int kTerminatedStatus = 128 + SIGTERM;
// How many failing stopping points a sweep describes in full.
constexpr int kFailuresShown = 5;

// kInterruptedAfterCreate raises the interrupt inside an operation that
// creates a file, right after the create, before the run can mark it: only
// those operations are stopping points.
enum class Stop { kDead, kInterrupted, kInterruptedAfterCreate };

// A backup and the listings that it backs up, in the walk's order (the
// one backup of DISCCAPS backs up every area in turn).
struct BackupOf {
  std::string backup;
  std::vector<std::string> listings;
};

// What a sweep watches on its board.
struct Board {
  void (*make)();
  // Each must be its former self or its complete new self at every stop.
  std::vector<std::string> listings;
  // The same, without the line check of listings (delbak.bat).
  std::vector<std::string> other_files;
  // Backups that the mode makes.
  std::vector<BackupOf> backups;
};

std::vector<BackupOf> own_backups(const std::vector<std::size_t>& areas) {
  std::vector<BackupOf> backups;
  for (std::size_t area : areas) {
    backups.push_back({listcaps_backups()[area], {listcaps_listings()[area]}});
  }
  return backups;
}

// The areas are counted as in listcaps_listings(): a1, d2, cdrom/qzfiles.2,
// a3, a4.
Board all_areas_board() {
  return Board{make_listcaps_board, listcaps_listings(), {"delbak.bat"},
               own_backups({0, 3, 4})};
}
Board cdrom_mode_board() {
  return Board{make_listcaps_board, listcaps_listings(), {"delbak.bat"},
               own_backups({0, 2, 3, 4})};
}
Board delete_backups_board() {
  std::vector<std::string> others = listcaps_backups();
  others.push_back("delbak.bat");
  return Board{make_listcaps_board, listcaps_listings(), others, {}};
}
Board disccaps_board() {
  return Board{make_disccaps_board, disccaps_listings(), {},
               {{kDisccapsBackup, disccaps_listings()}}};
}

struct SweepCase {
  const char* name;
  ProgramEntry entry;
  Args args;
  Board (*board)();
  bool hard_links;
  Stop stop;
};

void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.name; }

// The states of a run over a fresh board: before it, and after it.
struct Reference {
  Snapshot former;
  Snapshot complete;
  int status = -1;
  long operations = 0;
  std::vector<FsLogEntry> log;
  // The operations that made a file (a create, or an old backup taken as a
  // temporary under its new name), by number.
  std::set<long> creating;
};

std::vector<std::string> watched_files(const Board& board) {
  std::vector<std::string> paths = board.listings;
  paths.insert(paths.end(), board.other_files.begin(), board.other_files.end());
  for (const BackupOf& backup : board.backups) paths.push_back(backup.backup);
  return paths;
}

Snapshot snapshot(const std::vector<std::string>& paths) {
  Snapshot states;
  for (const std::string& path : paths) states[path] = file_state(path);
  return states;
}

void prepare_board(const Board& board, const SweepCase& sweep,
                   ProgramRun& run) {
  board.make();
  run.fs().refuse_hard_links(!sweep.hard_links);
}

Reference reference_run(const SweepCase& sweep, const Board& board) {
  ProgramRun run(sweep.entry);
  prepare_board(board, sweep, run);
  Reference reference;
  reference.former = snapshot(watched_files(board));
  run.fs().after_create = [&run, &reference](FsOp, const std::string&) {
    reference.creating.insert(run.fs().operation_count());
  };
  reference.status = run.run(sweep.args);
  reference.complete = snapshot(watched_files(board));
  reference.operations = run.fs().operation_count();
  reference.log = run.fs().log();
  return reference;
}

// In the forked copy: runs the program up to its nth file operation and
// ends there, before that operation reaches the disk.
int stopped_run(ProgramRun& run, const SweepCase& sweep, long n) {
  if (sweep.stop != Stop::kDead) install_interrupt_cleanup();
  if (sweep.stop == Stop::kInterruptedAfterCreate) {
    run.fs().after_create = [&run, n](FsOp, const std::string&) {
      if (run.fs().operation_count() == n) std::raise(SIGTERM);
    };
    return run.run(sweep.args);
  }
  run.fs().before_operation = [&run, &sweep, n](FsOp, const std::string&) {
    if (run.fs().operation_count() != n - 1) return;
    if (sweep.stop == Stop::kDead) std::_Exit(kStoppedDead);
    std::raise(SIGINT);
  };
  return run.run(sweep.args);
}

int expected_status(Stop stop) {
  switch (stop) {
    case Stop::kDead:
      return kStoppedDead;
    case Stop::kInterrupted:
      return kInterruptedStatus;
    case Stop::kInterruptedAfterCreate:
      break;
  }
  return kTerminatedStatus;
}

// Collects what is wrong at one stopping point.
class Findings {
 public:
  void add(const std::string& problem) { text_ += "\n  " + problem; }
  bool empty() const { return text_.empty(); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

void check_former_or_complete(const Reference& reference,
                              const std::vector<std::string>& paths,
                              Findings& findings) {
  for (const std::string& path : paths) {
    FileState now = file_state(path);
    if (now != reference.former.at(path) && now != reference.complete.at(path))
      findings.add(path + " is neither former nor complete: " + describe(now));
  }
}

// An interrupted run removes every incomplete file: a backup is gone, its
// former self, or a whole former listing.
void check_interrupt_left_no_part(const Board& board,
                                  const Reference& reference,
                                  Findings& findings) {
  for (const BackupOf& backup : board.backups) {
    FileState now = file_state(backup.backup);
    bool whole = !now || now == reference.former.at(backup.backup);
    for (const std::string& listing : backup.listings) {
      whole = whole || now == reference.former.at(listing);
    }
    if (!whole) {
      findings.add(backup.backup + " is an incomplete copy: " + describe(now));
    }
  }
  for (const std::string& temporary : temporaries_under()) {
    findings.add("the interrupted run left " + temporary);
  }
}

void check_next_run(const SweepCase& sweep, const Board& board,
                    const Reference& reference, ProgramRun& run,
                    Findings& findings) {
  const Snapshot found = snapshot(board.listings);
  int status = run.run(sweep.args);
  if (status != reference.status) {
    findings.add("the next run ended with " + std::to_string(status) +
                 ", row 15: " + run.row(15) + ", row 16: " + run.row(16));
  }
  for (const std::string& path : watched_files(board)) {
    bool is_backup = false;
    for (const BackupOf& backup : board.backups) {
      is_backup = is_backup || backup.backup == path;
    }
    if (!is_backup && file_state(path) != reference.complete.at(path)) {
      findings.add("after the next run " + path + " is not complete: " +
                   describe(file_state(path)));
    }
  }
  // The next run backs up what the stopped one left, as any run does.
  for (const BackupOf& backup : board.backups) {
    if (file_state(backup.backup) != found.at(backup.listings.back())) {
      findings.add("after the next run " + backup.backup + " is not " +
                   backup.listings.back() + " as it found it");
    }
  }
  for (const std::string& temporary : temporaries_under()) {
    findings.add("the next run left " + temporary);
  }
  if (!run.fs().marked_for_interrupt().empty()) {
    findings.add("the next run left a file marked for removal: " +
                 *run.fs().marked_for_interrupt().begin());
  }
}

std::string stop_at(const SweepCase& sweep, const Board& board,
                    const Reference& reference, long n) {
  ProgramRun run(sweep.entry);
  prepare_board(board, sweep, run);
  Findings findings;
  ChildEnd end = run_in_child([&] { return stopped_run(run, sweep, n); });
  if (!end.exited_with(expected_status(sweep.stop))) {
    findings.add("the stopped run ended with " + end.describe());
  }
  check_former_or_complete(reference, board.listings, findings);
  check_former_or_complete(reference, board.other_files, findings);
  if (sweep.stop != Stop::kDead) {
    check_interrupt_left_no_part(board, reference, findings);
  }
  check_next_run(sweep, board, reference, run, findings);
  return findings.text();
}

std::string operation_text(const FsLogEntry& entry) {
  std::string text = std::string(fs_op_name(entry.op)) + " " + entry.path;
  if (!entry.second_path.empty()) text += " " + entry.second_path;
  return text;
}

class KillSweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(KillSweepTest, EveryStoppingPointKeepsEveryLine) {
  const SweepCase& sweep = GetParam();
  const Board board = sweep.board();
  const Reference reference = reference_run(sweep, board);
  // The sweep proves something only if a full run rewrites and keeps every
  // file line of every listing.
  ASSERT_EQ(reference.status, 0);
  ASSERT_NE(reference.former, reference.complete);
  for (const std::string& listing : board.listings) {
    ASSERT_TRUE(reference.former.at(listing).has_value()) << listing;
    EXPECT_EQ(copied_lines(*reference.complete.at(listing)),
              copied_lines(*reference.former.at(listing)))
        << listing;
  }

  long kept = 0;
  long tried = 0;
  int shown = 0;
  for (long n = 1; n <= reference.operations; ++n) {
    if (sweep.stop == Stop::kInterruptedAfterCreate &&
        reference.creating.count(n) == 0) {
      continue;
    }
    ++tried;
    std::string problems = stop_at(sweep, board, reference, n);
    if (problems.empty()) {
      ++kept;
    } else if (shown++ < kFailuresShown) {
      ADD_FAILURE() << "stopped before operation " << n << " ("
                    << operation_text(reference.log[n - 1]) << "):"
                    << problems;
    }
  }
  std::cout << "[  sweep   ] " << sweep.name << ": " << tried
            << " stopping points tried, " << kept << " kept every line\n";
  EXPECT_GT(tried, 0);
  EXPECT_EQ(kept, tried);
}

const Args kAllAreas = {kListcapsConfig};
const Args kCdromMode = {kListcapsConfig, "R"};
const Args kDeleteBackups = {kListcapsConfig, "D"};
const Args kDisccaps = {kDisccapsConfig};

INSTANTIATE_TEST_SUITE_P(
    Programs, KillSweepTest,
    ::testing::Values(
        SweepCase{"ListcapsAllAreasHardLinks", run_listcaps, kAllAreas,
                  all_areas_board, true, Stop::kDead},
        SweepCase{"ListcapsAllAreasCopies", run_listcaps, kAllAreas,
                  all_areas_board, false, Stop::kDead},
        SweepCase{"ListcapsCdromModeHardLinks", run_listcaps, kCdromMode,
                  cdrom_mode_board, true, Stop::kDead},
        SweepCase{"ListcapsCdromModeCopies", run_listcaps, kCdromMode,
                  cdrom_mode_board, false, Stop::kDead},
        // Delete-backup mode links nothing: one order is both.
        SweepCase{"ListcapsDeleteBackups", run_listcaps, kDeleteBackups,
                  delete_backups_board, true, Stop::kDead},
        SweepCase{"DisccapsHardLinks", run_disccaps, kDisccaps,
                  disccaps_board, true, Stop::kDead},
        SweepCase{"DisccapsCopies", run_disccaps, kDisccaps, disccaps_board,
                  false, Stop::kDead},
        SweepCase{"InterruptedListcapsAllAreasHardLinks", run_listcaps,
                  kAllAreas, all_areas_board, true, Stop::kInterrupted},
        SweepCase{"InterruptedListcapsAllAreasCopies", run_listcaps,
                  kAllAreas, all_areas_board, false, Stop::kInterrupted},
        SweepCase{"InterruptedListcapsDeleteBackups", run_listcaps,
                  kDeleteBackups, delete_backups_board, true,
                  Stop::kInterrupted},
        SweepCase{"InterruptedDisccapsCopies", run_disccaps, kDisccaps,
                  disccaps_board, false, Stop::kInterrupted},
        SweepCase{"CreatedListcapsAllAreasHardLinks", run_listcaps, kAllAreas,
                  all_areas_board, true, Stop::kInterruptedAfterCreate},
        SweepCase{"CreatedListcapsAllAreasCopies", run_listcaps, kAllAreas,
                  all_areas_board, false, Stop::kInterruptedAfterCreate},
        SweepCase{"CreatedListcapsDeleteBackups", run_listcaps,
                  kDeleteBackups, delete_backups_board, true,
                  Stop::kInterruptedAfterCreate},
        SweepCase{"CreatedDisccapsCopies", run_disccaps, kDisccaps,
                  disccaps_board, false, Stop::kInterruptedAfterCreate}),
    [](const ::testing::TestParamInfo<SweepCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace caps
