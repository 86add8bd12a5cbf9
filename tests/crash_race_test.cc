// The two races with the board that the rewrite's order guards against, run
// end to end through a program: another run that replaces the shared
// DISCCAPS backup while this one reads it, and an upload's line that the
// board appends to a listing while it is being rewritten.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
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

const std::string kOtherRunsBackup =
    "INTRUDER.ZIP     999 05-05-95  Another run's listing\r\n";
const std::string kUploadLine =
    "UPLOAD.ZIP      4321 06-06-95  Uploaded during the rewrite\r\n";

class BoardRaceTest : public ::testing::TestWithParam<bool> {
 protected:
  bool hard_links() const { return GetParam(); }
  void prepare(ProgramRun& run, void (*make_board)()) {
    make_board();
    run.fs().refuse_hard_links(!hard_links());
  }
};

// Two DISCCAPS runs in one directory share qzfiles.bak. The other run
// replaces it after this one made it (step 3) and before this one opens it
// (step 5): this one must not put the other's lines under its header.
TEST_P(BoardRaceTest, SharedBackupReplacedBySecondRunIsRefused) {
  std::string utils_listing;
  std::vector<std::string> complete;
  {
    ProgramRun reference(run_disccaps);
    prepare(reference, make_disccaps_board);
    utils_listing = read_file("disc1/utils.bbs");
    ASSERT_EQ(reference.run({kDisccapsConfig}), kDisccapsAllRewritten);
    for (const std::string& listing : disccaps_listings()) {
      complete.push_back(read_file(listing));
    }
  }
  ProgramRun run(run_disccaps);
  prepare(run, make_disccaps_board);
  bool replaced = false;
  run.fs().before_operation = [&](FsOp op, const std::string& path) {
    if (replaced || op != FsOp::kOpenForReading || path != kDisccapsBackup)
      return;
    replaced = true;
    ASSERT_TRUE(run.fs().remove(kDisccapsBackup));
    ASSERT_TRUE(write_file(kDisccapsBackup, kOtherRunsBackup));
  };

  EXPECT_EQ(run.run({kDisccapsConfig}), kDisccapsAreaFailed);

  ASSERT_TRUE(replaced);
  EXPECT_EQ(run.reported(),
            std::vector<std::string>{"Error Opening qzfiles.bak for input!"});
  EXPECT_EQ(read_file("disc1/utils.bbs"), utils_listing);
  // The other areas went on as usual.
  EXPECT_EQ(read_file("disc1/games.bbs"), complete[1]);
  EXPECT_EQ(read_file("disc2/art.bbs"), complete[2]);
  EXPECT_TRUE(temporaries_under().empty());
}

// The board appends an upload's line to a listing between the rewrite's
// last check of it and the swap that puts the new listing in place (where
// the run holds the listing's lease, the board's open waits for it, bound
// to the former file, and the run drains that file once the writer is
// done): the line is at the end of the new listing, once, after the lines
// copied under the header (it counts from the next run), and nothing
// starts again.
TEST_P(BoardRaceTest, LineAppendedDuringRewriteIsKept) {
  const std::string listing = "a3/qzfiles.bbs";
  std::string former;
  std::string complete;
  std::vector<std::string> messages;
  {
    ProgramRun reference(run_listcaps);
    prepare(reference, make_listcaps_board);
    former = read_file(listing);
    ASSERT_EQ(reference.run({kListcapsConfig}), kExitDone);
    complete = read_file(listing);
    messages = reference.reported();
  }
  ProgramRun run(run_listcaps);
  prepare(run, make_listcaps_board);
  bool appended = false;
  BoardWriters board;
  run.fs().before_operation = [&](FsOp op, const std::string& path) {
    if (appended || op != FsOp::kExchange || path.find("a3/") != 0) return;
    appended = true;
    board.append(listing, kUploadLine);
  };

  EXPECT_EQ(run.run({kListcapsConfig}), kExitDone);
  board.wait_for_all();

  ASSERT_TRUE(appended);
  EXPECT_EQ(run.fs().count(FsOp::kCreateTemporary, listing), 1)
      << run.fs().log_text();
  EXPECT_EQ(read_file(listing), complete + kUploadLine);
  // A linked backup is the former file itself, which took the line unless
  // the board's open, held back by the lease, found the new listing by the
  // name; a copy was made before it came.
  const std::string backup = read_file("a3/qzfiles.bak");
  if (hard_links() && (board.wait_for_all() == 0 || backup != former)) {
    EXPECT_EQ(backup, former + kUploadLine);
  } else {
    EXPECT_EQ(backup, former);
  }
  // Only the skip of the CD-ROM area, as in a run without the upload.
  EXPECT_EQ(run.reported(), messages);
  EXPECT_TRUE(temporaries_under().empty());
}

// Another run holds the listing while this one starts on it, and puts its
// own new listing in place before it lets go: this run waits, then starts
// on that listing, and that start uses up no try.
TEST_P(BoardRaceTest, SecondRunWaitsAndStartsOnTheFirstRunsListing) {
  const std::string listing = "a1/qzfiles.bbs";
  const std::string others = "OTHER.ZIP        999 05-05-95  The first run's\r\n";
  ProgramRun run(run_listcaps);
  prepare(run, make_listcaps_board);
  std::promise<void> locked;
  std::thread first_run([&] {
    int fd = ::open(listing.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(write_file("a1/first-run", others));
    ASSERT_EQ(std::rename("a1/first-run", listing.c_str()), 0);
    ::close(fd);
  });
  locked.get_future().wait();

  EXPECT_EQ(run.run({kListcapsConfig}), kExitDone);
  first_run.join();

  // One try: each looks for stale temporaries once, before it takes its
  // own (made fresh, or the old backup's file).
  EXPECT_EQ(run.fs().count(FsOp::kRemoveStale, listing), 1)
      << run.fs().log_text();
  EXPECT_EQ(copied_lines(read_file(listing)), copied_lines(others));
  EXPECT_EQ(read_file("a1/qzfiles.bak"), others);
  EXPECT_TRUE(temporaries_under().empty());
}

// A writer of the board has the listing open when the run swaps the new
// one in, and writes a last line before it closes: the run waits for it
// (at most 2 s) and carries that line too.
TEST_P(BoardRaceTest, LineOfAWriterThatClosesLateIsCarried) {
  const std::string listing = "a3/qzfiles.bbs";
  std::string complete;
  {
    ProgramRun reference(run_listcaps);
    prepare(reference, make_listcaps_board);
    ASSERT_EQ(reference.run({kListcapsConfig}), kExitDone);
    complete = read_file(listing);
  }
  ProgramRun run(run_listcaps);
  prepare(run, make_listcaps_board);
  int writer = ::open(listing.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  std::thread board([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::write(writer, kUploadLine.data(), kUploadLine.size()),
              static_cast<ssize_t>(kUploadLine.size()));
    ::close(writer);
  });

  EXPECT_EQ(run.run({kListcapsConfig}), kExitDone);
  board.join();

  for (const std::string& note : run.screen().notes()) {
    if (note.find("cannot tell") != std::string::npos) {
      GTEST_SKIP() << "no read leases here: " << note;
    }
  }
  EXPECT_EQ(read_file(listing), complete + kUploadLine);
  EXPECT_TRUE(temporaries_under().empty());
}

// A run that holds the listing through the whole wait: this run leaves it
// alone, and says why.
TEST_P(BoardRaceTest, ListingHeldByAnotherRunIsLeftAlone) {
  const std::string listing = "a1/qzfiles.bbs";
  ProgramRun run(run_listcaps);
  prepare(run, make_listcaps_board);
  const std::string former = read_file(listing);
  const std::string former_backup = read_file("a1/qzfiles.bak");
  run.fs().time_out_locks(true);

  EXPECT_EQ(run.run({kListcapsConfig}), kExitAreaFailed);

  EXPECT_EQ(read_file(listing), former);
  EXPECT_EQ(read_file("a1/qzfiles.bak"), former_backup);
  ASSERT_FALSE(run.reported().empty());
  EXPECT_EQ(run.reported()[0],
            "Error Writing a1/qzfiles.bbs: another run holds it");
  EXPECT_TRUE(temporaries_under().empty());
}

INSTANTIATE_TEST_SUITE_P(BothOrders, BoardRaceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "HardLinks" : "Copies";
                         });

}  // namespace
}  // namespace caps
