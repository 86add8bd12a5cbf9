// A listing line, or a CD-ROM area list line, of 100 MB goes through both
// programs under a 64 MiB data limit: a line is held in pieces of bounded
// size, never whole. The run happens in a forked child, which alone gets
// the limit.
#include <sys/resource.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "disccaps/disccaps_entry.h"
#include "listcaps/listcaps_entry.h"
#include "platform/out_of_memory.h"
#include "tests/support/child_process.h"
#include "tests/support/crash_board.h"
#include "tests/support/program_run.h"

namespace caps {
namespace {

constexpr rlim_t kDataLimit = 64u << 20;
constexpr std::size_t kLongLineBytes = 100u << 20;
constexpr std::size_t kWritePiece = 1u << 20;
constexpr char kFill = 'd';
const std::string kLongFileLine = "BIG.ZIP      12,345 01-02-94  ";

// Appends `prefix`, then `count` fill bytes, `suffix` and CR LF, a piece at
// a time: the test itself stays small until the child has run.
void append_long_line(const std::string& path, const std::string& prefix,
                      std::size_t count, const std::string& suffix = "") {
  ASSERT_TRUE(append_file(path, prefix));
  const std::string piece(kWritePiece, kFill);
  for (std::size_t done = 0; done < count; done += kWritePiece) {
    ASSERT_TRUE(append_file(path, piece.substr(0, std::min(kWritePiece, count - done))));
  }
  ASSERT_TRUE(append_file(path, suffix + "\r\n"));
}

// The listing ends with the long file line, whole, after one header; its
// lines before are those it had.
void expect_long_line_kept(const std::string& path, const FileState& before) {
  std::string listing = read_file(path);
  const std::size_t tail = kLongFileLine.size() + kLongLineBytes + 2;
  ASSERT_GT(listing.size(), tail) << path;
  const std::size_t line_start = listing.size() - tail;
  EXPECT_EQ(listing.compare(line_start, kLongFileLine.size(), kLongFileLine), 0);
  EXPECT_EQ(listing.find_first_not_of(kFill, line_start + kLongFileLine.size()),
            listing.size() - 2)
      << path;
  listing.resize(line_start);
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(copied_lines(listing), copied_lines(*before)) << path;
}

ChildEnd run_limited(ProgramRun& run, const std::vector<std::string>& args) {
  return run_in_child([&] {
    struct rlimit limit = {kDataLimit, kDataLimit};
    if (::setrlimit(RLIMIT_DATA, &limit) != 0) return 125;
    return run_unless_out_of_memory("test", [&] { return run.run(args); });
  });
}

class BoundedMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef CAPS_SANITIZE
    GTEST_SKIP() << "the sanitizers' own memory is far above the data limit";
#endif
  }
};

TEST_F(BoundedMemoryTest, ListcapsCopiesA100MbLineUnderA64MibDataLimit) {
  ProgramRun run(run_listcaps);
  make_listcaps_board();
  const std::string listing = "a3/qzfiles.bbs";
  const FileState before = file_state(listing);
  append_long_line(listing, kLongFileLine, kLongLineBytes);

  ChildEnd end = run_limited(run, {kListcapsConfig});
  EXPECT_TRUE(end.exited_with(kExitDone)) << end.describe();
  expect_long_line_kept(listing, before);
  EXPECT_EQ(temporaries_under(), std::vector<std::string>{});
}

TEST_F(BoundedMemoryTest, DisccapsReadsA100MbListLineAndCopiesA100MbLine) {
  ProgramRun run(run_disccaps);
  make_disccaps_board();
  // A comment of 100 MB with a keyword at its end that must not count,
  // and a disk name line of 100 MB with its keyword at the end.
  append_long_line("cdareas.lst", "; ", kLongLineBytes, " DiskName No");
  append_long_line("cdareas.lst", "Long Disc ", kLongLineBytes, " DiskName ");
  ASSERT_TRUE(append_file("cdareas.lst", "DiskName Late Disc\r\n4 disc2/big.bbs\r\n"));
  const std::string listing = "disc2/big.bbs";
  ASSERT_TRUE(write_file(listing, " an old header\r\n"));
  const FileState before = file_state(listing);
  append_long_line(listing, kLongFileLine, kLongLineBytes);

  ChildEnd end = run_limited(run, {kDisccapsConfig});
  EXPECT_TRUE(end.exited_with(kDisccapsAllRewritten)) << end.describe();
  expect_long_line_kept(listing, before);
  EXPECT_NE(read_file(listing).find(" Late Disc Cd-Rom "), std::string::npos);
  EXPECT_EQ(temporaries_under(), std::vector<std::string>{});
}

}  // namespace
}  // namespace caps
