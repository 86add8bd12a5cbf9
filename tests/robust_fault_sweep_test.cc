// Every file-system operation of a run, failed in turn, one per run, while
// the run goes on. After each run every listing must be its former self or
// exactly what a run without faults writes, its backup must still hold what
// the listing held, no temporary may be left behind, and the exit status
// must say what became of the run.
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disccaps/disccaps_entry.h"
#include "listcaps/area_description.h"
#include "listcaps/listcaps_entry.h"
#include "tests/support/program_run.h"

namespace caps {
namespace {

using Args = std::vector<std::string>;
// A file's bytes, or nothing when it is not there.
using FileState = std::optional<std::string>;
// Every file under the board, by its path from the board's directory.
using Snapshot = std::map<std::string, std::string>;

// The statuses are checked by one rule for both programs.
static_assert(kDisccapsAllRewritten == kExitDone &&
                  kDisccapsFatal == kExitFatal &&
                  kDisccapsAreaFailed == kExitAreaFailed,
              "both programs end with the same statuses");

// The row of the progress counter, shown when a run goes wrong.
constexpr int kCounterRow = 9;
constexpr const char* kTemporaryMark = ".rewrite-";
// How many failing runs a sweep describes in full.
constexpr int kFailuresShown = 8;

// A backup and the listings it backs up, in the walk's order (DISCCAPS has
// one backup for every area).
struct BackupOf {
  std::string backup;
  std::vector<std::string> listings;
};

// A sample board: the files a run starts from, and what a run may change.
struct Board {
  std::vector<std::pair<std::string, std::string>> files;
  // The configuration and the file of areas: a fault on the configuration
  // or on opening the file of areas is fatal, and nothing else is.
  std::string config;
  std::string area_list;
  // Each is its former self or its rewritten self after any run.
  std::vector<std::string> listings;
  std::vector<BackupOf> backups;
};

// A listing with the rows of an earlier header (a space, a box rule), file
// lines, a Ctrl-B group line and an empty line.
std::string listing_text(const std::string& stem, int files) {
  std::string text =
      " \xDB\xDB an earlier header \xDB\xDB\r\n\xCD\xCD\xCD\xCD\r\n\r\n";
  for (int n = 1; n <= files; ++n) {
    std::string number = std::to_string(n);
    text += stem + number + ".ZIP       " + number + "2,345 01-02-94  Part " +
            number + " of " + stem + "\r\n";
    if (n == 1) text += "\x02 group of " + stem + "\r\n";
  }
  return text;
}

std::string config_text(const std::string& area_list, int header_number) {
  return "Sweep Board\r\n" + area_list +
         "\r\nFirst free line\r\nSecond free line\r\ncdrom/\r\n" +
         std::to_string(header_number) + "\r\n";
}

// Four areas, the second a CD-ROM area with a listing of its own and one
// in the CD-ROM directory; areas 1 and 2 have a backup from an earlier run.
// Area 3 has bare LF line ends and a last line without a line end.
Board listcaps_board() {
  std::vector<DescribedArea> areas(4);
  areas[0].name = "Utilities";
  areas[0].listing_dir = "a1/";
  areas[1].name = "Disc One";
  areas[1].listing_dir = "d2/";
  areas[1].cdrom = 1;
  areas[2].name = "Games";
  areas[2].listing_dir = "a3/";
  areas[2].free_download = 1;
  areas[3].name = "Docs";
  areas[3].listing_dir = "a4/";
  areas[3].preview = 1;
  Board board;
  board.config = "board.cfg";
  board.area_list = "areas.dat";
  board.files = {
      {"board.cfg", config_text("areas.dat", 1)},
      {"areas.dat", encode_area_file(areas)},
      {"a1/qzfiles.bbs", listing_text("UTIL", 3)},
      {"a1/qzfiles.bak", listing_text("OLDUTIL", 1)},
      {"d2/qzfiles.bbs", listing_text("DISCDIR", 2)},
      {"cdrom/qzfiles.2", listing_text("DISC", 2)},
      {"cdrom/qzfile.2", listing_text("OLDDISC", 1)},
      {"a3/qzfiles.bbs",
       " an earlier header\nGAME1.ZIP       1,000 03-04-95  Game one\n"
       "\x02 group\nGAME2.ZIP         200 03-04-95  Game two"},
      {"a4/qzfiles.bbs", listing_text("DOC", 2)},
  };
  board.listings = {"a1/qzfiles.bbs", "d2/qzfiles.bbs", "cdrom/qzfiles.2",
                    "a3/qzfiles.bbs", "a4/qzfiles.bbs"};
  board.backups = {{"a1/qzfiles.bak", {"a1/qzfiles.bbs"}},
                   {"d2/qzfiles.bak", {"d2/qzfiles.bbs"}},
                   {"cdrom/qzfile.2", {"cdrom/qzfiles.2"}},
                   {"a3/qzfiles.bak", {"a3/qzfiles.bbs"}},
                   {"a4/qzfiles.bak", {"a4/qzfiles.bbs"}}};
  return board;
}

// Three areas on two discs, and the one backup of the current directory
// left by an earlier run.
// The same board as a DOS board names it: its directories in other letter
// case, with backslashes, so that every area's paths go through the
// directory listings of the case rule.
Board dos_listcaps_board() {
  Board board = listcaps_board();
  std::vector<DescribedArea> areas(4);
  const char* dirs[] = {"A1\\", "D2\\", "A3\\", "A4\\"};
  for (std::size_t i = 0; i < areas.size(); ++i) areas[i].listing_dir = dirs[i];
  areas[0].name = "Utilities";
  areas[1].name = "Disc One";
  areas[1].cdrom = 1;
  areas[2].name = "Games";
  areas[2].free_download = 1;
  areas[3].name = "Docs";
  areas[3].preview = 1;
  for (auto& file : board.files) {
    if (file.first == "areas.dat") file.second = encode_area_file(areas);
  }
  return board;
}

Board disccaps_board() {
  Board board;
  board.config = "disc.cfg";
  board.area_list = "cdareas.lst";
  board.files = {
      {"disc.cfg", config_text("cdareas.lst", 7)},
      {"cdareas.lst",
       "; the board's CD-ROM areas\r\n[Areas]\r\nDiskName Disc One\r\n"
       "TagChar !\r\n1 disc1/utils.bbs\r\n2  disc1/games.bbs\r\n"
       "DiskName Disc Two\r\n3 disc2/art.bbs\r\n"},
      {"disc1/utils.bbs", listing_text("UTIL", 2)},
      {"disc1/games.bbs", listing_text("GAME", 3)},
      {"disc2/art.bbs", listing_text("ART", 1)},
      {kDiscBackupPath, listing_text("OLDART", 1)},
  };
  board.listings = {"disc1/utils.bbs", "disc1/games.bbs", "disc2/art.bbs"};
  board.backups = {{kDiscBackupPath, board.listings}};
  return board;
}

void make_board(const Board& board) {
  for (const auto& [path, bytes] : board.files) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    ASSERT_TRUE(write_file(path, bytes)) << path;
  }
}

Snapshot snapshot_board() {
  Snapshot files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(".")) {
    if (entry.is_directory()) continue;
    std::string path = entry.path().lexically_relative(".").generic_string();
    files[path] = read_file(path);
  }
  return files;
}

FileState state_of(const Snapshot& files, const std::string& path) {
  auto found = files.find(path);
  if (found == files.end()) return std::nullopt;
  return found->second;
}

std::string describe(const FileState& state) {
  if (!state) return "absent";
  return std::to_string(state->size()) + " bytes";
}

struct SweepCase {
  const char* name;
  ProgramEntry entry;
  Args args;
  Board (*board)();
  bool hard_links;
};

void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.name; }

// One run over a fresh board, with at most one operation failed.
struct RunResult {
  Snapshot former;
  Snapshot after;
  int status = -1;
  long operations = 0;
  bool struck = false;
  std::optional<FsLogEntry> failed;
  std::string message_row;
  std::string screen_rows;
};

RunResult run_once(const SweepCase& sweep, const Board& board,
                   long failing_operation) {
  ProgramRun run(sweep.entry);
  RunResult result;
  make_board(board);
  result.former = snapshot_board();
  run.fs().refuse_hard_links(!sweep.hard_links);
  if (failing_operation > 0) run.fs().fail_operation_number(failing_operation);
  result.status = run.run(sweep.args);
  result.after = snapshot_board();
  result.operations = run.fs().operation_count();
  result.struck = run.fs().failure_struck();
  for (const FsLogEntry& entry : run.fs().log()) {
    if (entry.failed) result.failed = entry;
  }
  result.message_row = run.row(kMessageRow);
  for (int row : {kCounterRow, kMessageRow, kSecondMessageRow}) {
    result.screen_rows += "\n  row " + std::to_string(row) + ": " +
                          run.row(row);
  }
  return result;
}

// What a faulty run is measured against: the same board run without a
// fault, under the same fixed clock.
class Expectation {
 public:
  Expectation(const Board& board, const RunResult& reference)
      : board_(board), reference_(reference) {}

  // The problems with the listings' and backups' bytes; none when every
  // byte was kept.
  std::vector<std::string> byte_problems(const RunResult& run) const;
  // The problems with what else the run left and with its status.
  std::vector<std::string> other_problems(const RunResult& run) const;

 private:
  bool rewritten(const RunResult& run, const std::string& listing) const {
    return state_of(run.after, listing) ==
               state_of(reference_.after, listing) &&
           state_of(run.after, listing) != state_of(run.former, listing);
  }
  bool every_listing_rewritten(const RunResult& run) const;
  bool fault_is_fatal(const FsLogEntry& failed) const;
  bool reads_area_list(const FsLogEntry& failed) const {
    return failed.op == FsOp::kRead && failed.path == board_.area_list;
  }
  int allowed_status(const RunResult& run) const;
  void check_backup(const RunResult& run, const BackupOf& backup,
                    std::vector<std::string>& problems) const;

  const Board& board_;
  const RunResult& reference_;
};

bool Expectation::every_listing_rewritten(const RunResult& run) const {
  for (const std::string& listing : board_.listings) {
    if (state_of(run.after, listing) != state_of(reference_.after, listing))
      return false;
  }
  return true;
}

bool Expectation::fault_is_fatal(const FsLogEntry& failed) const {
  return failed.path == board_.config ||
         (failed.op == FsOp::kOpenForReading &&
          failed.path == board_.area_list);
}

// 1 only when the fault hit the configuration or the opening of the file
// of areas. A failed read of the file of areas leaves areas unseen, which
// a run must not pass for complete. Otherwise 0 exactly when every listing
// was rewritten.
int Expectation::allowed_status(const RunResult& run) const {
  if (fault_is_fatal(*run.failed)) return kExitFatal;
  if (reads_area_list(*run.failed)) return kExitAreaFailed;
  return every_listing_rewritten(run) ? kExitDone : kExitAreaFailed;
}

void Expectation::check_backup(const RunResult& run, const BackupOf& backup,
                               std::vector<std::string>& problems) const {
  FileState now = state_of(run.after, backup.backup);
  // When the last listing that this backup backs up was rewritten, no
  // later area replaced its backup.
  const std::string* last_rewritten = nullptr;
  for (const std::string& listing : backup.listings) {
    if (rewritten(run, listing)) last_rewritten = &listing;
  }
  if (last_rewritten != nullptr && *last_rewritten == backup.listings.back()) {
    if (now != state_of(run.former, *last_rewritten))
      problems.push_back(backup.backup + " is " + describe(now) +
                         ", not the former " + *last_rewritten);
    return;
  }
  // A rewrite that failed may have deleted the earlier backup, or made the
  // new one before it failed; nothing else may stand there.
  if (!now || now == state_of(run.former, backup.backup)) return;
  for (const std::string& listing : backup.listings) {
    if (now == state_of(run.former, listing)) return;
  }
  problems.push_back(backup.backup + " holds " + describe(now) +
                     " that are neither its former bytes nor a listing's");
}

std::vector<std::string> Expectation::byte_problems(
    const RunResult& run) const {
  std::vector<std::string> problems;
  for (const std::string& listing : board_.listings) {
    FileState now = state_of(run.after, listing);
    if (now != state_of(run.former, listing) &&
        now != state_of(reference_.after, listing)) {
      problems.push_back(listing + " is " + describe(now) +
                         ": neither its former nor its rewritten bytes");
    }
  }
  for (const BackupOf& backup : board_.backups)
    check_backup(run, backup, problems);
  return problems;
}

std::vector<std::string> Expectation::other_problems(
    const RunResult& run) const {
  std::vector<std::string> problems;
  if (!run.struck || !run.failed) {
    problems.push_back("the armed failure never struck");
    return problems;
  }
  std::vector<std::string> watched = board_.listings;
  for (const BackupOf& backup : board_.backups)
    watched.push_back(backup.backup);
  for (const auto& [path, bytes] : run.after) {
    if (path.find(kTemporaryMark) != std::string::npos) {
      problems.push_back("temporary left behind: " + path);
      continue;
    }
    bool is_watched = false;
    for (const std::string& name : watched) is_watched |= name == path;
    if (!is_watched && state_of(run.former, path) != bytes)
      problems.push_back("file changed or added: " + path);
  }
  int allowed = allowed_status(run);
  if (run.status != allowed) {
    problems.push_back("exit status " + std::to_string(run.status) +
                       ", allowed " + std::to_string(allowed));
  }
  if (reads_area_list(*run.failed) &&
      run.message_row != "Error Reading " + board_.area_list)
    problems.push_back("the failed read of " + board_.area_list +
                       " is not reported on row 15");
  if (run.status == kExitFatal && run.after != run.former)
    problems.push_back("a fatal run changed the board");
  return problems;
}

std::string describe_fault(long number, const RunResult& run) {
  std::string text = "operation " + std::to_string(number);
  if (run.failed) {
    text += std::string(" (") + fs_op_name(run.failed->op) + " " +
            run.failed->path;
    if (!run.failed->second_path.empty()) text += " " + run.failed->second_path;
    text += ")";
  }
  return text;
}

class FaultSweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweepTest, EveryFailedOperationKeepsEveryByte) {
  const SweepCase& sweep = GetParam();
  const Board board = sweep.board();

  const RunResult reference = run_once(sweep, board, 0);
  ASSERT_EQ(reference.status, kExitDone) << reference.screen_rows;
  ASSERT_FALSE(reference.struck);
  bool any_rewritten = false;
  for (const std::string& listing : board.listings) {
    any_rewritten |= state_of(reference.after, listing) !=
                     state_of(reference.former, listing);
  }
  ASSERT_TRUE(any_rewritten);
  const Expectation expectation(board, reference);
  ASSERT_TRUE(expectation.byte_problems(reference).empty());

  long injected = 0;
  long kept_every_byte = 0;
  long clean = 0;
  int shown = 0;
  for (long n = 1; n <= reference.operations; ++n) {
    RunResult run = run_once(sweep, board, n);
    if (run.struck) ++injected;
    std::vector<std::string> problems = expectation.byte_problems(run);
    if (problems.empty()) ++kept_every_byte;
    std::vector<std::string> others = expectation.other_problems(run);
    problems.insert(problems.end(), others.begin(), others.end());
    if (problems.empty()) {
      ++clean;
      continue;
    }
    if (shown++ >= kFailuresShown) continue;
    std::string text;
    for (const std::string& problem : problems) text += "\n  " + problem;
    ADD_FAILURE() << sweep.name << ", " << describe_fault(n, run)
                  << ", exit status " << run.status << ":" << text
                  << run.screen_rows;
  }
  std::cout << "[ sweep    ] " << sweep.name << ": " << reference.operations
            << " operations, " << injected << " faults injected, "
            << kept_every_byte << " runs kept every byte, " << clean
            << " runs entirely as allowed\n";
  EXPECT_EQ(injected, reference.operations);
  EXPECT_EQ(kept_every_byte, injected);
  EXPECT_EQ(clean, injected);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FaultSweepTest,
    ::testing::Values(
        SweepCase{"listcaps all areas, hard links", run_listcaps,
                  {"board.cfg"}, listcaps_board, true},
        SweepCase{"listcaps all areas, copies", run_listcaps, {"board.cfg"},
                  listcaps_board, false},
        SweepCase{"listcaps CD-ROM mode, hard links", run_listcaps,
                  {"board.cfg", "R"}, listcaps_board, true},
        SweepCase{"listcaps CD-ROM mode, copies", run_listcaps,
                  {"board.cfg", "R"}, listcaps_board, false},
        SweepCase{"listcaps with DOS paths, hard links", run_listcaps,
                  {"board.cfg", "R"}, dos_listcaps_board, true},
        SweepCase{"disccaps, hard links", run_disccaps, {"disc.cfg"},
                  disccaps_board, true},
        SweepCase{"disccaps, copies", run_disccaps, {"disc.cfg"},
                  disccaps_board, false}),
    [](const ::testing::TestParamInfo<SweepCase>& info) {
      std::string name;
      for (const char* c = info.param.name; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

}  // namespace
}  // namespace caps
