// The walk writes the new listings of several areas before it flushes any;
// the screen, the log and the board must come out exactly as when each
// area is done whole before the next, across window boundaries, failures,
// skipped areas and areas that share one listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/board_path.h"
#include "core/config.h"
#include "core/header_fields.h"
#include "listcaps/area_description.h"
#include "listcaps/area_walk.h"
#include "platform/clock.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

// Every call the walk makes on its console, one line each.
class TranscriptConsole : public Console {
 public:
  void clear_screen() override { lines.push_back("clear"); }
  void set_color(int color) override {
    lines.push_back("color " + std::to_string(color));
  }
  void go_to(int column, int row) override {
    lines.push_back("go " + std::to_string(column) + "," +
                    std::to_string(row));
  }
  void write(std::string_view bytes) override {
    lines.push_back("write " + std::string(bytes));
  }
  void clear_to_end_of_row() override { lines.push_back("clear row"); }
  void report(std::string_view message) override {
    lines.push_back("report " + std::string(message));
  }
  std::vector<std::string> lines;

 protected:
  void give_note(std::string_view text) override {
    lines.push_back("note " + std::string(text));
  }
};

constexpr int kAreas = 40;

std::string listing_of(int number) {
  return " old header\r\n" + std::string("F") + std::to_string(number) +
         ".ZIP      1,234 01-02-94  a file\r\nLF.ZIP    5 lf only\n";
}

// Forty areas: most plain, every third with last night's backup, longer
// than its listing; a CD-ROM area; one whose backup name is a directory
// (it fails); one without a listing (it is created); two that share the
// listing of an earlier area, one by the same directory and one through a
// link to it; one whose path no DOS name can hold.
void make_board() {
  std::vector<DescribedArea> areas(kAreas);
  for (int i = 0; i < kAreas; ++i) {
    std::string dir = "a" + std::to_string(i + 1);
    areas[i].name = "Area " + std::to_string(i + 1);
    areas[i].listing_dir = dir + "/";
    std::filesystem::create_directory(dir);
    ASSERT_TRUE(write_file(dir + "/qzfiles.bbs", listing_of(i + 1)));
    if (i % 3 == 1) {
      ASSERT_TRUE(write_file(dir + "/qzfiles.bak",
                             listing_of(i + 1) + std::string(3000, 'o')));
    }
  }
  areas[4].cdrom = 1;
  std::filesystem::create_directories("a7/qzfiles.bak/keep");
  std::filesystem::remove("a9/qzfiles.bbs");
  areas[11].listing_dir = "a3/";
  std::filesystem::remove_all("a20");
  std::error_code linked;
  std::filesystem::create_directory_symlink("a18", "a20", linked);
  // Where no directory link can be made, the same directory again.
  if (linked) areas[19].listing_dir = "a18/";
  areas[24].listing_dir = "bad\x01/";
  ASSERT_TRUE(write_file("areas.dat", encode_area_file(areas)));
}

// Every file under the board and what it holds.
std::map<std::string, std::string> board_files() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    files[entry.path().generic_string()] = read_file(entry.path().string());
  }
  return files;
}

struct WalkResult {
  WalkOutcome outcome;
  std::vector<std::string> console;
  std::map<std::string, std::string> files;
};

WalkResult walk_board(int areas_in_flight) {
  TempDir dir;
  make_board();
  FaultyFileSystem fs;
  TranscriptConsole console;
  FixedClock clock(Date{2026, 12, 23}, TimeOfDay{23, 59, 0});
  RunOptions options;
  BoardPathResolver paths(fs, options);
  ToolConfig config;
  config.board_name = "The Board";
  config.list_path = "areas.dat";
  config.header_number = 1;
  HeaderFields fields;
  set_run_texts(fields, config);
  RewriteNotes notes;
  WalkRequest request{config, RunMode::all_areas, 0, nullptr, false,
                      areas_in_flight};
  std::unique_ptr<ReadableFile> area_file = fs.open_for_reading("areas.dat");
  EXPECT_TRUE(area_file);
  WalkResult result;
  result.outcome =
      walk_areas(WalkServices{console, fs, clock, &notes, paths, nullptr},
                 *area_file, request, fields);
  area_file.reset();
  result.console = console.lines;
  result.files = board_files();
  return result;
}

TEST(AreaWindowTest, AreasInFlightGiveWhatAreasOneByOneGive) {
  const WalkResult one_by_one = walk_board(1);
  ASSERT_EQ(one_by_one.outcome, WalkOutcome::kCompletedWithFailures);
  // The board as the walk left it: rewritten, failed, created, shared.
  EXPECT_EQ(one_by_one.files.at("./a1/qzfiles.bak"), listing_of(1));
  EXPECT_EQ(one_by_one.files.at("./a2/qzfiles.bak"), listing_of(2));
  // Nothing of last night's backup is left behind the new listing.
  EXPECT_EQ(one_by_one.files.at("./a2/qzfiles.bbs").find("ooo"),
            std::string::npos);
  EXPECT_EQ(one_by_one.files.at("./a5/qzfiles.bbs"), listing_of(5));
  EXPECT_EQ(one_by_one.files.at("./a7/qzfiles.bbs"), listing_of(7));
  EXPECT_EQ(one_by_one.files.count("./a9/qzfiles.bbs"), 1u);
  for (const auto& file : one_by_one.files) {
    EXPECT_EQ(file.first.find(".rewrite-"), std::string::npos) << file.first;
  }
  for (int in_flight : {2, 3, kAreasInFlight, 64}) {
    SCOPED_TRACE(in_flight);
    WalkResult windowed = walk_board(in_flight);
    EXPECT_EQ(windowed.outcome, one_by_one.outcome);
    EXPECT_EQ(windowed.console, one_by_one.console);
    EXPECT_TRUE(windowed.files == one_by_one.files);
  }
}

}  // namespace
}  // namespace caps
