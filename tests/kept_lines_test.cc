// Which lines of a listing the two programs keep, run after run: every line
// the board wrote, and only the old headers go.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/header_fields.h"
#include "core/header_styles.h"
#include "core/listing_rewrite.h"
#include "disccaps/disccaps_entry.h"
#include "listcaps/area_description.h"
#include "listcaps/listcaps_entry.h"
#include "platform/screen_buffer.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/memory_files.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

// Runs both programs over small listings and compares every byte left on disk. cases() pairs each
// listing with the lines that must survive and with its totals. The fixture builds a board for the
// program under test, runs it three times in different styles and derives the expected files from
// the case, the output of one run being the input of the next. A dry run is checked against the
// count of dropped lines. The last test calls rewrite_listing directly on the same cases, made
// large.
const char kListing[] = "a1/qzfiles.bbs";
// The backups lie in different places: beside the listing for one program, in the working
// directory for the other. The clean-up between cases has to cover both.
const char kListcapsBackup[] = "a1/qzfiles.bak";
const char kDiscBackup[] = "qzfiles.bak";
const char kDiskName[] = "Disc One";
// The styles of the three runs over each listing: each replaces the header
// of the one before.
constexpr int kRunStyles[] = {1, 8, 6};

// Expects bare LF line ends: text that already has CR LF would come out as CR CR LF.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

std::string dos_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// An old header as another run wrote it: other texts, a long area name
// that widens its title rows, other totals, another date, flags set.
std::string old_header(int style, bool show_area_flags) {
  HeaderFields fields;
  fields.board_line = center_in_width("Another Board", kBoardLineWidth);
  fields.text_line_1 = center_in_width("Old free text", kTextLineWidth);
  fields.text_line_2 = center_in_width("", kTextLineWidth);
  fields.area_title = area_title(
      12, "A very long area name that is wider than its sixty columns");
  fields.totals_line = totals_line(ListingStats{98765, 1234567890}, style);
  set_update_stamp(fields, Date{1996, 12, 31}, TimeOfDay{23, 59, 0});
  fields.cdrom_flag = "YES";
  fields.free_flag = "NO";
  fields.preview_flag = "YES";
  return crlf(render_header(style, fields, show_area_flags));
}

// Counts line feeds, so a last row without one would not be counted.
std::size_t rows_of(const std::string& header) {
  return static_cast<std::size_t>(std::count(header.begin(), header.end(), '\n'));
}

// Each step moves end just past the next line feed: for "a\nb\nc\n" and 2 it goes to 2, then 4,
// and gives "a\nb\n". The count must not exceed the rows there are, since a failed find plus 1
// wraps round to 0.
std::string first_rows(const std::string& header, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t row = 0; row < count; ++row) end = header.find('\n', end) + 1;
  return header.substr(0, end);
}

// The sizes of these two lines, 12,345 and 1,000, are where the 13345 bytes in the cases come
// from.
const std::string kGame = "GAME.ZIP       12,345 01-01-96 A game\r\n";
const std::string kTool = "TOOL.ZIP        1,000 02-02-96 A tool\r\n";
const std::string kMore = "                               and more of it\r\n";

struct Case {
  std::string name;
  std::string listing;  // as the board left it
  std::string kept;     // the lines under the new header, as written
  // The totals the new header must show. They cover only lines that count as files, so they can be
  // lower than the number of lines kept.
  long long files;
  long long bytes;
  long long dropped;  // by the first run
  bool text_after_mark = false;
};

// The kept text can differ from the listing in more than the dropped header: a bare LF comes back
// as CR LF, and an end mark with nothing but marks, CR and LF after it goes. The totals follow the
// kept lines that count: the tab line of 77 bytes and kGame give 12422, while the accented names
// with 500, 600 and 700 add nothing.
std::vector<Case> cases() {
  // Some literals are split after a hex escape, because the escape takes every hex digit that
  // follows: "\x90COLE" would be read as \x90C and then "OLE".
  std::vector<Case> all = {
      {"ContinuationLinesAfterFileLines",
       kGame + kMore + "                               \tand a tab\r\n" + kTool +
           kMore,
       kGame + kMore + "                               \tand a tab\r\n" + kTool +
           kMore,
       2, 13345, 0},
      {"EmptyLinesBetweenGroups", kGame + "\r\n\n" + kTool + "\r\n",
       kGame + "\r\n\r\n" + kTool + "\r\n", 2, 13345, 0},
      {"EmptyLinesAndContinuationsAtTheTopAreTheOldHeader",
       "\r\n" + kMore + "\x1F arrow\r\n" + kGame, kGame, 1, 12345, 3},
      {"TabFirstLinesCount", "\tTABBED.ZIP  77 x\r\n" + kGame,
       "\tTABBED.ZIP  77 x\r\n" + kGame, 2, 12422, 0},
      {"AccentedNamesAreKeptNotCounted",
       "\x90" "COLE.ZIP      500 A school\r\n" + kGame +
           "\x80" "BC.ZIP        600 x\r\n\xE0" "LPHA.ZIP 700 x\r\n\xFF\r\n",
       "\x90" "COLE.ZIP      500 A school\r\n" + kGame +
           "\x80" "BC.ZIP        600 x\r\n\xE0" "LPHA.ZIP 700 x\r\n\xFF\r\n",
       1, 12345, 0},
      {"BoxBytesAtTheTopGoFurtherDownStay",
       "\xB0\xB1\xB2 art\r\n\xDF\xDF\r\n" + kGame + "\xB0\xB1\xB2 art\r\n" +
           "\xCD\xCD\xCD\xCD\r\n\xDF\r\n" + kTool,
       kGame + "\xB0\xB1\xB2 art\r\n\xCD\xCD\xCD\xCD\r\n\xDF\r\n" + kTool, 2,
       13345, 2},
      {"ACtrlBLineAtTheTopStays", "\x02 Free files\r\n" + kGame,
       "\x02 Free files\r\n" + kGame, 1, 12345, 0},
      {"HalfAHeaderFurtherDownStays",
       kGame + first_rows(old_header(1, true), 3) + kTool,
       kGame + first_rows(old_header(1, true), 3) + kTool, 2, 13345, 0},
      {"AllButTheLastRowStays",
       kGame + first_rows(old_header(4, true), rows_of(old_header(4, true)) - 1) +
           kTool,
       kGame + first_rows(old_header(4, true), rows_of(old_header(4, true)) - 1) +
           kTool,
       2, 13345, 0},
      {"CrLfAndBareLfLinesEndCrLf", "GAME.ZIP       12,345 x\n" + kMore,
       "GAME.ZIP       12,345 x\r\n" + kMore, 1, 12345, 0},
      {"ACtrlZAtTheEndGoes", kGame + "\x1A", kGame, 1, 12345, 0},
      {"CtrlZCrAndLfAfterTheMarkGo", kGame + "\x1A\x1A\r\n\x1A\n",
       kGame, 1, 12345, 0},
      {"TextAfterTheMarkStaysAfterIt",
       kGame + "\x1A" + kTool + "raw\rbytes\n\x1A",
       kGame + "\x1A" + kTool + "raw\rbytes\n\x1A", 1, 12345, 0, true},
      {"AMarkInsideALineEndsItsText",
       "GAME.ZIP       12,345\x1A" "rest of the line\r\n",
       "GAME.ZIP       12,345\x1A" "rest of the line\r\n", 1, 12345, 0, true},
      {"MoreMarksThenText", kGame + "\x1A\x1A\r\nLATE.ZIP 1 x\r\n",
       kGame + "\x1A\x1A\r\nLATE.ZIP 1 x\r\n", 1, 12345, 0, true},
  };
  // Every style is tried with and without flags, so a new style within these bounds is covered
  // without a new case here. The number of rows is counted from the drawn header, since it may
  // vary with the style.
  for (int style = kFirstHeaderStyle; style <= kLastHeaderStyle; ++style) {
    for (bool flags : {true, false}) {
      const std::string header = old_header(style, flags);
      const std::string form = std::to_string(style) + (flags ? "Flags" : "");
      const long long rows = static_cast<long long>(rows_of(header));
      all.push_back({"OldHeaderAtTheTop" + form, header + kGame + kMore,
                     kGame + kMore, 1, 12345, rows});
      // A board that puts new lines on top, and two listings joined.
      all.push_back({"OldHeaderBelowALineOnTop" + form,
                     kTool + header + kGame + kMore, kTool + kGame + kMore, 2,
                     13345, rows});
      // Both headers must go, the one in the middle too, hence twice the rows.
      all.push_back({"TwoListingsJoined" + form,
                     header + kGame + header + kTool, kGame + kTool, 2, 13345,
                     2 * rows});
    }
  }
  return all;
}

// The parameter of the suite. The listcaps flag picks the board files, the backup path and the
// header form that go with the entry.
struct Program {
  const char* name;
  ProgramEntry entry;
  bool listcaps;
};

// One fixture object serves all the cases of a test, so files from one case are still there when
// the next begins. Each test therefore clears what matters before it builds its board.
class KeptLinesTest : public ::testing::TestWithParam<Program> {
 protected:
  KeptLinesTest() : run_(GetParam().entry) {}

  bool listcaps() const { return GetParam().listcaps; }
  const char* backup() const {
    return listcaps() ? kListcapsBackup : kDiscBackup;
  }

  // Must return void, as the ASSERT macros leave the function with a plain return. They end only
  // this helper, not the test that called it.
  void make_board(int style) {
    std::filesystem::create_directories("a1");
    if (listcaps()) {
      // One program gets its area list in encoded form, the other as lines of text, but both lead
      // to the same single listing.
      std::vector<DescribedArea> areas(1);
      areas[0].name = "Utilities";
      areas[0].listing_dir = "a1/";
      ASSERT_TRUE(write_file("areas.dat", encode_area_file(areas)));
    } else {
      ASSERT_TRUE(write_file(
          "cdareas.lst", dos_lines({"[Areas]", std::string("DiskName ") + kDiskName,
                                    std::string("1 ") + kListing})));
    }
    ASSERT_TRUE(write_file(config(), configuration(style)));
  }

  const char* config() const {
    return listcaps() ? "LISTCAPS.CFG" : "DISCCAPS.CFG";
  }
  // The lines have no keys, so their order matters. The board name and free texts must stay the
  // same as those in header(), or no expected listing will match.
  std::string configuration(int style) const {
    return dos_lines({"Test Board", listcaps() ? "areas.dat" : "cdareas.lst",
                      "First free line", "Second free line", "cdrom/",
                      std::to_string(style)});
  }

  // The header expected after a run, drawn by render_header itself. These tests therefore judge
  // which lines stay and which values are shown, not the layout of a style. Flags are shown only
  // in the form for listcaps.
  std::string header(int style, long long files, long long bytes) const {
    ToolConfig config;
    config.board_name = "Test Board";
    config.free_text_1 = "First free line";
    config.free_text_2 = "Second free line";
    HeaderFields fields;
    set_run_texts(fields, config);
    fields.area_title =
        listcaps() ? area_title(1, "Utilities") : disc_title(kDiskName);
    fields.totals_line = totals_line(ListingStats{files, bytes}, style);
    set_update_stamp(fields, kRunDate, kRunTime);
    return crlf(render_header(style, fields, listcaps()));
  }

  // Every file of the board, by path, with its bytes.
  std::vector<std::pair<std::string, std::string>> board_files() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(".")) {
      if (!entry.is_regular_file()) continue;
      // Forward slashes on every platform, so that the paths equal constants such as kListing.
      const std::string path =
          entry.path().lexically_relative(".").generic_string();
      files.emplace_back(path, read_file(path));
    }
    // A directory iterator gives no fixed order; sorting lets the list be compared entry by entry.
    std::sort(files.begin(), files.end());
    return files;
  }

  // Three runs over the case's listing, each in another style; after each,
  // every file of the board as it must be.
  void check_three_runs(const Case& c) {
    // This takes the listing and the backup beside it. The other program's backup lies outside the
    // directory and needs its own removal; where it does not exist, remove does nothing.
    std::filesystem::remove_all("a1");
    std::filesystem::remove(kDiscBackup);
    make_board(kRunStyles[0]);
    ASSERT_TRUE(write_file(kListing, c.listing));
    // Read before the first run, so that a run that changes the area file is caught.
    const std::string area_file =
        read_file(listcaps() ? "areas.dat" : "cdareas.lst");
    // What the backup must hold after the next run: first the listing as the board left it, then
    // the full listing of the run before, header included.
    std::string before = c.listing;
    for (std::size_t n = 0; n < std::size(kRunStyles); ++n) {
      const int style = kRunStyles[n];
      ASSERT_TRUE(write_file(config(), configuration(style)));
      ASSERT_EQ(run_.run({config()}), 0) << "run " << n + 1;
      // Only the style changes from run to run. The kept lines and totals stay the same, so a line
      // lost or a header left behind in the second or third run shows up here.
      const std::string listing = header(style, c.files, c.bytes) + c.kept;
      std::vector<std::pair<std::string, std::string>> expected = {
          {config(), configuration(style)},
          {listcaps() ? "areas.dat" : "cdareas.lst", area_file},
          {kListing, listing},
          {backup(), before}};
      // Paths differ between the programs, so the order is set here to match the sorted list from
      // board_files().
      std::sort(expected.begin(), expected.end());
      expect_files(expected, n + 1);
      const std::vector<std::string>& notes = run_.screen().notes();
      const bool noted = std::any_of(
          notes.begin(), notes.end(), [](const std::string& note) {
            return note == std::string(kListing) +
                               " holds text after its end-of-file mark "
                               "(Ctrl-Z); it is kept after the mark";
          });
      // Compared both ways: a missing note fails, and so does one on a listing without such text.
      // As the text stays in the file, the note is due after each of the three runs.
      EXPECT_EQ(noted, c.text_after_mark) << "run " << n + 1;
      before = listing;
    }
  }

  // Says which file differs and where, rather than printing every byte.
  void expect_files(
      const std::vector<std::pair<std::string, std::string>>& expected,
      std::size_t run) const {
    const auto files = board_files();
    std::vector<std::string> names, expected_names;
    for (const auto& file : files) names.push_back(file.first);
    for (const auto& file : expected) expected_names.push_back(file.first);
    // Must be an ASSERT: the loop below uses one index for both lists, which is valid only when
    // they hold the same names. It also catches extra files left behind by a run.
    ASSERT_EQ(names, expected_names) << "run " << run;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string& got = files[i].second;
      const std::string& want = expected[i].second;
      if (got == want) continue;
      // Ends at the first differing byte, or at the length of the shorter text when that one is
      // the start of the other. Either way at is within both sizes, as substr requires.
      std::size_t at = 0;
      while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
      ADD_FAILURE() << "run " << run << ": " << files[i].first
                    << " differs from byte " << at << ": "
                    << ::testing::PrintToString(got.substr(at, 60))
                    << " where " << ::testing::PrintToString(want.substr(at, 60))
                    << " was meant";
    }
  }

  ProgramRun run_;
};

TEST_P(KeptLinesTest, EveryLineButOldHeadersStaysRunAfterRun) {
  for (const Case& c : cases()) {
    for (bool copy_order : {false, true}) {
      SCOPED_TRACE(c.name + (copy_order ? " (backup copied)" : ""));
      // Each case runs with hard links allowed and with them refused; the files must come out the
      // same.
      run_.fs().refuse_hard_links(copy_order);
      check_three_runs(c);
    }
  }
}

// The dry run counts the lines the first run drops, with the same rule.
TEST_P(KeptLinesTest, TheDryRunReportsTheLinesItWouldDrop) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("a1");
    make_board(kRunStyles[0]);
    ASSERT_TRUE(write_file(kListing, c.listing));
    ASSERT_EQ(run_.run({"--dry-run", config()}), 0);
    const std::vector<std::string> report = lines_of(run_.output());
    // A heading row and one row for the single area. The count is in the last column, after the
    // last tab.
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0].substr(report[0].rfind('\t') + 1), "dropped");
    EXPECT_EQ(report[1].substr(report[1].rfind('\t') + 1),
              std::to_string(c.dropped));
    // The listing must still be as it was written, since a dry run only reports.
    EXPECT_EQ(read_file(kListing), c.listing);
  }
}

// A listing of over a MiB is copied in one pass, its unchanged stretches
// inside the system where the file system takes such copies: the same rule,
// whichever way, in either program's form.
TEST(KeptLinesLargeTest, TheOnePassAndTheTwoPassCopyKeepTheSameLines) {
  // Over two MiB, so that stretches are long enough to be copied whole.
  constexpr int kBlockLines = 60000;
  // kGame is 39 bytes long, so the block comes to 2,340,000 bytes, above the 2,097,152 of two MiB.
  std::string block;
  for (int i = 0; i < kBlockLines; ++i) block += kGame;
  TempDir dir;
  ScreenBuffer screen;
  FixedClock clock(kRunDate, kRunTime);
  for (const Case& c : cases()) {
    const std::size_t at = c.listing.find(kGame);
    const std::size_t kept_at = c.kept.find(kGame);
    // The block goes in before the first kGame of both texts, so that they still correspond. A
    // case without that exact line has no such place and is skipped, as with the one whose file
    // line ends in a bare LF.
    if (at == std::string::npos || kept_at == std::string::npos) continue;
    SCOPED_TRACE(c.name);
    std::string listing = c.listing;
    listing.insert(at, block);
    std::string kept = c.kept;
    kept.insert(kept_at, block);
    for (bool listcaps : {true, false}) {
      for (bool copies : {true, false}) {
        SCOPED_TRACE(copies ? "copies inside the system" : "read and write");
        ASSERT_TRUE(write_file("qzfiles.bbs", listing));
        std::remove("qzfiles.bak");
        // A new object for each round, so that the count of copies below belongs to this rewrite
        // alone.
        FaultyFileSystem fs;
        fs.allow_copy_range(copies);
        HeaderFields fields;
        RewriteRequest request;
        request.listing_path = "qzfiles.bbs";
        request.backup_path = "qzfiles.bak";
        request.area_title = area_title(1, "Utilities");
        request.show_area_flags = listcaps;
        ASSERT_EQ(rewrite_listing(RewriteServices{screen, fs, clock}, request,
                                  fields),
                  RewriteResult::kRewritten);
        // The block adds its own lines to the totals: a case with 2 files and 13345 bytes becomes
        // 60002 files and 740,713,345 bytes. The request names no style, and style 1 is expected.
        fields.totals_line = totals_line(
            ListingStats{c.files + kBlockLines, c.bytes + kBlockLines * 12345LL}, 1);
        set_update_stamp(fields, kRunDate, kRunTime);
        const std::string expected =
            crlf(render_header(1, fields, listcaps)) + kept;
        const std::string got = read_file("qzfiles.bbs");
        EXPECT_EQ(got.size(), expected.size());
        // A plain comparison, because EXPECT_EQ would print both texts of over two MiB on failure.
        // The size check before it gives a first hint.
        EXPECT_TRUE(got == expected);
#ifndef _WIN32  // Windows takes no copies inside the system
        if (copies) {
          // Equal bytes do not show which way they were copied. The count proves that the copies
          // inside the system were really used, and more than once.
          EXPECT_GT(fs.count(FsOp::kCopyRange), 1);
        }
#endif
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothPrograms, KeptLinesTest,
    ::testing::Values(Program{"Listcaps", run_listcaps, true},
                      Program{"Disccaps", run_disccaps, false}),
    [](const ::testing::TestParamInfo<Program>& info) {
      // This name becomes the end of the test's full name, so it must be unique and made of
      // letters, digits or underscores.
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace caps
