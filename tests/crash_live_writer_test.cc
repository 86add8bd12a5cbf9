// The built listcaps at work on a board whose programs write to a listing
// all the while, in processes of their own: a writer that keeps the
// listing open through the writer wait fails the area and leaves the
// listing as it is; writers that open, append and close again, in each of
// the ways board programs append, lose no line and get none garbled, and
// every run still rewrites.
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listcaps/listcaps_entry.h"
#include "tests/support/child_process.h"
#include "tests/support/crash_board.h"
#include "tests/support/live_writer.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

constexpr const char* kListcapsBinary = CAPS_BINARY_DIR "/listcaps/listcaps";
constexpr const char* kListing = "a1/qzfiles.bbs";
// Runs follow one another while the board writes, for at least as many
// and as long.
constexpr int kRunsWhileWriting = 3;
constexpr auto kWritingTime = std::chrono::milliseconds(1500);

struct BuiltRun {
  ChildEnd end;
  std::string err;
};

BuiltRun run_built_listcaps(const std::vector<std::string>& args) {
  ChildProgram program;
  BuiltRun run;
  if (!program.start(kListcapsBinary, args, ".", "screen.out", "messages.err")) {
    return run;
  }
  run.end = program.wait();
  run.err = read_file("messages.err");
  return run;
}

bool has_kept_file(const std::string& directory) {
  for (const std::string& name : list_directory(directory)) {
    if (name.find(".kept-") != std::string::npos) return true;
  }
  return false;
}

class LiveWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(file_exists(kListcapsBinary))
        << kListcapsBinary << " is missing: build the listcaps target first";
    if (!leases_granted_here()) {
      GTEST_SKIP() << "this system grants no leases here, so the run keeps "
                      "its way without them";
    }
    make_listcaps_board();
  }

  TempDir dir_;
};

// Whatever that writer writes after the swap would be lost: the area fails
// with its reason on standard error, quiet or not, and the listing is the
// board's, byte for byte.
TEST_F(LiveWriterTest, AWriterThatKeepsTheListingOpenFailsTheArea) {
  const std::string former = read_file(kListing);
  LiveWriter writer;
  ASSERT_TRUE(writer.start(kListing, WriterKind::kKeepOpen, 1000));
  BuiltRun run = run_built_listcaps({"-q", "--wait-for-writers", "1", kListcapsConfig});
  writer.stop();

  EXPECT_TRUE(run.end.exited_with(kExitAreaFailed)) << run.end.describe();
  EXPECT_NE(run.err.find("Error Writing a1/qzfiles.bbs: the board keeps it "
                         "open for writing"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(read_file(kListing), former);
  EXPECT_FALSE(has_kept_file("a1"));
  EXPECT_EQ(temporaries_under(), std::vector<std::string>{});
  // The other areas were rewritten as usual.
  EXPECT_NE(read_file("a3/qzfiles.bbs"), "");
  EXPECT_EQ(read_file("a3/qzfiles.bbs").substr(0, 1), "\xC9");
}

struct WritingCase {
  const char* name;
  WriterKind kind;
  long interval_us;
};

class BoardWritingTest : public LiveWriterTest,
                         public ::testing::WithParamInterface<WritingCase> {};

TEST_P(BoardWritingTest, EveryLineIsWholeAndOnceAndEveryRunRewrites) {
  const WritingCase& writing = GetParam();
  const std::vector<std::string> board_lines = copied_lines(read_file(kListing));
  LiveWriter writer;
  ASSERT_TRUE(writer.start(kListing, writing.kind, writing.interval_us));
  const auto until = std::chrono::steady_clock::now() + kWritingTime;
  int runs = 0;
  for (; runs < kRunsWhileWriting || std::chrono::steady_clock::now() < until;
       ++runs) {
    BuiltRun run = run_built_listcaps({"-q", kListcapsConfig});
    EXPECT_TRUE(run.end.exited_with(0))
        << "run " << runs << ": " << run.end.describe() << "\n" << run.err;
    EXPECT_EQ(run.err, "") << "run " << runs;
    if (!run.end.exited_with(0)) break;
  }
  const long written = writer.stop();
  ASSERT_GT(written, 0);
  std::cout << "[  writer  ] " << writing.name << ": " << runs << " runs, "
            << written << " lines written\n";

  const std::string listing = read_file(kListing);
  EXPECT_EQ(listing.substr(0, 1), "\xC9");
  WriterLinesFound found = find_writer_lines(listing, written);
  EXPECT_TRUE(found.all_once())
      << written << " lines written: " << found.missing << " missing, "
      << found.repeated << " repeated, " << found.garbled << " garbled";
  // The board's own lines stay first, in their order.
  std::vector<std::string> lines = copied_lines(listing);
  ASSERT_GE(lines.size(), board_lines.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(),
                                     lines.begin() + static_cast<long>(
                                                         board_lines.size())),
            board_lines);
  EXPECT_FALSE(has_kept_file("a1"));
  EXPECT_EQ(temporaries_under(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Writers, BoardWritingTest,
    ::testing::Values(WritingCase{"AppendEvery2ms", WriterKind::kAppend, 2000},
                      WritingCase{"AppendEvery200us", WriterKind::kAppend, 200},
                      WritingCase{"SeekToTheEndEvery2ms",
                                  WriterKind::kSeekToEnd, 2000},
                      WritingCase{"LineInTwoWritesEvery2ms",
                                  WriterKind::kTwoWrites, 2000}),
    [](const ::testing::TestParamInfo<WritingCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace caps
