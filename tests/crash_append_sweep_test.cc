// The board at work during a rewrite: before each file operation of a
// listing's rewrite in turn (before and after each check, between the check
// and the swap or rename, right after it, during the carry) the board
// appends a line to the listing, replaces it by another file, or rewrites
// it shorter in place. Whichever it did and whenever, the listing ends up
// with exactly the lines the board meant it to have, each once and whole;
// a listing the board only appended to still gets its header; and nothing
// is left behind.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disccaps/disccaps_entry.h"
#include "listcaps/listcaps_entry.h"
#include "tests/support/board_writers.h"
#include "tests/support/crash_board.h"
#include "tests/support/program_run.h"

namespace caps {
namespace {

using Args = std::vector<std::string>;
using Lines = std::vector<std::string>;

const std::string kUploadLine =
    "UPLOAD.ZIP      4321 06-06-95  Uploaded during the rewrite\r\n";
const std::string kReplacedLine =
    "EDITED.ZIP       321 07-07-95  Saved by the sysop's editor\r\n";
// How many failing steps a sweep describes in full.
constexpr int kFailuresShown = 5;

enum class Change { kAppend, kReplace, kShorten };

const char* change_name(Change change) {
  switch (change) {
    case Change::kAppend:
      return "append";
    case Change::kReplace:
      return "replace";
    case Change::kShorten:
      break;
  }
  return "shorten";
}

struct SweepCase {
  const char* name;
  ProgramEntry entry;
  Args args;
  void (*make_board)();
  // The listing the board changes, and the operations of its rewrite.
  std::string listing;
  std::string backup;
  bool hard_links;
  bool exchange;
  // The system's leases, or none (the carry after the swap).
  bool leases = true;
};

void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.name; }

// True for an operation of the watched listing's rewrite: on the listing,
// its backup, or a temporary beside it.
bool of_the_rewrite(const SweepCase& sweep, const FsLogEntry& entry) {
  const std::string directory =
      sweep.listing.substr(0, sweep.listing.rfind('/') + 1);
  const std::string temporary_start =
      directory + "." + sweep.listing.substr(directory.size()) + ".rewrite-";
  for (const std::string* path : {&entry.path, &entry.second_path}) {
    if (*path == sweep.listing || *path == sweep.backup ||
        path->rfind(temporary_start, 0) == 0) {
      return true;
    }
  }
  return false;
}

std::string text_of(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) {
    std::string with_crlf = line;
    if (!with_crlf.empty() && with_crlf.back() == '\n') {
      with_crlf.insert(with_crlf.size() - 1, "\r");
    }
    text += with_crlf;
  }
  return text;
}

// What the board does, through the listing's name, as its own programs
// would, to a listing whose lines under its header are `lines`; returns the
// lines it means the listing to hold from then on. Where the run holds a
// lease on the listing, the board's writer waits for it (and reading the
// listing would too, so the lines are the ones the board began with).
Lines change_listing(Change change, const std::string& listing, Lines lines,
                     BoardWriters& board) {
  switch (change) {
    case Change::kAppend:
      board.append(listing, kUploadLine);
      lines.push_back(copied_lines(kUploadLine)[0]);
      break;
    case Change::kReplace: {
      // A new file under the name, as an editor that saves by renaming.
      lines.push_back(copied_lines(kReplacedLine)[0]);
      const std::string saved = listing + ".saved";
      EXPECT_TRUE(write_file(saved, text_of(lines)));
      EXPECT_EQ(std::rename(saved.c_str(), listing.c_str()), 0);
      break;
    }
    case Change::kShorten:
      // In place, as an editor writes a file that has a second link.
      lines.pop_back();
      board.write(listing, text_of(lines));
      break;
  }
  return lines;
}

bool has_kept_file(const std::string& directory) {
  for (const std::string& name : list_directory(directory)) {
    if (name.find(".kept-") != std::string::npos) return true;
  }
  return false;
}

class AppendSweepTest : public ::testing::TestWithParam<SweepCase> {
 protected:
  void prepare(ProgramRun& run) {
    GetParam().make_board();
    run.fs().refuse_hard_links(!GetParam().hard_links);
    run.fs().refuse_exchange(!GetParam().exchange);
    run.fs().refuse_leases(!GetParam().leases);
  }

  // What is wrong after the board changed the listing before operation n.
  std::string changed_at(long n, Change change, int reference_status,
                         const std::string& header) {
    const SweepCase& sweep = GetParam();
    ProgramRun run(sweep.entry);
    prepare(run);
    const Lines board_lines = copied_lines(read_file(sweep.listing));
    Lines meant;
    bool changed = false;
    BoardWriters board;
    run.fs().before_operation = [&](FsOp, const std::string&) {
      if (changed || run.fs().operation_count() != n - 1) return;
      changed = true;
      meant = change_listing(change, sweep.listing, board_lines, board);
    };
    int status = run.run(sweep.args);
    board.wait_for_all();
    std::string problems;
    if (!changed) return "\n  the change never came";
    if (status != reference_status) {
      problems += "\n  status " + std::to_string(status) + ", row 15: " +
                  run.row(15);
    }
    const std::string now = read_file(sweep.listing);
    if (copied_lines(now) != meant) {
      problems += "\n  the listing holds " + describe(now) + ", not the " +
                  std::to_string(meant.size()) + " lines meant";
    }
    // Appends alone never keep a listing from its header.
    if (change == Change::kAppend && now.compare(0, header.size(), header) != 0) {
      problems += "\n  the listing has no header";
    }
    if (!temporaries_under().empty()) {
      problems += "\n  left " + temporaries_under()[0];
    }
    const std::string directory =
        sweep.listing.substr(0, sweep.listing.rfind('/') + 1);
    if (has_kept_file(directory)) problems += "\n  kept a former file";
    return problems;
  }
};

TEST_P(AppendSweepTest, EveryChangeAtEveryStepKeepsTheBoardsLines) {
  const SweepCase& sweep = GetParam();
  ProgramRun reference(sweep.entry);
  prepare(reference);
  const int reference_status = reference.run(sweep.args);
  ASSERT_EQ(reference_status, 0);
  const std::string rewritten = read_file(sweep.listing);
  // The header's first row, which shows no totals: the totals count the
  // lines there when the passes read the listing.
  const std::string header = rewritten.substr(0, rewritten.find('\n') + 1);
  ASSERT_TRUE(copied_lines(header).empty());
  std::vector<long> steps;
  for (std::size_t i = 0; i < reference.fs().log().size(); ++i) {
    if (of_the_rewrite(sweep, reference.fs().log()[i])) {
      steps.push_back(static_cast<long>(i) + 1);
    }
  }
  long swap = 0;
  for (long n : steps) {
    if (swap == 0 && reference.fs().log()[n - 1].op == FsOp::kExchange) swap = n;
  }
  ASSERT_NE(swap, 0);
  // The last look at the listing's name before the swap, and the read
  // lease taken on it.
  long last_check = swap;
  long leased = swap;
  for (long n : steps) {
    const FsLogEntry& entry = reference.fs().log()[n - 1];
    if (n < swap && entry.op == FsOp::kIdentity && entry.path == sweep.listing)
      last_check = n;
    if (entry.op == FsOp::kLease && entry.path == sweep.listing)
      leased = std::min(leased, n);
  }
  // And right after the rewrite's last operation.
  ASSERT_FALSE(steps.empty());
  steps.push_back(steps.back() + 1);

  int shown = 0;
  long kept = 0;
  long limits = 0;
  for (Change change : {Change::kAppend, Change::kReplace, Change::kShorten}) {
    for (long n : steps) {
      // Where no names can be swapped, a file put in the listing's place
      // after the last look at the name, or one rewritten in place after
      // the last look at its bytes, before the rename: the documented limit
      // (the swap, refused, comes right before the rename). Under the
      // leases the look at the name comes before the write lease is asked
      // for, and an editor's open that the read lease holds back writes
      // over the former file once the rename has taken its name: that file
      // is kept and the area fails.
      const long limit_from =
          sweep.leases ? (change == Change::kShorten ? leased : last_check)
                       : swap - (change == Change::kShorten ? 1 : 0);
      if (!sweep.exchange && change != Change::kAppend && n >= limit_from &&
          n <= swap + 1) {
        ++limits;
        continue;
      }
      std::string problems =
          changed_at(n, change, reference_status, header);
      if (problems.empty()) {
        ++kept;
      } else if (shown++ < kFailuresShown) {
        ADD_FAILURE() << change_name(change) << " before operation " << n
                      << " ("
                      << fs_op_name(reference.fs().log()[n - 1].op) << " "
                      << reference.fs().log()[n - 1].path << "):" << problems;
      }
    }
  }
  const long tried = static_cast<long>(steps.size()) * 3 - limits;
  std::cout << "[  sweep   ] " << sweep.name << ": " << tried
            << " changes tried, " << kept << " kept the board's lines\n";
  EXPECT_EQ(kept, tried);
}

const Args kAllAreas = {kListcapsConfig};
const Args kDisccaps = {kDisccapsConfig};

// A carry that fails (a full disk). Under the leases it comes before the
// swap: the listing is left as the board made it and nothing is kept.
// Without them it comes after the swap: where the names were swapped and
// the new listing took nothing else, they are swapped back and the listing
// is the former file with its new line; otherwise the former file is kept
// beside the listing under a name no run removes, where it has a name left.
struct FailedCarryCase {
  const char* name;
  bool hard_links;
  bool exchange;
  // What the run's log line ends with, and whether a file is kept.
  const char* reason;
  bool kept;
  // The carry's write runs out of memory instead of failing.
  bool out_of_memory = false;
  // The system's leases: the board appends before the run takes the first.
  bool leases = false;
};

class FailedCarryTest : public ::testing::TestWithParam<FailedCarryCase> {};

TEST_P(FailedCarryTest, LosesNoLineAndSaysWhereItIs) {
  const FailedCarryCase& failure = GetParam();
  const std::string listing = "a1/qzfiles.bbs";
  ProgramRun run(run_listcaps);
  make_listcaps_board();
  run.fs().refuse_hard_links(!failure.hard_links);
  run.fs().refuse_exchange(!failure.exchange);
  run.fs().refuse_leases(!failure.leases);
  const std::string former = read_file(listing);
  bool appended = false;
  bool memory_gone = false;
  const FsOp before = failure.leases ? FsOp::kLease : FsOp::kExchange;
  run.fs().before_operation = [&](FsOp op, const std::string& path) {
    if (memory_gone && op == FsOp::kWrite) {
      memory_gone = false;
      throw std::bad_alloc();
    }
    if (appended || op != before || path.rfind("a1/", 0) != 0) return;
    appended = true;
    ASSERT_TRUE(append_file(listing, kUploadLine));
    // The first write from now on is the carry's.
    if (failure.out_of_memory) {
      memory_gone = true;
    } else {
      run.fs().fail(FsOp::kWrite);
    }
  };

  EXPECT_EQ(run.run({kListcapsConfig}), kExitAreaFailed);

  ASSERT_TRUE(appended);
  if (!failure.out_of_memory) {
    ASSERT_TRUE(run.fs().failure_struck());
  }
  EXPECT_EQ(run.row(15).rfind("Error Writing", 0), 0u) << run.row(15);
  std::string logged;
  for (const std::string& message : run.reported()) {
    if (message.rfind("Error Writing a1/qzfiles.bbs: ", 0) == 0) logged = message;
  }
  EXPECT_NE(logged.find(failure.reason), std::string::npos) << logged;
  std::string kept_name;
  for (const std::string& name : list_directory("a1")) {
    if (name.rfind(".qzfiles.bbs.kept-", 0) == 0) kept_name = name;
  }
  EXPECT_EQ(!kept_name.empty(), failure.kept);
  if (failure.kept) {
    EXPECT_EQ(read_file("a1/" + kept_name), former + kUploadLine);
    EXPECT_NE(logged.find("a1/" + kept_name), std::string::npos) << logged;
  }
  const std::string now = read_file(listing);
  if (failure.exchange || failure.leases) {
    EXPECT_EQ(now, former + kUploadLine);
  } else {
    EXPECT_EQ(copied_lines(now), copied_lines(former));
  }
  EXPECT_TRUE(temporaries_under().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, FailedCarryTest,
    ::testing::Values(
        FailedCarryCase{"SwappedBack", true, true,
                        "the lines the board added meanwhile could not be "
                        "carried",
                        false},
        FailedCarryCase{"KeptBesideTheListing", true, false,
                        "; the former listing is kept as ", true},
        FailedCarryCase{"NoNameLeftToKeepItUnder", false, false,
                        "; no name was left to keep the former listing under",
                        false},
        FailedCarryCase{"OutOfMemorySwappedBack", true, true,
                        "memory ran out while the lines the board added "
                        "meanwhile were carried",
                        false, true},
        FailedCarryCase{"OutOfMemoryKeptBesideTheListing", true, false,
                        "; the former listing is kept as ", true, true},
        FailedCarryCase{"LeftAsItWasUnderTheLeases", true, true,
                        "the lines the board added meanwhile could not be "
                        "carried",
                        false, false, true},
        FailedCarryCase{"OutOfMemoryLeftAsItWasUnderTheLeases", false, true,
                        "memory ran out while the lines the board added "
                        "meanwhile were carried",
                        false, true, true}),
    [](const ::testing::TestParamInfo<FailedCarryCase>& info) {
      return std::string(info.param.name);
    });

INSTANTIATE_TEST_SUITE_P(
    Programs, AppendSweepTest,
    ::testing::Values(
        SweepCase{"ListcapsHardLinks", run_listcaps, kAllAreas,
                  make_listcaps_board, "a1/qzfiles.bbs", "a1/qzfiles.bak",
                  true, true},
        SweepCase{"ListcapsCopies", run_listcaps, kAllAreas,
                  make_listcaps_board, "a1/qzfiles.bbs", "a1/qzfiles.bak",
                  false, true},
        SweepCase{"ListcapsHardLinksRenamed", run_listcaps, kAllAreas,
                  make_listcaps_board, "a1/qzfiles.bbs", "a1/qzfiles.bak",
                  true, false},
        SweepCase{"ListcapsCopiesRenamed", run_listcaps, kAllAreas,
                  make_listcaps_board, "a1/qzfiles.bbs", "a1/qzfiles.bak",
                  false, false},
        SweepCase{"DisccapsHardLinks", run_disccaps, kDisccaps,
                  make_disccaps_board, "disc1/utils.bbs", kDisccapsBackup,
                  true, true},
        SweepCase{"DisccapsCopies", run_disccaps, kDisccaps,
                  make_disccaps_board, "disc1/utils.bbs", kDisccapsBackup,
                  false, true},
        SweepCase{"ListcapsHardLinksNoLeases", run_listcaps, kAllAreas,
                  make_listcaps_board, "a1/qzfiles.bbs", "a1/qzfiles.bak",
                  true, true, false},
        SweepCase{"ListcapsCopiesNoLeases", run_listcaps, kAllAreas,
                  make_listcaps_board, "a1/qzfiles.bbs", "a1/qzfiles.bak",
                  false, true, false},
        SweepCase{"ListcapsCopiesRenamedNoLeases", run_listcaps, kAllAreas,
                  make_listcaps_board, "a1/qzfiles.bbs", "a1/qzfiles.bak",
                  false, false, false},
        SweepCase{"DisccapsHardLinksNoLeases", run_disccaps, kDisccaps,
                  make_disccaps_board, "disc1/utils.bbs", kDisccapsBackup,
                  true, true, false}),
    [](const ::testing::TestParamInfo<SweepCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace caps
