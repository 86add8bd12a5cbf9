// The two races with the board that the rewrite's order guards against, run
// end to end through a program: another run that replaces the shared
// DISCCAPS backup while this one reads it, and an upload's line that the
// board appends to a listing while it is being rewritten.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disccaps/disccaps_entry.h"
#include "listcaps/listcaps_entry.h"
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

// The board appends an upload's line to a listing just before the rewrite
// checks that the listing is unchanged: the rewrite starts again, and the
// new listing holds that line too.
TEST_P(BoardRaceTest, LineAppendedDuringRewriteIsKept) {
  const std::string listing = "a3/qzfiles.bbs";
  std::string with_upload;
  std::string complete;
  std::vector<std::string> messages;
  {
    ProgramRun reference(run_listcaps);
    prepare(reference, make_listcaps_board);
    with_upload = read_file(listing) + kUploadLine;
    ASSERT_TRUE(write_file(listing, with_upload));
    ASSERT_EQ(reference.run({kListcapsConfig}), kExitDone);
    complete = read_file(listing);
    messages = reference.reported();
  }
  ProgramRun run(run_listcaps);
  prepare(run, make_listcaps_board);
  bool appended = false;
  run.fs().before_operation = [&](FsOp op, const std::string& path) {
    if (appended || op != FsOp::kIdentity || path != listing) return;
    appended = true;
    ASSERT_TRUE(append_file(listing, kUploadLine));
  };

  EXPECT_EQ(run.run({kListcapsConfig}), kExitDone);

  ASSERT_TRUE(appended);
  EXPECT_EQ(run.fs().count(FsOp::kCreateTemporary, listing), 2)
      << run.fs().log_text();
  EXPECT_EQ(read_file(listing), complete);
  EXPECT_EQ(read_file("a3/qzfiles.bak"), with_upload);
  EXPECT_EQ(copied_lines(complete), copied_lines(with_upload));
  // Only the skip of the CD-ROM area, as in a run without the upload.
  EXPECT_EQ(run.reported(), messages);
  EXPECT_TRUE(temporaries_under().empty());
}

INSTANTIATE_TEST_SUITE_P(BothOrders, BoardRaceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "HardLinks" : "Copies";
                         });

}  // namespace
}  // namespace caps
