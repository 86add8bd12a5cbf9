// LISTCAPS run whole, in-process, in a temporary board: the files are
// checked byte for byte and the screen row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/header_fields.h"
#include "core/header_styles.h"
#include "listcaps/area_description.h"
#include "listcaps/listcaps_entry.h"
#include "platform/text_console.h"
#include "tests/support/program_run.h"

namespace caps {
namespace {

constexpr int kStyle = 1;  // the style that shows the three area flags

// Puts a CR before each LF. The text must have bare LF line ends, for one that already has CR LF
// would get a second CR.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The lines carry no keys, so their order is their meaning: board name, path of the area file, two
// free texts, directory of the CD-ROM listings, header number. A header number of 0 asks for a
// random one.
std::string config_text(const std::string& list_path,
                        const std::string& header_number = "1") {
  return "Test Board\r\n" + list_path +
         "\r\nFirst free line\r\nSecond free line\r\ncdrom/\r\n" +
         header_number + "\r\n";
}

// One area of the test board and the listing it starts with.
struct TestArea {
  std::string name;
  // Ends in a slash, as the file names are joined straight onto it.
  std::string dir;
  bool cdrom = false;
  bool free_download = false;
  bool preview = false;
};

// A file line of the area, an old header line and a Ctrl-B line.
std::string listing_of(int number) {
  // The number is in the name, the size and the description, so a listing written to the wrong
  // area shows. Area 3 holds AREA3.ZIP with 3,000 bytes. A rewrite replaces the first two lines by
  // the new header and keeps the last two.
  return " an old header line\r\n\xCD\xCD\xCD\r\n"
         "AREA" +
         std::to_string(number) + ".ZIP       " + std::to_string(number) +
         ",000 01-02-94  File of area " + std::to_string(number) +
         "\r\n\x02 a group line\r\n";
}

// What the listing of area `number` holds after its rewrite.
std::string rewritten(long long number, const std::string& name,
                      const char* cdrom, const char* free_download,
                      const char* preview, const std::string& file_lines,
                      ListingStats stats) {
  // The expected header comes from the program's own header functions. These tests therefore check
  // that the right values reach the header and that the file lines follow it; they do not check
  // how the header itself looks.
  ToolConfig config;
  config.board_name = "Test Board";
  config.free_text_1 = "First free line";
  config.free_text_2 = "Second free line";
  HeaderFields fields;
  set_run_texts(fields, config);
  fields.area_title = area_title(number, name);
  fields.totals_line = totals_line(stats, kStyle);
  // The stamp is part of the compared bytes, so the run under test has to see this same date and
  // time.
  set_update_stamp(fields, kRunDate, kRunTime);
  fields.cdrom_flag = cdrom;
  fields.free_flag = free_download;
  fields.preview_flag = preview;
  // Only the header needs its line ends changed. The file lines are passed with their CR LF and
  // must come out of the rewrite byte for byte.
  return crlf(render_header(kStyle, fields, true)) + file_lines;
}

// For an area of make_board that is no CD-ROM area. Its one file has as many thousand bytes as the
// area's number, so area 6 must show totals of 1 file and 6000 bytes.
std::string rewritten_listing(int number, const std::string& name,
                              const char* free_download, const char* preview) {
  std::string n = std::to_string(number);
  return rewritten(number, name, "NO", free_download, preview,
                   "AREA" + n + ".ZIP       " + n +
                       ",000 01-02-94  File of area " + n +
                       "\r\n\x02 a group line\r\n",
                   ListingStats{1, number * 1000});
}

// Tests write a board into the current directory, which is the temporary directory of the
// ProgramRun, run the program there and compare files and screen. make_board also fills areas_,
// from which expect_untouched and expect_rewritten look up an area by its number, so it has to be
// called before them.
class ListcapsRunTest : public ::testing::Test {
 protected:
  ListcapsRunTest() : run_(run_listcaps) {}

  // Six areas, CD-ROM areas at positions 2 and 5; every listing is there,
  // the CD-ROM areas' own too, so that a test sees they stay untouched.
  void make_board(const std::string& header_number = "1") {
    // The position sets the area's number, counted from 1. Area 4 has no name, and areas 1 and 3
    // each set one of the other two flags, so that swapped flags would show in the headers.
    areas_ = {
        {"Utilities", "a1/", false, true, false},
        {"Disc One", "d2/", true, false, false},
        {"Games", "a3/", false, false, true},
        {"", "a4/"},
        {"Disc Two", "d5/", true, false, false},
        {"Docs", "a6/"},
    };
    std::vector<DescribedArea> areas_described;
    for (std::size_t i = 0; i < areas_.size(); ++i) {
      const TestArea& area = areas_[i];
      DescribedArea described;
      described.name = area.name;
      described.listing_dir = area.dir;
      described.cdrom = area.cdrom;
      described.free_download = area.free_download;
      described.preview = area.preview;
      areas_described.push_back(described);
      // The directory is created without its closing slash: "a1/" becomes "a1".
      std::filesystem::create_directory(
          area.dir.substr(0, area.dir.size() - 1));
      ASSERT_TRUE(write_file(area.dir + "qzfiles.bbs",
                             listing_of(static_cast<int>(i) + 1)));
    }
    // Starts empty, so that a test can list it to see whether a run wrote any numbered listing.
    std::filesystem::create_directory("cdrom");
    ASSERT_TRUE(write_file("areas.dat", encode_area_file(areas_described)));
    ASSERT_TRUE(
        write_file("test.cfg", config_text("areas.dat", header_number)));
  }

  // Writes the area file and a matching test.cfg and makes no directories; a test that needs a
  // listing makes its directory itself.
  void write_areas(const std::vector<DescribedArea>& areas_described) {
    ASSERT_TRUE(write_file("areas.dat", encode_area_file(areas_described)));
    ASSERT_TRUE(write_file("test.cfg", config_text("areas.dat")));
  }

  // Unnamed areas in these listing directories.
  void write_area_dirs(const std::vector<std::string>& dirs) {
    // The directories are not created. Delete-backup mode writes a line from the path, whether or
    // not a backup is there.
    std::vector<DescribedArea> areas_described;
    for (const std::string& dir : dirs) {
      DescribedArea described;
      described.listing_dir = dir;
      areas_described.push_back(described);
    }
    write_areas(areas_described);
  }

  // The listing of area n (1-based) is as make_board left it, and it has no
  // backup.
  void expect_untouched(int n) {
    const std::string& dir = areas_[static_cast<std::size_t>(n) - 1].dir;
    EXPECT_EQ(read_file(dir + "qzfiles.bbs"), listing_of(n)) << "area " << n;
    EXPECT_FALSE(file_exists(dir + "qzfiles.bak")) << "area " << n;
  }

  // Holds after one run over a fresh board: the listing has its new header and the backup holds
  // the bytes from before. A second run would back up the listing that already has the header.
  void expect_rewritten(int n) {
    const TestArea& area = areas_[static_cast<std::size_t>(n) - 1];
    EXPECT_EQ(read_file(area.dir + "qzfiles.bbs"),
              rewritten_listing(n, area.name, flag_text(area.free_download),
                                flag_text(area.preview)))
        << "area " << n;
    EXPECT_EQ(read_file(area.dir + "qzfiles.bak"), listing_of(n))
        << "area " << n;
  }

  void expect_rows_blank(int first, int last) {
    expect_rows_blank(run_, first, last);
  }
  // Takes the run as an argument for the tests that give each case a ProgramRun of its own beside
  // run_.
  static void expect_rows_blank(const ProgramRun& run, int first, int last) {
    for (int row = first; row <= last; ++row)
      EXPECT_EQ(run.row(row), "") << "row " << row;
  }

  // Temporaries carry ".rewrite-" in their names until they are renamed into place, so such a name
  // after the run is one that was neither renamed nor removed.
  void expect_no_temporaries() {
    for (const std::string& name : list_directory(".")) {
      EXPECT_EQ(name.find(".rewrite-"), std::string::npos) << name;
    }
  }

  ProgramRun run_;
  std::vector<TestArea> areas_;
};

TEST_F(ListcapsRunTest, BannerFillsRowsOneToEightAtColumn25InLightRed) {
  make_board();
  ASSERT_EQ(run_.run({"test.cfg"}), kExitDone);
  const std::string rows[] = {
      "\xD6" + std::string(28, '\xC4') + "\xB7",
      "\xBA Roririd.azo Vedavi Zavidiz \xBA",
      "\xBA         Courtesy of        \xBA",
      "\xBA    The LISTCAPS Project    \xBA",
      "\xBA   A header for every area  \xBA",
      "\xBA        Version " CAPS_VERSION "       \xBA",
      "\xBA   Report bugs: see README  \xBA",
      "\xD3" + std::string(28, '\xC4') + "\xBD",
  };
  for (int row = 1; row <= 8; ++row) {
    const std::string& expected = rows[row - 1];
    // Checks the table before the program: 28 columns between two border characters fill columns
    // 25 to 54. The version row is padded for a version of five characters, 8 + 8 + 5 + 7 = 28, so
    // one of another length stops here.
    ASSERT_EQ(expected.size(), 30u) << "row " << row;
    EXPECT_EQ(run_.row(row), std::string(24, ' ') + expected) << "row " << row;
    for (int column = 25; column <= 54; ++column)
      EXPECT_EQ(run_.screen().color_at(column, row), kLightRed)
          << column << "," << row;
  }
}

TEST_F(ListcapsRunTest, AllAreasRewritesEveryAreaButTheCdromOnes) {
  make_board();
  EXPECT_EQ(run_.run({"test.cfg"}), kExitDone);
  for (int n : {1, 3, 4, 6}) expect_rewritten(n);
  for (int n : {2, 5}) expect_untouched(n);
  // Without the "rom" argument the CD-ROM areas get no numbered listing either.
  EXPECT_TRUE(list_directory("cdrom").empty());
  expect_no_temporaries();

  // The number is written over in place, so the row ends with the last area of the walk, whether
  // or not areas before it were skipped.
  EXPECT_EQ(run_.row(9), "Processing File Area:  6");
  EXPECT_EQ(run_.row(10), " Using Header Number:  1");
  expect_rows_blank(11, 15);
  EXPECT_EQ(run_.row(16), "File Area 5 is a CD-ROM Area...Skipping!");
  // Column 1 is the start of the label and column 24 the digit after it, so both parts are seen to
  // be light red. Row 10 begins with a blank, hence column 2 there.
  for (int column : {1, 24})
    EXPECT_EQ(run_.screen().color_at(column, 9), kLightRed);
  EXPECT_EQ(run_.screen().color_at(2, 10), kLightRed);
  EXPECT_EQ(run_.screen().color_at(1, 16), kLightRed);
  // Skipping a CD-ROM area is no failure.
  EXPECT_TRUE(run_.reported().empty());
  // The skips arrive as notes and not as reports, which is what lets a quiet run drop them and
  // keep the failures.
  EXPECT_EQ(run_.screen().notes(), (std::vector<std::string>{
                                 "File Area 2 is a CD-ROM Area...Skipping!",
                                 "File Area 5 is a CD-ROM Area...Skipping!"}));
  EXPECT_EQ(run_.screen().bell_count(), 0);
}

#ifndef _WIN32  // symbolic links; tests/win32_*_test.cc cover Windows
// --follow-symlinks, before the positionals, reaches the rewrite: the
// shared file gets the header, the link and the area's backup path stay.
TEST_F(ListcapsRunTest, FollowSymlinksRewritesTheSharedFileOfALinkedListing) {
  make_board();
  std::filesystem::create_directory("shared");
  // The listing moves away under another name and a link takes its place. The link's target is
  // read from inside a3, hence the "../".
  std::filesystem::rename("a3/qzfiles.bbs", "shared/games.bbs");
  std::filesystem::create_symlink("../shared/games.bbs", "a3/qzfiles.bbs");
  EXPECT_EQ(run_.run({"--follow-symlinks", "test.cfg", "3"}), kExitDone);
  EXPECT_TRUE(std::filesystem::is_symlink("a3/qzfiles.bbs"));
  EXPECT_EQ(read_file("shared/games.bbs"),
            rewritten_listing(3, "Games", "NO", "YES"));
  EXPECT_EQ(read_file("a3/qzfiles.bak"), listing_of(3));
  // Neither the backup nor a temporary is left beside the shared file; the backup stands in the
  // area's own directory.
  EXPECT_EQ(list_directory("shared"), std::vector<std::string>{"games.bbs"});
}
#endif

TEST_F(ListcapsRunTest, AreaNamesNeverBreakTheHeaderOverThreeRuns) {
  // A Ctrl-Z in a header ends the listing for every reader, so a later run
  // would see no file lines; a CR or LF plants a line that a later run
  // counts and copies. Each is a space in the title, run after run.
  const std::string file_lines =
      "ONE.ZIP         1,000 01-02-94  First\r\n"
      "TWO.ZIP           234 01-02-94  Second\r\n";
  // The two files add up to 1,000 + 234 bytes. A line planted by the area's name, or file lines
  // cut off by a Ctrl-Z, would change these totals.
  const ListingStats stats{2, 1234};
  for (char byte : {'\x1A', '\r', '\n'}) {
    const std::string b(1, byte);
    // The byte at the start, in the middle, at the end, and as the whole name.
    const std::string names[] = {b + "EvilName", "Evil" + b + "Name",
                                 "EvilName" + b, b + b + b};
    for (const std::string& name : names) {
      std::string shown = name;
      std::replace(shown.begin(), shown.end(), byte, ' ');
      DescribedArea described;
      described.name = name;
      described.listing_dir = "a1/";
      write_areas({described});
      std::filesystem::create_directory("a1");
      // The same directory serves all the names, so the backup of the round before must go.
      std::filesystem::remove("a1/qzfiles.bak");
      ASSERT_TRUE(write_file("a1/qzfiles.bbs", " old header\r\n" + file_lines));
      const std::string expected =
          rewritten(1, shown, "NO", "NO", "NO", file_lines, stats);
      // The second and third runs read what the run before wrote. The same bytes each time show
      // that the old header is dropped whole and that nothing of it is counted as a file.
      for (int run = 1; run <= 3; ++run) {
        EXPECT_EQ(run_.run({"test.cfg"}), kExitDone);
        EXPECT_EQ(read_file("a1/qzfiles.bbs"), expected)
            << "byte " << int(byte) << " in " << shown << ", run " << run;
      }
      // After three runs the backup is the output of the second, which equals that of the third,
      // and no longer the listing the test wrote.
      EXPECT_EQ(read_file("a1/qzfiles.bak"), expected) << shown;
    }
  }
}

TEST_F(ListcapsRunTest, SkipMessageDoesNotClearTheRestOfRow16) {
  // The missing listing of area 1 leaves a longer message on row 16 than
  // the skip of area 2 that is written over its start.
  std::filesystem::create_directory("a_long_directory_name");
  std::vector<DescribedArea> areas_described(2);
  areas_described[0].listing_dir = "a_long_directory_name/";
  areas_described[1].listing_dir = "d2/";
  areas_described[1].cdrom = 1;
  write_areas(areas_described);
  EXPECT_EQ(run_.run({"test.cfg"}), kExitDone);
  const std::string earlier =
      "Attempting to Create a_long_directory_name/qzfiles.bbs";
  const std::string skip = "File Area 2 is a CD-ROM Area...Skipping!";
  // The skip message takes 40 columns and the earlier one 54, so "me/qzfiles.bbs" stays visible
  // from column 41 on.
  EXPECT_EQ(run_.row(16), skip + earlier.substr(skip.size()));
}

TEST_F(ListcapsRunTest, CdromModeRewritesCdromAreasAsNumberedListings) {
  make_board();
  // In this mode the listing of CD-ROM area N is qzfiles.N in the configured directory and its
  // backup is qzfile.N, without the s. The listing in the area's own directory is left alone. Only
  // area 2 has a numbered listing before the run.
  ASSERT_TRUE(write_file("cdrom/qzfiles.2",
                         "DISC.ZIP          500 01-01-94  On the disc\r\n"));
  EXPECT_EQ(run_.run({"test.cfg", "rom"}), kExitDone);
  for (int n : {1, 3, 4, 6}) expect_rewritten(n);
  for (int n : {2, 5}) expect_untouched(n);
  EXPECT_EQ(read_file("cdrom/qzfiles.2"),
            rewritten(2, "Disc One", "YES", "NO", "NO",
                      "DISC.ZIP          500 01-01-94  On the disc\r\n",
                      ListingStats{1, 500}));
  EXPECT_EQ(read_file("cdrom/qzfile.2"),
            "DISC.ZIP          500 01-01-94  On the disc\r\n");
  // Area 5's listing was missing: created, then rewritten with no files.
  EXPECT_EQ(read_file("cdrom/qzfiles.5"),
            rewritten(5, "Disc Two", "YES", "NO", "NO", "", ListingStats{}));
  // The listing was created empty before its rewrite, so its backup is empty as well.
  EXPECT_EQ(read_file("cdrom/qzfile.5"), "");
  EXPECT_EQ(list_directory("cdrom"),
            (std::vector<std::string>{"qzfile.2", "qzfile.5", "qzfiles.2",
                                      "qzfiles.5"}));

  EXPECT_EQ(run_.row(9), "Processing File Area:  6");
  // Area 6 is an ordinary area and writes no message, so both rows still show those of area 5. A
  // missing listing that could be created does not change the exit code.
  EXPECT_EQ(run_.row(15), "Error Locating cdrom/qzfiles.5");
  EXPECT_EQ(run_.row(16), "Attempting to Create cdrom/qzfiles.5");
}

TEST_F(ListcapsRunTest, DeleteBackupModeWritesDelbakAndTouchesNoListing) {
  make_board();
  ASSERT_TRUE(
      write_file("delbak.bat", "an older batch file that is longer\r\n"));
  // The whole word chooses the same mode as the D and d of other tests.
  EXPECT_EQ(run_.run({"test.cfg", "Delete"}), kExitDone);
  EXPECT_EQ(read_file("delbak.bat"),
            "@ECHO OFF\r\n"
            "del a1\\qzfiles.bak\r\n"
            "del a3\\qzfiles.bak\r\n"
            "del a4\\qzfiles.bak\r\n"
            "del a6\\qzfiles.bak\r\n");
  // No backup exists on this board, as expect_untouched confirms, and still four lines were
  // written: the script names where the backups would be. The areas skipped as CD-ROM areas get no
  // line.
  for (int n = 1; n <= 6; ++n) expect_untouched(n);
  expect_no_temporaries();
  EXPECT_EQ(run_.row(9), "Processing File Area:  6");
  EXPECT_EQ(run_.row(16), "File Area 5 is a CD-ROM Area...Skipping!");
}

#ifndef _WIN32  // a shell script
TEST_F(ListcapsRunTest, ScriptShWritesDelbakShInsteadAndTouchesNoListing) {
  make_board();
  ASSERT_TRUE(write_file("delbak.sh", "an older script that is longer\n"));
  EXPECT_EQ(run_.run({"--script", "sh", "test.cfg", "D"}), kExitDone);
  EXPECT_EQ(read_file("delbak.sh"),
            "#!/bin/sh\n"
            "set -u\n"
            "cd -- '" + run_.dir().path() + "' || exit 1\n"
            "rm -f -- 'a1/qzfiles.bak'\n"
            "rm -f -- 'a3/qzfiles.bak'\n"
            "rm -f -- 'a4/qzfiles.bak'\n"
            "rm -f -- 'a6/qzfiles.bak'\n");
  // A run writes one of the two scripts, so asking for sh must not make the batch file too.
  EXPECT_FALSE(file_exists("delbak.bat"));
  for (int n = 1; n <= 6; ++n) expect_untouched(n);
  expect_no_temporaries();
  EXPECT_EQ(run_.row(9), "Processing File Area:  6");
  EXPECT_EQ(run_.row(16), "File Area 5 is a CD-ROM Area...Skipping!");
  EXPECT_TRUE(run_.reported().empty());

  // The dry run reports the lines delbak.sh would get, and makes nothing.
  std::filesystem::remove("delbak.sh");
  // The option stands last and is joined by = here, while above it stood first as two words; both
  // forms must choose delbak.sh.
  EXPECT_EQ(run_.run({"-n", "test.cfg", "D", "--script=sh"}), kExitDone);
  std::vector<std::string> report = lines_of(run_.output());
  // One line comes before the areas and then one for each of the six, so report[n] is that of area
  // n.
  ASSERT_EQ(report.size(), 7u);
  EXPECT_EQ(report[1], "1\tdel line\ta1/qzfiles.bak\t\t\t\t0");
  EXPECT_EQ(report[2], "2\tskip cd-rom\td2/qzfiles.bbs\t\t\t\t0");
  EXPECT_FALSE(file_exists("delbak.sh"));
}

// Only a path that names no file here, or one with a byte no DOS name
// could hold, is refused; in single quotes the shell expands nothing, so
// a ! or a ' is kept.
TEST_F(ListcapsRunTest, DelbakShKeepsEveryByteAndRefusesPathsThatNameNoFile) {
  // Areas 3 to 6 are refused: 3 for the | in its name, 4 and 5 because they start as network
  // paths, 6 for a drive without a mapping. The other three get a line with their bytes unchanged.
  write_area_dirs({"!PATH!/", "it's $HOME/", "bad|pipe/", "\\\\HOST\\S\\",
                   "\\/host/", "E:\\BBS\\", "\x80\xE9\xFF/"});
  // Refused areas change the exit code but do not stop the walk; the script is still put in place
  // with the lines of the other areas.
  EXPECT_EQ(run_.run({"test.cfg", "D", "--script", "sh"}), kExitAreaFailed);
  EXPECT_EQ(read_file("delbak.sh"),
            "#!/bin/sh\n"
            "set -u\n"
            "cd -- '" + run_.dir().path() + "' || exit 1\n"
            "rm -f -- '!PATH!/qzfiles.bak'\n"
            "rm -f -- 'it'\\''s $HOME/qzfiles.bak'\n"
            "rm -f -- '\x80\xE9\xFF/qzfiles.bak'\n");
  EXPECT_EQ(run_.row(16), "File Area 6 Path Unsafe for delbak.sh...Skipping!");
  EXPECT_EQ(
      run_.reported(),
      (std::vector<std::string>{
          "File Area 3 Path Unsafe for delbak.sh...Skipping!: the path holds "
          "a byte no DOS file name can hold",
          "File Area 4 Path Unsafe for delbak.sh...Skipping!: a network path "
          "names no file here",
          "File Area 5 Path Unsafe for delbak.sh...Skipping!: a network path "
          "names no file here",
          "File Area 6 Path Unsafe for delbak.sh...Skipping!: drive E: has no "
          "mapping; give one with --drive E:=DIR"}));
}

TEST_F(ListcapsRunTest, ScriptOutsideDeleteBackupModeIsIgnoredAndSaysSo) {
  make_board();
  // The ignored option gives a note and no report, so the run counts as done and rewrites area 3
  // as it would without it.
  EXPECT_EQ(run_.run({"--script", "sh", "test.cfg", "3"}), kExitDone);
  expect_rewritten(3);
  EXPECT_FALSE(file_exists("delbak.sh"));
  EXPECT_FALSE(file_exists("delbak.bat"));
  EXPECT_EQ(run_.screen().notes(),
            std::vector<std::string>{"--script is ignored: only delete-backup "
                                     "mode (D) writes a script"});
  EXPECT_TRUE(run_.reported().empty());
}

TEST_F(ListcapsRunTest, DelbakShThatCannotBeWrittenEndsTheRunAndKeepsTheOldOne) {
  const std::string old_script = "#!/bin/sh\nrm -f -- 'old/qzfiles.bak'\n";
  const struct {
    const char* what;
    // When true, a directory is put where delbak.sh belongs and no failure is armed, so op has no
    // effect.
    bool directory;
    FsOp op;
    const char* message;
    const char* reason;
  } cases[] = {
      {"delbak.sh is a directory", true, FsOp::kRead,
       "\a\aError Opening delbak.sh!\a\a", "not a regular file"},
      {"the current directory cannot be told", false, FsOp::kCurrentDirectory,
       "\a\aError Opening delbak.sh!\a\a", kDefaultFailureReason},
      {"delbak.sh write fails", false, FsOp::kWrite,
       "\a\aError Writing delbak.sh!\a\a", kDefaultFailureReason},
      {"delbak.sh rename fails", false, FsOp::kRenameReplacing,
       "\a\aError Writing delbak.sh!\a\a", kDefaultFailureReason},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // This run has a temporary directory of its own, which becomes the current one, so make_board
    // builds a fresh board there and nothing of the case before is met.
    ProgramRun run(run_listcaps);
    make_board();
    if (c.directory) {
      std::filesystem::create_directory("delbak.sh");
    } else {
      ASSERT_TRUE(write_file("delbak.sh", old_script));
      run.fs().fail(c.op, 1);
    }
    EXPECT_EQ(run.run({"--script", "sh", "test.cfg", "D"}), kExitFatal);
    // What goes wrong while the script is being created is reported as an error in opening; what
    // goes wrong when it is finished, after the walk, as an error in writing.
    EXPECT_EQ(run.reported(),
              std::vector<std::string>{std::string(c.message) + ": " + c.reason});
    if (!c.directory) {
      EXPECT_EQ(read_file("delbak.sh"), old_script);
    }
    EXPECT_FALSE(file_exists("delbak.bat"));
    for (int n = 1; n <= 6; ++n) expect_untouched(n);
    expect_no_temporaries();
  }
}
#endif

#ifndef _WIN32  // a symbolic link, and names Windows does not allow
TEST_F(ListcapsRunTest, DelbakQuotesOrRefusesPathsAnInterpreterWouldMisread) {
  std::filesystem::create_directory("own");
  // The path own/ needs no quotes and holds no refused byte. It is refused only because its
  // listing is a link to its backup, and a del line would delete the listing's contents.
  ASSERT_TRUE(write_file("own/qzfiles.bak", "the listing\r\n"));
  std::filesystem::create_symlink("qzfiles.bak", "own/qzfiles.bbs");
  write_area_dirs({"my files/", "bad|pipe/", "100%/", "ok/", "tab\t/", "own/",
                   "a&b/"});
  EXPECT_EQ(run_.run({"test.cfg", "D"}), kExitAreaFailed);
  EXPECT_EQ(read_file("delbak.bat"),
            "@ECHO OFF\r\n"
            "del \"my files\\qzfiles.bak\"\r\n"
            "del \"100%%\\qzfiles.bak\"\r\n"
            "del ok\\qzfiles.bak\r\n"
            "del \"a&b\\qzfiles.bak\"\r\n");
  EXPECT_EQ(read_file("own/qzfiles.bak"), "the listing\r\n");
  // Area 7 comes later but gets its line and writes no message, so the row keeps that of area 6.
  EXPECT_EQ(run_.row(16), "File Area 6 Path Unsafe for delbak.bat...Skipping!");
  EXPECT_EQ(run_.reported(),
            (std::vector<std::string>{
                "File Area 2 Path Unsafe for delbak.bat...Skipping!",
                "File Area 5 Path Unsafe for delbak.bat...Skipping!",
                "File Area 6 Path Unsafe for delbak.bat...Skipping!"}));
}

// Windows would look the network path up.
TEST_F(ListcapsRunTest, DelbakWritesBackslashesAndMakesNoNetworkPath) {
  // With the slashes turned, areas 1, 4 and 6 would begin with two backslashes and so name a
  // network path that the board did not write. Area 3 was written that way and is kept. The lone
  // slash of area 2 becomes one backslash.
  write_area_dirs({"//host/share/", "/S/Q/", "\\\\SERVER\\BBS\\", "/\\host/",
                   "old\xFF" "files/", "\\/host/"});
  EXPECT_EQ(run_.run({"test.cfg", "D"}), kExitAreaFailed);
  EXPECT_EQ(read_file("delbak.bat"),
            "@ECHO OFF\r\n"
            "del \\S\\Q\\qzfiles.bak\r\n"
            "del \\\\SERVER\\BBS\\qzfiles.bak\r\n"
            "del \"old\xFF" "files\\qzfiles.bak\"\r\n");
  EXPECT_EQ(run_.reported(),
            (std::vector<std::string>{
                "File Area 1 Path Unsafe for delbak.bat...Skipping!",
                "File Area 4 Path Unsafe for delbak.bat...Skipping!",
                "File Area 6 Path Unsafe for delbak.bat...Skipping!"}));
}
#endif

// Under cmd /V:ON a !NAME! is expanded in quotes as well: the line could
// name any other file.
TEST_F(ListcapsRunTest, DelbakRefusesPathsThatDelayedExpansionWouldChange) {
  // Doubling the % or putting a ^ before the ! does not help, so areas 4 and 5 are refused like
  // the plain cases. Only area 2 gets a line.
  write_area_dirs({"!PATH!/", "ok/", "my !files/", "100%!/", "a^!b/"});
  EXPECT_EQ(run_.run({"test.cfg", "D"}), kExitAreaFailed);
  EXPECT_EQ(read_file("delbak.bat"), "@ECHO OFF\r\ndel ok\\qzfiles.bak\r\n");
  EXPECT_EQ(run_.row(16), "File Area 5 Path Unsafe for delbak.bat...Skipping!");
  EXPECT_EQ(run_.reported(),
            (std::vector<std::string>{
                "File Area 1 Path Unsafe for delbak.bat...Skipping!",
                "File Area 3 Path Unsafe for delbak.bat...Skipping!",
                "File Area 4 Path Unsafe for delbak.bat...Skipping!",
                "File Area 5 Path Unsafe for delbak.bat...Skipping!"}));
  // The dry run tells the same.
  EXPECT_EQ(run_.run({"-n", "test.cfg", "D"}), kExitAreaFailed);
  std::vector<std::string> report = lines_of(run_.output());
  // One line before the areas and one for each of the five.
  ASSERT_EQ(report.size(), 6u);
  EXPECT_EQ(report[1], "1\trefuse\t!PATH!/qzfiles.bak\t\t\t\t0");
  EXPECT_EQ(report[2], "2\tdel line\tok/qzfiles.bak\t\t\t\t0");
}

TEST_F(ListcapsRunTest, EmptyDefinitionFileOrOnlyCdromAreasGiveAnEmptyWalk) {
  ASSERT_TRUE(write_file("areas.dat", ""));
  ASSERT_TRUE(write_file("test.cfg", config_text("areas.dat")));
  EXPECT_EQ(run_.run({"test.cfg"}), kExitDone);
  // With no area in the file the label stands alone, without a number.
  EXPECT_EQ(run_.row(9), "Processing File Area:");
  EXPECT_EQ(run_.run({"test.cfg", "d"}), kExitDone);
  // The script is made even when no area gives a line, so an older one with its del lines does not
  // stay in place.
  EXPECT_EQ(read_file("delbak.bat"), "@ECHO OFF\r\n");

  std::vector<DescribedArea> areas_described(2);
  // The areas have no name and no directory. As both are CD-ROM areas they are skipped without a
  // failure, and the number on row 9 still moves on.
  for (DescribedArea& described : areas_described) described.cdrom = 1;
  write_areas(areas_described);
  EXPECT_EQ(run_.run({"test.cfg", "d"}), kExitDone);
  EXPECT_EQ(read_file("delbak.bat"), "@ECHO OFF\r\n");
  EXPECT_EQ(run_.row(9), "Processing File Area:  2");
}

TEST_F(ListcapsRunTest, SingleAreaRewritesOnlyTheRequestedArea) {
  make_board();
  EXPECT_EQ(run_.run({"test.cfg", "3"}), kExitDone);
  expect_rewritten(3);
  for (int n : {1, 2, 4, 5, 6}) expect_untouched(n);
  EXPECT_EQ(run_.row(9), "Processing File Area:  3");
  // Row 10 is left out, since it shows the header number. The blank row 16 shows that the CD-ROM
  // areas were not even announced as skipped: only the requested area is handled.
  expect_rows_blank(11, 16);
  EXPECT_TRUE(run_.reported().empty());
}

TEST_F(ListcapsRunTest, SingleAreaRefusesACdromArea) {
  make_board();
  // In a run over all areas a CD-ROM area is passed over with a note. Asked for by its number it
  // is a failure, with a report, bells and another exit code.
  EXPECT_EQ(run_.run({"test.cfg", "5"}), kExitAreaFailed);
  for (int n = 1; n <= 6; ++n) expect_untouched(n);
  EXPECT_TRUE(list_directory("cdrom").empty());
  EXPECT_EQ(run_.row(9), "File Area 5 is A CD-ROM area Aborting");
  EXPECT_EQ(run_.screen().color_at(1, 9), kLightRed);
  // Two bells before the message and two after it; the screen counts them and keeps them out of
  // the row's text.
  EXPECT_EQ(run_.screen().bell_count(), 4);
  EXPECT_EQ(run_.reported(),
            std::vector<std::string>{
                "\a\aFile Area 5 is A CD-ROM area Aborting\a\a"});
}

TEST_F(ListcapsRunTest, SingleAreaThatNoRecordHasIsNotFound) {
  make_board();
  struct NotFoundCase {
    const char* argument;
    const char* message;
    // What standard error says first of a word that is no plain number.
    const char* read_as = nullptr;
  };
  // A word without a number is read as 0, which no area has. A number too large for 64 bits
  // becomes the largest one instead of wrapping round to an area that exists.
  const NotFoundCase cases[] = {
      {"7", "File Area #7 not found...."},
      {"0", "File Area #0 not found...."},
      {"-1", "File Area #-1 not found....",
       "the mode '-1' is read as area -1"},
      {"abc", "File Area #0 not found....", "the mode 'abc' is read as area 0"},
      // Cut to 16 bits this would be area 3.
      {"65539", "File Area #65539 not found...."},
      {"99999999999999999999", "File Area #9223372036854775807 not found...."},
  };
  for (const NotFoundCase& c : cases) {
    EXPECT_EQ(run_.run({"test.cfg", c.argument}), kExitFatal) << c.argument;
    EXPECT_EQ(run_.row(15), c.message);
    // The label of row 9 is not written, so a number without an area cannot be mistaken for one
    // that was processed.
    EXPECT_EQ(run_.row(9), "") << c.argument;
    EXPECT_EQ(run_.screen().bell_count(), 0) << c.argument;
    std::vector<std::string> reported;
    // The log first tells how the word was read and then that no such area exists. Plain numbers,
    // 0 and the oversized one included, give the second message alone.
    if (c.read_as != nullptr) reported.push_back(c.read_as);
    reported.push_back(c.message);
    EXPECT_EQ(run_.reported(), reported);
    for (int n = 1; n <= 6; ++n) expect_untouched(n);
  }
}

TEST_F(ListcapsRunTest, ShortLastPieceOfTheDefinitionFileIsNoArea) {
  make_board();
  // 700 bytes must hold two whole records and a part of the third, as the checks below expect area
  // 2 to be the last. That is so for records of 234 to 350 bytes; with another length the number
  // has to change.
  std::string bytes = read_file("areas.dat").substr(0, 700);
  ASSERT_TRUE(write_file("areas.dat", bytes));
  EXPECT_EQ(run_.run({"test.cfg", "3"}), kExitFatal);
  EXPECT_EQ(run_.row(15), "File Area #3 not found....");
  // Over all areas the cut record simply ends the walk and is no error. Asked for by number, the
  // same area ends the run above as not found.
  EXPECT_EQ(run_.run({"test.cfg"}), kExitDone);
  EXPECT_EQ(run_.row(9), "Processing File Area:  2");
  expect_rewritten(1);
  expect_untouched(3);
}

TEST_F(ListcapsRunTest, ThreeArgumentsMeanAllAreas) {
  make_board();
  // With three arguments the D is not taken as a mode, so the listings are rewritten and no script
  // is made.
  EXPECT_EQ(run_.run({"test.cfg", "D", "extra"}), kExitDone);
  for (int n : {1, 3, 4, 6}) expect_rewritten(n);
  EXPECT_FALSE(file_exists("delbak.bat"));
}

// Options are taken out before the argument rules count the arguments.
TEST_F(ListcapsRunTest, OptionsNeverCountAsArguments) {
  make_board();
  // Were -q counted there would be three arguments, and the listings would be rewritten as in the
  // test before. The D keeps its meaning.
  EXPECT_EQ(run_.run({"test.cfg", "D", "-q"}), kExitDone);
  EXPECT_TRUE(file_exists("delbak.bat"));
  for (int n : {1, 3, 4, 6}) expect_untouched(n);
}

TEST_F(ListcapsRunTest, UnknownOptionTouchesNothingAndExitsOne) {
  make_board();
  std::vector<std::string> before = list_directory(".");
  EXPECT_EQ(run_.run({"test.cfg", "--x"}), kExitFatal);
  EXPECT_EQ(run_.errors(),
            "listcaps: unknown option '--x'\n"
            "Usage: listcaps [OPTION]... [CONFIG [D | R | AREA]]\n"
            "Try 'listcaps --help' for more information.\n");
  // The command line is refused before the banner is drawn, so the screen is empty and the
  // complaint stands on standard error alone.
  EXPECT_EQ(run_.screen().final_screen_text(), "");
  EXPECT_EQ(list_directory("."), before);
  for (int n = 1; n <= 6; ++n) expect_untouched(n);
}

TEST_F(ListcapsRunTest, FailedRewriteGoesOnWithTheNextAreaAndExitsTwo) {
  make_board();
  // A directory under the backup's name can be neither deleted nor replaced.
  std::filesystem::create_directories("a3/qzfiles.bak/keep");
  EXPECT_EQ(run_.run({"test.cfg"}), kExitAreaFailed);
  // Areas 4 and 6 come after the failed area 3, so their rewrite shows that the walk went on.
  for (int n : {1, 4, 6}) expect_rewritten(n);
  // The failed area keeps its listing under its own name, with the old contents.
  EXPECT_EQ(read_file("a3/qzfiles.bbs"), listing_of(3));
  EXPECT_EQ(run_.row(15),
            "Error While Renaming a3/qzfiles.bbs to a3/qzfiles.bak");
  EXPECT_EQ(run_.row(9), "Processing File Area:  6");
}

TEST_F(ListcapsRunTest, RandomHeaderNumberIsDrawnOnce) {
  make_board("0");
  // The header number 0 leaves the choice to the random source, which the test sets so that the
  // number on row 10 is known beforehand.
  run_.set_draw(32767);
  EXPECT_EQ(run_.run({"test.cfg", "4"}), kExitDone);
  EXPECT_EQ(run_.row(10), " Using Header Number:  9");
  EXPECT_EQ(run_.random().draws(), 1);
}

TEST_F(ListcapsRunTest, NoArgumentsAndNoConfigurationShowTheUsageScreen) {
  EXPECT_EQ(run_.run({}), kExitFatal);
  struct Row {
    int row;
    std::string text;
    int color;
  };
  // A colour of -1 marks a row that must be blank and has no colour to check.
  const Row rows[] = {
      {9, "Cannot Open Config File Listcaps.cfg!", kBlinkingYellow},
      {10, "", -1},
      {11, "Usage:   LISTCAPS <config.name> [file_area]", kLightRed},
      {12, "                         ^             ^", kYellow},
      {13, "                         Needed        Optional", kYellow},
      {14, "", -1},
      {15, "   PLEASE SEE LISTCAPS.DOC FOR MORE DETAILS!", kWhite},
      {16, "", -1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(run_.row(r.row), r.text) << "row " << r.row;
    if (r.color < 0) continue;
    for (int column = 1; column <= static_cast<int>(r.text.size()); ++column) {
      // Columns count from 1 and the string from 0. The blanks are passed over, as the gaps in the
      // text need not carry its colour.
      if (r.text[column - 1] == ' ') continue;
      EXPECT_EQ(run_.screen().color_at(column, r.row), r.color)
          << column << "," << r.row;
    }
  }
  // The seven blanks after the last text are written in white too.
  EXPECT_EQ(run_.screen().text_at(45, 15, 7), std::string(7, ' '));
  EXPECT_EQ(run_.screen().color_at(51, 15), kWhite);
  EXPECT_EQ(run_.screen().bell_count(), 4);
  // The screen gives the short name alone, while the log adds the full path, with the upper-case
  // name, and the system's reason. The reason is taken from another missing name, so the test does
  // not fix the system's wording.
  EXPECT_EQ(run_.reported(),
            std::vector<std::string>{
                "\a\aCannot Open Config File Listcaps.cfg (" +
                run_.dir().path_of("LISTCAPS.CFG") + ")!\a\a: " +
                reason_opening("nosuch.cfg")});
  EXPECT_EQ(run_.screen().usage_hints(),
            std::vector<std::string>{"See listcaps(1) or LISTCAPS.DOC."});
  EXPECT_TRUE(list_directory(".").empty());
}

TEST_F(ListcapsRunTest, ADefaultConfigurationThatIsADirectoryGivesItsOwnReason) {
  // Not the lower-case name's "No such file": the name is there, as a
  // directory, which cannot be opened.
  std::filesystem::create_directory("LISTCAPS.CFG");
  EXPECT_EQ(run_.run({}), kExitFatal);
  EXPECT_EQ(run_.row(9), "Cannot Open Config File Listcaps.cfg!");
  EXPECT_EQ(run_.reported(),
            std::vector<std::string>{
                "\a\aCannot Open Config File Listcaps.cfg (" +
                run_.dir().path_of("LISTCAPS.CFG") + ")!\a\a: Is a directory"});
}

TEST_F(ListcapsRunTest, NoArgumentsReadListcapsCfgInEitherCase) {
  make_board();
  ASSERT_TRUE(write_file("listcaps.cfg", config_text("areas.dat")));
  EXPECT_EQ(run_.run({}), kExitDone);
  expect_rewritten(1);
  // Where both stand, the upper-case name wins.
  ASSERT_TRUE(write_file("LISTCAPS.CFG", config_text("missing.dat")));
  EXPECT_EQ(run_.run({}), kExitFatal);
  // The two configurations name different area files, so the name in the error tells which of them
  // was read.
  EXPECT_EQ(run_.row(9), "Error Opening missing.dat!");
}

TEST_F(ListcapsRunTest, ConfigurationThatExistsButCannotBeOpenedIsNotReplaced) {
  make_board();
  ASSERT_TRUE(write_file("LISTCAPS.CFG", config_text("missing.dat")));
  ASSERT_TRUE(write_file("listcaps.cfg", config_text("areas.dat")));
  // The lower-case file is good and would rewrite the board. The listings left untouched show that
  // it is tried only when the upper-case name is missing, and not when that file is there and
  // fails to open.
  run_.fs().fail(FsOp::kOpenForReading);
  EXPECT_EQ(run_.run({}), kExitFatal);
  EXPECT_EQ(run_.row(9), "Cannot Open Config File Listcaps.cfg!");
  for (int n = 1; n <= 6; ++n) expect_untouched(n);
}

// What is put on the board before the run: an older delbak.bat that has to survive, a directory in
// the place of delbak.bat, or one that is named where a configuration or area file is expected.
enum class Setup { kNone, kDelbakFile, kDelbakDirectory, kConfigDirectory };

struct FatalCase {
  const char* what;
  std::vector<std::string> args;
  std::string config;  // written as test.cfg unless empty
  Setup setup;
  // Counts only where fail_nth is above 0; the rows in which nothing is armed name kRead just to
  // fill the place.
  FsOp fail_op;
  int fail_nth;         // 0: nothing fails
  std::string message;  // as reported, bells included
  std::string reason;   // what the log adds after ": "
  bool walked;  // the failure came after the walk, which skipped 2 and 5
  // The start-up file the message names, which the log names from the
  // root too; empty for none.
  std::string opened = {};
};

// A message is shown on the screen without its bells, while the reported text keeps them, so one
// expected string serves both checks.
std::string without_bells(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\a'), text.end());
  return text;
}

TEST_F(ListcapsRunTest, FatalErrorsEndTheRunWithExitOneAndTouchNothing) {
  // Only the third line, with its 73 characters, is too long; the other lines are good, so nothing
  // else can end the run.
  const std::string too_long = "Board\r\nareas.dat\r\n" + std::string(73, 'x') +
                               "\r\n\r\ncdrom/\r\n1\r\n";
  const std::string good = config_text("areas.dat");
  const std::string open_delbak = "\a\aError Opening delbak.bat!\a\a";
  const std::string write_delbak = "\a\aError Writing delbak.bat!\a\a";

  const std::string fault = kDefaultFailureReason;
  const std::vector<std::string> d = {"test.cfg", "D"};
  // clang-format off
  const FatalCase cases[] = {
      {"named configuration missing", {"nosuch.cfg"}, "", Setup::kNone,
       FsOp::kRead, 0, "\a\aError Opening nosuch.cfg!\a\a",
       reason_opening("nosuch.cfg"), false, "nosuch.cfg"},
      {"named configuration is a directory", {"cfgdir"}, "",
       Setup::kConfigDirectory, FsOp::kRead, 0, "\a\aError Opening cfgdir!\a\a",
       "Is a directory", false, "cfgdir"},
      {"area definition file missing", {"test.cfg"}, config_text("nosuch.dat"),
       Setup::kNone, FsOp::kRead, 0, "\a\aError Opening nosuch.dat!\a\a",
       reason_opening("nosuch.dat"), false, "nosuch.dat"},
      {"area definition file is a directory", {"test.cfg"},
       config_text("cfgdir"), Setup::kConfigDirectory, FsOp::kRead, 0,
       "\a\aError Opening cfgdir!\a\a", "Is a directory", false, "cfgdir"},
      {"empty list path", {"test.cfg"}, config_text(""), Setup::kNone,
       FsOp::kRead, 0, "\a\aError Opening !\a\a", reason_opening(""), false},
      {"configuration line too long", d, too_long, Setup::kNone, FsOp::kRead, 0,
       "Configuration File Line To Long!  Please Run Config!!\a\a", "", false},
      {"delbak.bat is a directory", d, good, Setup::kDelbakDirectory,
       FsOp::kRead, 0, open_delbak, "not a regular file", false},
      {"delbak.bat temporary cannot be created", d, good, Setup::kNone,
       FsOp::kCreateTemporary, 1, open_delbak, fault, false},
      {"delbak.bat write fails", d, good, Setup::kDelbakFile,
       FsOp::kWrite, 1, write_delbak, fault, true},
      {"delbak.bat flush fails", d, good, Setup::kDelbakFile,
       FsOp::kFlush, 1, write_delbak, fault, true},
      {"delbak.bat close fails", d, good, Setup::kDelbakFile,
       FsOp::kClose, 1, write_delbak, fault, true},
      {"delbak.bat rename fails", d, good, Setup::kDelbakFile,
       FsOp::kRenameReplacing, 1, write_delbak, fault, true},
  };
  // clang-format on
  const std::string old_delbak = "@ECHO OFF\r\ndel old/qzfiles.bak\r\n";
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case in a board of its own.
    ProgramRun run(run_listcaps);
    make_board();
    // make_board wrote a good test.cfg, which must not hide a case that brings its own or needs
    // none.
    std::filesystem::remove("test.cfg");
    if (!c.config.empty()) {
      ASSERT_TRUE(write_file("test.cfg", c.config));
    }
    if (c.setup == Setup::kDelbakDirectory) {
      std::filesystem::create_directory("delbak.bat");
    } else if (c.setup == Setup::kConfigDirectory) {
      std::filesystem::create_directory("cfgdir");
    } else if (c.setup == Setup::kDelbakFile) {
      ASSERT_TRUE(write_file("delbak.bat", old_delbak));
    }
    if (c.fail_nth > 0) run.fs().fail(c.fail_op, c.fail_nth);

    EXPECT_EQ(run.run(c.args), kExitFatal);
    // An armed failure has to strike; otherwise the run ended for a reason the case does not mean.
    EXPECT_EQ(run.fs().failure_struck(), c.fail_nth > 0);
    EXPECT_EQ(run.row(9), without_bells(c.message));
    // Only the length check keeps the light red it found; the open and
    // write failures blink and leave the colour white.
    bool blinks = c.message.front() == '\a';
    EXPECT_EQ(run.screen().color_at(1, 9),
              blinks ? kBlinkingYellow : kLightRed);
    if (blinks) {
      EXPECT_EQ(run.screen().color(), kWhite);
    }
    EXPECT_EQ(
        run.screen().bell_count(),
        static_cast<int>(std::count(c.message.begin(), c.message.end(), '\a')));
    std::vector<std::string> skipped;
    // delbak.bat is written and renamed only when it is finished, after the walk, so in these
    // cases the skipped areas were announced first. The other cases fail before any area is read.
    if (c.walked) {
      skipped = {"File Area 2 is a CD-ROM Area...Skipping!",
                 "File Area 5 is a CD-ROM Area...Skipping!"};
    }
    EXPECT_EQ(run.screen().notes(), skipped);
    std::string logged = c.message;
    if (!c.opened.empty()) {
      // The log has the full path in brackets between the name and the "!", as in "nosuch.cfg
      // (PATH)!". Searching for the name together with its "!" finds that place.
      logged.replace(logged.find(c.opened + "!"), c.opened.size(),
                     c.opened + " (" + run.dir().path_of(c.opened) + ")");
    }
    std::vector<std::string> reported;
    reported.push_back(c.reason.empty() ? logged : logged + ": " + c.reason);
    EXPECT_EQ(run.reported(), reported);
    expect_rows_blank(run, 11, 15);
    EXPECT_EQ(run.row(16),
              c.walked ? "File Area 5 is a CD-ROM Area...Skipping!" : "");
    for (int n = 1; n <= 6; ++n) expect_untouched(n);
    if (c.setup == Setup::kDelbakFile) {
      // Whichever step fails, the older script must stay whole, since a half-written one could be
      // run later.
      EXPECT_EQ(read_file("delbak.bat"), old_delbak);
    } else if (c.setup == Setup::kNone) {
      EXPECT_FALSE(file_exists("delbak.bat"));
    }
    expect_no_temporaries();
  }
}

TEST_F(ListcapsRunTest, UnattendedRunLogsEveryMessageAsOneUtf8Line) {
  make_board();
  // A control byte in a directory shows as its glyph; the listing cannot be
  // created, since no DOS name could hold such a byte, and the log says so.
  std::vector<DescribedArea> areas_described(3);
  areas_described[0].listing_dir = "a1/";
  areas_described[1].listing_dir = "d2/";
  areas_described[1].cdrom = 1;
  // The bytes 01, 0D and 0A each become the glyph that code page 437 shows for them, so the CR LF
  // in the name cannot split a log line in two.
  areas_described[2].listing_dir = "gone\x01\r\n/";
  write_areas(areas_described);
  std::ostringstream messages;
  std::ostringstream final_screen;
  TextConsole console(messages, final_screen, LogSettings{"listcaps", false});
  EXPECT_EQ(run_.run_on(console, {"test.cfg"}), kExitAreaFailed);
  // The log has the messages in the order of the walk and then a summary that accounts for all
  // three areas: one rewritten, one skipped, one failed.
  EXPECT_EQ(messages.str(),
            "listcaps: File Area 2 is a CD-ROM Area...Skipping!\n"
            "listcaps: Error Locating gone\u263A\u266A\u25D9/qzfiles.bbs: the "
            "path holds a byte no DOS file name can hold\n"
            "listcaps: Attempting to Create gone\u263A\u266A\u25D9/qzfiles.bbs\n"
            "listcaps: Error Creating gone\u263A\u266A\u25D9/qzfiles.bbs: the "
            "path holds a byte no DOS file name can hold\n"
            "listcaps: 1 area rewritten, 0 created, 1 skipped (CD-ROM), 1 "
            "failed\n");
  // The final screen is looked at only after finish. The line ends on both sides of the searched
  // text make sure that it is a whole row.
  console.finish();
  EXPECT_NE(final_screen.str().find("\nProcessing File Area:  3\n"),
            std::string::npos)
      << final_screen.str();

  // A fatal message goes to the log without its bells.
  std::ostringstream fatal_messages;
  std::ostringstream fatal_screen;
  TextConsole fatal_console(fatal_messages, fatal_screen,
                            LogSettings{"listcaps", false});
  EXPECT_EQ(run_.run_on(fatal_console, {"nosuch.cfg"}), kExitFatal);
  EXPECT_EQ(fatal_messages.str(),
            "listcaps: Error Opening nosuch.cfg (" +
                run_.dir().path_of("nosuch.cfg") +
                ")!: " + reason_opening("nosuch.cfg") + "\n");

  // A quiet run keeps the failures and drops the notes: the skipped CD-ROM
  // area, the missing listing it would create. The summary stays, since
  // an area failed.
  std::ostringstream quiet_messages;
  // Built without a stream for the final screen, so only the log is left to compare.
  TextConsole quiet_console(quiet_messages, nullptr,
                            LogSettings{"listcaps", true});
  // The same board runs a second time: area 1 is rewritten again and area 3 fails again, so the
  // counts of the summary are those of the first run.
  EXPECT_EQ(run_.run_on(quiet_console, {"test.cfg"}), kExitAreaFailed);
  EXPECT_EQ(quiet_messages.str(),
            "listcaps: Error Creating gone\u263A\u266A\u25D9/qzfiles.bbs: the "
            "path holds a byte no DOS file name can hold\n"
            "listcaps: 1 area rewritten, 0 created, 1 skipped (CD-ROM), 1 "
            "failed\n");
  quiet_console.finish();
}

TEST_F(ListcapsRunTest, HelpAndVersionPrintAndTouchNothing) {
  make_board();
  std::vector<std::string> before = list_directory(".");
  EXPECT_EQ(run_.run({"--help"}), kExitDone);
  EXPECT_EQ(run_.output(), listcaps_help());
  EXPECT_EQ(run_.screen().final_screen_text(), "");
  EXPECT_EQ(run_.run({"--version"}), kExitDone);
  EXPECT_EQ(run_.output(), "listcaps " CAPS_VERSION "\n");
  EXPECT_EQ(run_.screen().final_screen_text(), "");
  EXPECT_TRUE(run_.reported().empty());
  EXPECT_EQ(list_directory("."), before);
  for (int n = 1; n <= 6; ++n) expect_untouched(n);
  // Wherever it stands, but not after a lone "--".
  EXPECT_EQ(run_.run({"LISTCAPS.CFG", "--help", "3"}), kExitDone);
  EXPECT_EQ(run_.output(), listcaps_help());
  // After the lone "--" the word is the name of a configuration file, which does not exist, so the
  // run ends with an open error and prints no help.
  EXPECT_EQ(run_.run({"--", "--help"}), kExitFatal);
  EXPECT_EQ(run_.row(9), "Error Opening --help!");
  EXPECT_EQ(run_.output(), "");
}

// The board line of header style 1: the name centred in 25 columns, the odd
// space in front, inside 26 blanks on each side of the box.
std::string style_1_board_row(const std::string& name) {
  // "Test Board", 10 bytes, leaves 15 free columns: 8 go in front and 7 behind, which gives 34 and
  // 33 blanks. The name must have no more than 25 bytes, as the difference is unsigned.
  std::size_t free = 25 - name.size();
  return "\xBA" + std::string(26 + free - free / 2, ' ') + name +
         std::string(26 + free / 2, ' ') + "\xBA\r\n";
}

// The fourth line of a listing, its CR LF included.
std::string fourth_line(const std::string& listing) {
  std::size_t at = 0;
  for (int line = 1; line < 4; ++line) at = listing.find('\n', at) + 1;
  return listing.substr(at, listing.find('\n', at) + 1 - at);
}

TEST_F(ListcapsRunTest, ConfigurationSavedByAUtf8EditorGivesTheBoardItsName) {
  // As Notepad saves it: a byte order mark, then UTF-8.
  const std::string notepad =
      "\xEF\xBB\xBF" "Caf\xC3\xA9 Corner\r\nareas.dat\r\nGr\xC3\xBC\xC3\x9F" "e"
      "\r\nSecond free line\r\ncdrom/\r\n1\r\n";
  // The configuration is read before the areas are walked, so the notes about its encoding come
  // before these two.
  const std::string skipped[] = {"File Area 2 is a CD-ROM Area...Skipping!",
                                 "File Area 5 is a CD-ROM Area...Skipping!"};
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string board_row;
    std::vector<std::string> notes;
  } cases[] = {
      {"by default",
       {"test.cfg"},
       style_1_board_row("Caf\x82 Corner"),
       {"The UTF-8 byte order mark at the start of test.cfg was dropped",
        "The texts of test.cfg were read as UTF-8 and written in code page 437",
        skipped[0], skipped[1]}},
      {"as bytes", {"--config-encoding", "cp437", "test.cfg"},
       style_1_board_row("\xEF\xBB\xBF" "Caf\xC3\xA9 Corner"),
       {skipped[0], skipped[1]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run(run_listcaps);
    make_board();
    ASSERT_TRUE(write_file("test.cfg", notepad));
    ASSERT_EQ(run.run(c.args), kExitDone);
    const std::string listing = read_file("a1/qzfiles.bbs");
    // Read as UTF-8, the two bytes C3 A9 become the single byte 82 and the name takes 11 columns.
    // Read as code page 437, the mark and both bytes stay and it takes 15, so the blanks on both
    // sides differ as well.
    EXPECT_EQ(fourth_line(listing), c.board_row);
    // The default case is the one with a single argument, so the count tells whether the free text
    // must have been converted, with 81 and E1 for its two non-ASCII letters.
    EXPECT_EQ(listing.find("Gr\x81\xE1" "e") != std::string::npos,
              c.args.size() == 1);
    EXPECT_EQ(run.screen().notes(), c.notes);
    EXPECT_TRUE(run.reported().empty());
  }
}

TEST_F(ListcapsRunTest, UnderUtf8ACharacterWithoutItsCp437FormEndsTheRun) {
  make_board();
  // E2 82 AC is the euro sign, which code page 437 does not have. With UTF-8 demanded, the run
  // stops and names the line and the character instead of putting another one in its place.
  ASSERT_TRUE(write_file("test.cfg", "Price \xE2\x82\xAC\r\nareas.dat\r\n"
                                     "\r\n\r\ncdrom/\r\n1\r\n"));
  EXPECT_EQ(run_.run({"--config-encoding=utf-8", "test.cfg"}), kExitFatal);
  const std::string message =
      "Configuration File Line 1: U+20AC Not In Code Page 437!  Please Run "
      "Config!!\a\a";
  EXPECT_EQ(run_.row(9), without_bells(message));
  // The message is reported with its bells and without a further reason, as no operation of the
  // system failed.
  EXPECT_EQ(run_.reported(), std::vector<std::string>{message});
  for (int n = 1; n <= 6; ++n) expect_untouched(n);
  expect_no_temporaries();
}

}  // namespace
}  // namespace caps
