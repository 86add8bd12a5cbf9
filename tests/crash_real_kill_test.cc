// The built listcaps, killed for real while it rewrites a listing of about
// 50 MB: with SIGKILL at delays spread over a run, after which the listing
// must be the former one or the complete new one and the next run must
// finish the job; and with SIGINT, after which no temporary may be left and
// the status must be 130.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/listing_lines.h"
#include "listcaps/area_description.h"
#include "tests/support/child_process.h"
#include "tests/support/crash_board.h"
#include "tests/support/live_writer.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kListcapsBinary = CAPS_BINARY_DIR "/listcaps/listcaps";
constexpr std::size_t kListingBytes = 50u << 20;
constexpr int kKills = 8;
constexpr int kKillsWhileWriting = 24;
// A style without the time of day, so that the header of any run differs
// from another's in its date digits at most.
constexpr int kHeaderStyle = 2;
constexpr const char* kListing = "a1/qzfiles.bbs";
constexpr const char* kBackup = "a1/qzfiles.bak";
constexpr auto kPollInterval = std::chrono::microseconds(500);
constexpr auto kLongestWait = std::chrono::seconds(60);

// About 70 bytes a line, as on a real board, with a Ctrl-B line now and
// then, under the header of an earlier run.
std::string big_listing() {
  std::string listing =
      " an old header row\r\n\xC9\xCD\xCD\xCD\xBB\r\n\xC8\xCD\xCD\xCD\xBC\r\n";
  listing.reserve(kListingBytes + 100);
  char line[128];
  for (long n = 0; listing.size() < kListingBytes; ++n) {
    if (n % 1000 == 999) {
      listing += "\x02 Files of the month\r\n";
      continue;
    }
    std::snprintf(line, sizeof line,
                  "F%07ld.ZIP %9ld 01-02-94  Description of file %ld, a "
                  "few words\r\n",
                  n, (n * 7919) % 5000000, n);
    listing += line;
  }
  return listing;
}

// A board of one area in `directory`, its listing `listing`.
void make_board(const std::string& directory, const std::string& listing) {
  std::filesystem::create_directories(directory + "/a1");
  DescribedArea area;
  area.name = "Big Area";
  area.listing_dir = "a1/";
  ASSERT_TRUE(write_file(directory + "/areas.dat", encode_area_file({area})));
  ASSERT_TRUE(write_file(directory + "/" + kListcapsConfig,
                         listcaps_config("areas.dat", kHeaderStyle)));
  ASSERT_TRUE(write_file(directory + "/" + kListing, listing));
}

// Where the file lines begin, after the header.
std::size_t body_start(const std::string& listing) {
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find('\n', at);
    end = end == std::string::npos ? listing.size() : end + 1;
    const unsigned char first = static_cast<unsigned char>(listing[at]);
    if (first < 0x80 && first != ' ' && first != '\r' && first != '\n' &&
        first != 0x1F) {
      break;
    }
    at = end;
  }
  return at;
}

// The complete new listing of another run: the same bytes as `reference`
// but for the digits of the run's own date in the header.
bool is_complete(const std::string& listing, const std::string& reference) {
  const std::size_t body = body_start(reference);
  if (listing.size() != reference.size() ||
      listing.compare(body, std::string::npos, reference, body,
                      std::string::npos) != 0) {
    return false;
  }
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < body; ++i) {
    if (listing[i] != reference[i] &&
        !(is_digit(listing[i]) && is_digit(reference[i]))) {
      return false;
    }
  }
  return true;
}

bool start_listcaps(ChildProgram& program, const std::string& directory) {
  return program.start(kListcapsBinary, {kListcapsConfig}, directory,
                       directory + "/screen.out", directory + "/messages.err");
}

ChildEnd run_to_end(const std::string& directory) {
  ChildProgram program;
  if (!start_listcaps(program, directory)) return ChildEnd{};
  return program.wait();
}

// The run marks its temporary before it writes a byte to it.
bool has_written_temporary(const std::string& directory) {
  for (const std::string& name : temporaries_under(directory)) {
    std::error_code error;
    if (std::filesystem::file_size(directory + "/" + name, error) > 0 &&
        !error) {
      return true;
    }
  }
  return false;
}

class RealKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(file_exists(kListcapsBinary))
        << kListcapsBinary << " is missing: build the listcaps target first";
    former_ = big_listing();
    make_board("reference", former_);
    Clock::time_point start = Clock::now();
    ChildEnd end = run_to_end(dir_.path() + "/reference");
    run_time_ = Clock::now() - start;
    ASSERT_TRUE(end.exited_with(0)) << end.describe();
    complete_ = read_file("reference/" + std::string(kListing));
    ASSERT_NE(complete_, former_);
    ASSERT_TRUE(copied_lines(complete_) == copied_lines(former_))
        << "the reference run lost or added file lines";
    std::filesystem::remove_all("reference");
  }

  TempDir dir_;
  std::string former_;
  std::string complete_;
  Clock::duration run_time_{};
};

TEST_F(RealKillTest, KilledAnywhereTheListingIsWholeAndTheNextRunFinishes) {
  int left_former = 0;
  for (int kill = 1; kill <= kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const std::string board = dir_.path() + "/kill" + std::to_string(kill);
    make_board(board, former_);
    const auto delay = run_time_ * kill / (kKills + 1);
    ChildProgram program;
    ASSERT_TRUE(start_listcaps(program, board));
    std::this_thread::sleep_for(delay);
    program.send(SIGKILL);
    program.wait();

    const std::string killed = read_file(board + "/" + kListing);
    const bool was_former = killed == former_;
    left_former += was_former ? 1 : 0;
    EXPECT_TRUE(was_former || is_complete(killed, complete_))
        << "after a kill at "
        << std::chrono::duration<double>(delay).count()
        << " s the listing is neither former nor complete ("
        << killed.size() << " bytes)";

    ChildEnd end = run_to_end(board);
    EXPECT_TRUE(end.exited_with(0)) << end.describe();
    EXPECT_TRUE(is_complete(read_file(board + "/" + kListing), complete_));
    EXPECT_TRUE(read_file(board + "/" + kBackup) == killed)
        << "the next run's backup is not the listing it found";
    EXPECT_EQ(temporaries_under(board), std::vector<std::string>{});
    std::filesystem::remove_all(board);
  }
  std::cout << "[  kills   ] " << kKills << " kills over a run of "
            << std::chrono::duration<double>(run_time_).count() << " s: "
            << left_former << " left the former listing, "
            << kKills - left_former << " the complete new one\n";
}

// The board appends a line every millisecond, in a process of its own,
// through the killed run and the next one: every line it wrote is in the
// listing once the next run is done, whole and once, and no file is kept.
TEST_F(RealKillTest, KilledAnywhereWithTheBoardWritingNoLineIsLost) {
  if (!leases_granted_here()) {
    GTEST_SKIP() << "this system grants no leases here: a kill during the "
                    "carry after the swap loses lines, as documented";
  }
  for (int kill = 1; kill <= kKillsWhileWriting; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const std::string board = dir_.path() + "/writing" + std::to_string(kill);
    make_board(board, former_);
    LiveWriter writer;
    ASSERT_TRUE(writer.start(board + "/" + kListing, WriterKind::kAppend,
                             1000));
    // Spread over the last third of the run and a little past it, where
    // the new listing takes the name and the lines are carried.
    const auto delay =
        run_time_ * 2 / 3 + run_time_ * kill / (2 * kKillsWhileWriting);
    ChildProgram program;
    ASSERT_TRUE(start_listcaps(program, board));
    std::this_thread::sleep_for(delay);
    program.send(SIGKILL);
    program.wait();
    ChildEnd end = run_to_end(board);
    const long written = writer.stop();
    EXPECT_TRUE(end.exited_with(0)) << end.describe();
    ASSERT_GT(written, 0);

    const std::string listing = read_file(board + "/" + kListing);
    WriterLinesFound found = find_writer_lines(listing, written);
    EXPECT_TRUE(found.all_once())
        << "after a kill at " << std::chrono::duration<double>(delay).count()
        << " s, of " << written << " lines written: " << found.missing
        << " missing, " << found.repeated << " repeated, " << found.garbled
        << " garbled";
    for (const std::string& name : list_directory(board + "/a1")) {
      EXPECT_EQ(name.find(".kept-"), std::string::npos) << name;
    }
    EXPECT_EQ(temporaries_under(board), std::vector<std::string>{});
    std::filesystem::remove_all(board);
  }
}

TEST_F(RealKillTest, InterruptedItLeavesNoTemporaryAndEndsWith130) {
  const std::string board = dir_.path() + "/interrupted";
  make_board(board, former_);
  ChildProgram program;
  ASSERT_TRUE(start_listcaps(program, board));
  // Interrupted once the new listing is being written, so that there is a
  // temporary to remove.
  const Clock::time_point give_up = Clock::now() + kLongestWait;
  while (!has_written_temporary(board + "/a1") && Clock::now() < give_up) {
    std::this_thread::sleep_for(kPollInterval);
  }
  ASSERT_TRUE(has_written_temporary(board + "/a1"))
      << "the run never wrote its temporary";
  program.send(SIGINT);
  ChildEnd end = program.wait();

  EXPECT_TRUE(end.exited_with(128 + SIGINT)) << end.describe();
  EXPECT_EQ(temporaries_under(board), std::vector<std::string>{});
  const std::string listing = read_file(board + "/" + kListing);
  EXPECT_TRUE(listing == former_ || is_complete(listing, complete_));
  // No final screen on an output that is no terminal.
  EXPECT_EQ(read_file(board + "/screen.out"), "");
}

}  // namespace
}  // namespace caps
