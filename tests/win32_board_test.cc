// Both programs on boards as Windows keeps them: DOS paths with drive
// letters and backslashes, listings marked hidden or system, a listing on
// another drive, and the built programs writing their final screen to a
// file.
#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "disccaps/disccaps_entry.h"
#include "listcaps/area_description.h"
#include "listcaps/listcaps_entry.h"
#include "platform/text_console.h"
#include "tests/support/program_run.h"
#include "tests/support/win32_drive.h"
#include "tests/support/win32_process.h"

namespace caps {
namespace {

// Builds boards in a temporary directory, runs the two programs on them and compares exit codes,
// screens and files. The helpers write listings, area files and configurations with DOS line ends.
// A test runs a program inside this process through the fixture's ProgramRun, or starts the built
// executable with run_program. The temporary directory is the current directory when a test
// begins, so relative names land in it, and the order of SetCurrentDirectoryA calls matters. A run
// may rewrite its board, so comparing two runs takes two boards.
std::string dos(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// Puts a CR before each LF whatever stands before it, so the text must have bare LF line ends:
// "a\nb\n" becomes "a\r\nb\r\n", but a CR LF would come out as CR CR LF.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Makes the last directory of the path alone, so parents come first. The ASSERT leaves just this
// helper; the calling test runs on after a failure.
void make_directory(const std::string& path) {
  ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
}

// Four lines with one file entry among them. Area 2 gives AREA2.ZIP with size 2,000, so listings
// mixed up between areas show in a comparison.
std::string listing_of(int area) {
  std::string n = std::to_string(area);
  return dos({" an old header row", "\xC9\xCD\xCD\xBB",
              "AREA" + n + ".ZIP       " + n + ",000 01-02-94  File " + n,
              "\x02 a group line"});
}

// Absolute, drive letter and backslashes, in capitals as DOS wrote them.
std::string dos_spelling(const std::string& path) {
  char full[MAX_PATH * 2];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  std::string out(full, length);
  CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

// A path of the board as a Linux board writes it, relative with '/', or as
// a DOS board does.
std::string spelled(const std::string& root, const std::string& relative,
                    bool dos_paths) {
  // The relative form works only while the board's root is the current directory, so a test must
  // change to it before the run.
  if (!dos_paths) return relative;
  // With the root C:\T\DOS, "AREA1/" becomes C:\T\DOS\AREA1\; the closing separator is kept, as
  // the listing's name follows it directly.
  std::string path = root + "\\" + relative;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return dos_spelling(path);
}

// Three areas of a board in `root`, with its configuration "board.cfg".
void write_listcaps_board(const std::string& root, bool dos_paths) {
  make_directory(root);
  make_directory(root + "\\cdrom");
  std::vector<DescribedArea> areas_described;
  const char* names[] = {"Utilities", "Games", "Docs"};
  for (int area = 1; area <= 3; ++area) {
    std::string dir = "AREA" + std::to_string(area) + "/";
    make_directory(root + "\\" + dir);
    ASSERT_TRUE(
        write_file(root + "\\" + dir + "qzfiles.bbs", listing_of(area)));
    DescribedArea described;
    described.name = names[area - 1];
    described.listing_dir = spelled(root, dir, dos_paths);
    // The relative form has 6 characters, "AREA1/", but the DOS form carries the whole temporary
    // directory and can pass 60. Stopping here leaves areas.dat and board.cfg unwritten, with a
    // message that names the cause.
    ASSERT_LE(described.listing_dir.size(), 60u)
        << "the temporary directory is too deep for an area record";
    described.free_download = area == 2;
    areas_described.push_back(described);
  }
  ASSERT_TRUE(write_file(root + "\\areas.dat", encode_area_file(areas_described)));
  ASSERT_TRUE(write_file(
      root + "\\board.cfg",
      dos({"Test Board", spelled(root, "areas.dat", dos_paths), "Free one",
           "Free two", spelled(root, "cdrom/", dos_paths), "1"})));
}

// The screen of a run, row by row.
std::vector<std::string> rows(const ProgramRun& run) {
  std::vector<std::string> all;
  for (int row = 1; row <= kScreenRows; ++row) all.push_back(run.row(row));
  return all;
}

class Win32ListcapsTest : public ::testing::Test {
 protected:
  Win32ListcapsTest() : listcaps_(run_listcaps) {}
  ProgramRun listcaps_;
};

class Win32DisccapsTest : public ::testing::Test {
 protected:
  Win32DisccapsTest() : disccaps_(run_disccaps) {}
  ProgramRun disccaps_;
};

TEST_F(Win32ListcapsTest, DosPathsGiveTheListingsOfLinuxPaths) {
  const std::string root = listcaps_.dir().path();
  write_listcaps_board(root + "\\linux", false);
  write_listcaps_board(root + "\\DOS", true);

  SetCurrentDirectoryA((root + "\\linux").c_str());
  ASSERT_EQ(listcaps_.run({"board.cfg"}), kExitDone);
  // Copied before the next run, after which the same ProgramRun holds the DOS board's screen.
  std::vector<std::string> linux_screen = rows(listcaps_);
  // The DOS board runs from elsewhere: its paths are absolute.
  SetCurrentDirectoryA(root.c_str());
  ASSERT_EQ(listcaps_.run({"DOS\\BOARD.CFG"}), kExitDone);

  // Equal screens also mean that the spelling of a board path shows nowhere on them.
  EXPECT_EQ(rows(listcaps_), linux_screen);
  for (int area = 1; area <= 3; ++area) {
    std::string dir = "\\AREA" + std::to_string(area) + "\\";
    EXPECT_EQ(read_file("DOS" + dir + "qzfiles.bbs"),
              read_file("linux" + dir + "qzfiles.bbs"))
        << "area " << area;
    // Checked against the text first written, since comparing the boards with each other would
    // miss a mistake common to both.
    EXPECT_EQ(read_file("DOS" + dir + "qzfiles.bak"), listing_of(area));
  }
}

// A board moved from another machine: its paths are on a drive Q: that the
// drive map makes a directory here. delbak.bat then runs on this machine,
// so its lines name the directories the map gives.
TEST_F(Win32ListcapsTest, TheDriveMapTranslatesTheBoardsDrive) {
  const std::string root = listcaps_.dir().path();
  make_directory("q");
  make_directory("q\\AREA1");
  ASSERT_TRUE(write_file("q\\AREA1\\QZFILES.BBS", listing_of(1)));
  std::vector<DescribedArea> areas(2);
  areas[0].name = "Mapped";
  areas[0].listing_dir = "q:\\area1\\";
  areas[1].name = "Relative";
  // No separator follows the colon, so the path is relative to the drive's current directory; the
  // map is expected to start it at q, giving q\AREA1. Both areas thus name one listing.
  areas[1].listing_dir = "Q:AREA1\\";
  ASSERT_TRUE(write_file("q\\AREAS.DAT", encode_area_file(areas)));
  ASSERT_TRUE(write_file("board.cfg", dos({"Test Board", "Q:\\AREAS.DAT",
                                           "Free one", "Free two",
                                           "Q:\\CDROM\\", "1"})));
  const std::string drive = "Q:=" + root + "\\q";
  ASSERT_EQ(listcaps_.run({"--drive", drive, "board.cfg", "D"}), kExitDone)
      << listcaps_.row(9);
  // Two areas with one directory give two equal lines. AREA1 has the case found on the disk, not
  // the "area1" of the first record.
  EXPECT_EQ(read_file("delbak.bat"),
            dos({"@ECHO OFF", "del " + root + "\\q\\AREA1\\qzfiles.bak",
                 "del " + root + "\\q\\AREA1\\qzfiles.bak"}));
  ASSERT_EQ(listcaps_.run({"-n", "--drive", drive, "board.cfg"}), kExitDone);
  // Each row has the path as the board spells it, then as resolved: q:\area1\qzfiles.bbs becomes
  // q\AREA1\QZFILES.BBS under the root, with the names as made above. Of the listing's four lines,
  // one is a file of 1,000 bytes and two are dropped.
  EXPECT_EQ(listcaps_.output(),
            "area\taction\tboard_path\tresolved_path\tfiles\tbytes\tdropped\n"
            "1\trewrite\tq:\\area1\\qzfiles.bbs\t" + root +
                "\\q\\AREA1\\QZFILES.BBS\t1\t1000\t2\n"
            "2\trewrite\tQ:AREA1\\qzfiles.bbs\t" + root +
                "\\q\\AREA1\\QZFILES.BBS\t1\t1000\t2\n");
}

TEST_F(Win32DisccapsTest, CdromListNamingDosPathsGivesTheListingsOfLinuxPaths) {
  const std::string root = disccaps_.dir().path();
  for (const char* board : {"linux", "DOS"}) {
    make_directory(root + "\\" + board);
    make_directory(root + "\\" + board + "\\DISC1");
    ASSERT_TRUE(
        write_file(root + "\\" + board + "\\DISC1\\GAMES.BBS", listing_of(1)));
    ASSERT_TRUE(
        write_file(root + "\\" + board + "\\DISC1\\UTILS.BBS", listing_of(2)));
  }
  const std::string disc = dos_spelling(root + "\\DOS\\DISC1\\");
  ASSERT_TRUE(write_file("linux\\cdareas.lst",
                         dos({"[Areas]", "DiskName Disc One",
                              "1 DISC1/GAMES.BBS", "2 DISC1/UTILS.BBS"})));
  // The second name is in lower case although the file was made as UTILS.BBS, so finding it has to
  // ignore case.
  ASSERT_TRUE(
      write_file("DOS\\cdareas.lst",
                 dos({"[Areas]", "DiskName Disc One", "1 " + disc + "GAMES.BBS",
                      "2 " + disc + "utils.bbs"})));
  for (const char* board : {"linux", "DOS"}) {
    // Names cdareas.lst without a directory, so each board has to be run from its own directory.
    ASSERT_TRUE(write_file(std::string(board) + "\\disc.cfg",
                           dos({"Test Board", "cdareas.lst", "Free one",
                                "Free two", "cdrom/", "9"})));
  }

  SetCurrentDirectoryA((root + "\\linux").c_str());
  ASSERT_EQ(disccaps_.run({"disc.cfg"}), kDisccapsAllRewritten);
  std::vector<std::string> linux_screen = rows(disccaps_);
  SetCurrentDirectoryA((root + "\\DOS").c_str());
  ASSERT_EQ(disccaps_.run({"DISC.CFG"}), kDisccapsAllRewritten);
  SetCurrentDirectoryA(root.c_str());

  EXPECT_EQ(rows(disccaps_), linux_screen);
  for (const char* listing : {"GAMES.BBS", "UTILS.BBS"}) {
    EXPECT_EQ(read_file(std::string("DOS\\DISC1\\") + listing),
              read_file(std::string("linux\\DISC1\\") + listing))
        << listing;
  }
  // The backup's name has no directory, so it lands in the current directory: one qzfiles.bak
  // beside the board's configuration, not one by each listing.
  EXPECT_EQ(read_file("DOS\\qzfiles.bak"), read_file("linux\\qzfiles.bak"));
}

TEST_F(Win32DisccapsTest, ListingOnAnotherDriveIsARenameFailureAndKept) {
  OtherDrive other;
  if (!other.ok()) GTEST_SKIP() << other.why_not();
  const std::string listing = other.path() + "GAMES.BBS";
  ASSERT_TRUE(write_file(listing, listing_of(1)));
  ASSERT_TRUE(write_file(
      "cdareas.lst", dos({"[Areas]", "DiskName Disc One", "1 " + listing})));
  ASSERT_TRUE(write_file(
      "disc.cfg", dos({"Test Board", "cdareas.lst", "a", "b", "cdrom/", "9"})));

  EXPECT_EQ(disccaps_.run({"disc.cfg"}), kDisccapsAreaFailed);
  EXPECT_EQ(disccaps_.row(15),
            "Error While Renaming " + listing + " to qzfiles.bak");
  // The listing keeps its bytes and neither drive gets a backup: a failed rename must not turn
  // into a copy and a delete.
  EXPECT_EQ(read_file(listing), listing_of(1));
  EXPECT_FALSE(file_exists("qzfiles.bak"));
  EXPECT_FALSE(file_exists(other.path() + "qzfiles.bak"));
}

class Win32AttributeTest : public Win32ListcapsTest,
                           public ::testing::WithParamInterface<DWORD> {};

TEST_P(Win32AttributeTest, HiddenOrSystemListingCountsAsMissingAndIsKept) {
  make_directory("a1");
  ASSERT_TRUE(write_file("a1\\qzfiles.bbs", listing_of(1)));
  ASSERT_TRUE(SetFileAttributesA("a1\\qzfiles.bbs", GetParam()));
  DescribedArea described;
  described.name = "Utilities";
  described.listing_dir = "a1\\";
  ASSERT_TRUE(write_file("areas.dat", encode_area_file({described})));
  ASSERT_TRUE(write_file(
      "test.cfg", dos({"Test Board", "areas.dat", "a", "b", "cdrom\\", "1"})));

  EXPECT_EQ(listcaps_.run({"test.cfg"}), kExitAreaFailed);
  // A listing that counts as missing makes the program try to create it, and that fails because
  // the name is taken.
  EXPECT_EQ(listcaps_.row(15), "Error Creating a1\\qzfiles.bbs");
  EXPECT_EQ(listcaps_.row(16), "Attempting to Create a1\\qzfiles.bbs");
  EXPECT_EQ(read_file("a1\\qzfiles.bbs"), listing_of(1));
  EXPECT_EQ(GetFileAttributesA("a1\\qzfiles.bbs") & GetParam(), GetParam());
  EXPECT_FALSE(file_exists("a1\\qzfiles.bak"));
}

INSTANTIATE_TEST_SUITE_P(Attributes, Win32AttributeTest,
                         ::testing::Values(FILE_ATTRIBUTE_HIDDEN,
                                           FILE_ATTRIBUTE_SYSTEM),
                         [](const auto& info) {
                           // googletest puts this in the test's name, which then ends in /Hidden
                           // or /System instead of /0 or /1.
                           return std::string(
                               info.param == FILE_ATTRIBUTE_HIDDEN ? "Hidden"
                                                                   : "System");
                         });

// The built program, its standard output and error files: the same final
// screen and messages as a run on a virtual screen, each line ending in
// CR LF.
TEST_F(Win32ListcapsTest, BuiltProgramWritesItsScreenWithCrLf) {
  const std::string root = listcaps_.dir().path();
  // The area file names a missing area directory, so that a message is
  // reported as well.
  for (const std::string& board : {root, root + "\\exe"}) {
    // The run inside this process rewrites the listing under root, so the built program gets an
    // untouched twin in root\exe. The root exists already, and making it again would fail.
    if (board != root) make_directory(board);
    make_directory(board + "\\a1");
    ASSERT_TRUE(write_file(board + "\\a1\\qzfiles.bbs", listing_of(1)));
    DescribedArea present;
    present.name = "Utilities";
    present.listing_dir = "a1\\";
    DescribedArea missing;
    missing.name = "Gone";
    missing.listing_dir = "gone\\";
    ASSERT_TRUE(write_file(board + "\\areas.dat",
                           encode_area_file({present, missing})));
    ASSERT_TRUE(
        write_file(board + "\\board.cfg",
                   dos({"Test Board", "areas.dat", "a", "b", "cdrom\\", "1"})));
  }
  // The log as the built program's standard error has it: reports and
  // notes in their order.
  std::ostringstream log;
  std::ostringstream final_screen;
  TextConsole console(log, final_screen, LogSettings{"listcaps", false});
  ASSERT_EQ(listcaps_.run_on(console, {"board.cfg"}), kExitAreaFailed);
  console.finish();

  const std::string program =
      std::string(CAPS_BINARY_DIR) + "/listcaps/listcaps.exe";
  ProcessEnd end = run_program(program, {"board.cfg"}, root + "\\exe",
                               root + "\\out.txt", root + "\\err.txt");
  ASSERT_TRUE(end.exited_with(kExitAreaFailed)) << end.describe();
  EXPECT_EQ(read_file(root + "\\out.txt"),
            console.screen().final_screen_text("\r\n"));
  // Two empty logs would compare equal below, so the log must be shown to hold something first.
  EXPECT_FALSE(log.str().empty());
  EXPECT_EQ(read_file(root + "\\err.txt"), with_crlf(log.str()));

  end = run_program(program, {"--version"}, root, root + "\\out.txt",
                    root + "\\err.txt");
  ASSERT_TRUE(end.exited_with(kExitDone)) << end.describe();
  ASSERT_EQ(listcaps_.run({"--version"}), kExitDone);
  EXPECT_EQ(read_file(root + "\\out.txt"), with_crlf(listcaps_.output()));
}

// delbak.bat run by cmd with delayed expansion on: a board path holding
// !NAME! would be expanded there, in quotes or not, and delete what the
// variable names. Such a path gets no line; the others' backups go.
TEST_F(Win32ListcapsTest, DelbakUnderDelayedExpansionDeletesOnlyTheBackups) {
  const std::string root = listcaps_.dir().path();
  std::vector<DescribedArea> areas;
  // Areas 2 and 3 hold the variable, once without and once with a space, as a path with a space
  // needs quotes in a batch file.
  for (const char* dir :
       {"a1\\", "!CAPS_VICTIM!\\", "my !CAPS_VICTIM!\\", "a2\\"}) {
    DescribedArea area;
    area.listing_dir = dir;
    areas.push_back(area);
  }
  ASSERT_TRUE(write_file(root + "\\areas.dat", encode_area_file(areas)));
  ASSERT_TRUE(write_file(root + "\\board.cfg",
                         dos({"Test Board", "areas.dat", "a", "b", "cdrom\\", "1"})));
  // With CAPS_VICTIM set to "victim", the two unsafe paths would expand to "victim\" and "my
  // victim\". Both exist with a backup in them, so a wrong deletion leaves a trace.
  for (const char* dir : {"a1", "a2", "victim", "my victim"}) {
    make_directory(root + "\\" + dir);
    ASSERT_TRUE(write_file(root + "\\" + dir + "\\qzfiles.bak", "backup\r\n"));
  }
  // An area left out makes the exit code kExitAreaFailed, though delbak.bat is still written for
  // the others.
  EXPECT_EQ(listcaps_.run({"board.cfg", "D"}), kExitAreaFailed);
  EXPECT_EQ(read_file(root + "\\delbak.bat"),
            dos({"@ECHO OFF", "del a1\\qzfiles.bak", "del a2\\qzfiles.bak"}));
  EXPECT_EQ(listcaps_.row(16), "File Area 3 Path Unsafe for delbak.bat...Skipping!");

  ASSERT_TRUE(SetEnvironmentVariableA("CAPS_VICTIM", "victim"));
  char system_directory[MAX_PATH];
  UINT length = GetSystemDirectoryA(system_directory, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::string cmd = std::string(system_directory, length) + "\\cmd.exe";
  // Delayed expansion is off in cmd by default; without /V:ON the exclamation marks would be plain
  // characters and the test would prove nothing.
  ProcessEnd end = run_program(cmd, {"/V:ON", "/C", "delbak.bat"}, root,
                               root + "\\out.txt", root + "\\err.txt");
  // Cleared before the assertion below, which returns on failure and would leave the variable set
  // for later tests.
  SetEnvironmentVariableA("CAPS_VICTIM", nullptr);
  ASSERT_TRUE(end.ended) << end.describe();
  EXPECT_FALSE(file_exists(root + "\\a1\\qzfiles.bak"));
  EXPECT_FALSE(file_exists(root + "\\a2\\qzfiles.bak"));
  EXPECT_EQ(read_file(root + "\\victim\\qzfiles.bak"), "backup\r\n");
  EXPECT_EQ(read_file(root + "\\my victim\\qzfiles.bak"), "backup\r\n");
  EXPECT_EQ(list_directory(root),
            (std::vector<std::string>{"a1", "a2", "areas.dat", "board.cfg",
                                      "delbak.bat", "err.txt", "my victim",
                                      "out.txt", "victim"}));
}

TEST_F(Win32ListcapsTest, BuiltProgramStartedWithoutOutputHandles) {
  // A file opened later must never be taken for standard output or error:
  // delbak.bat holds its lines alone, and the skip message goes nowhere.
  const std::string root = listcaps_.dir().path();
  // The same area stands before and after a CD-ROM area, so the two equal lines expected below
  // show that the work goes on after the skip.
  DescribedArea area;
  area.listing_dir = "a1\\";
  DescribedArea cdrom;
  cdrom.listing_dir = "d2\\";
  cdrom.cdrom = 1;
  ASSERT_TRUE(write_file(root + "\\areas.dat", encode_area_file({area, cdrom, area})));
  ASSERT_TRUE(write_file(root + "\\board.cfg",
                         dos({"Test Board", "areas.dat", "a", "b", "cdrom\\", "1"})));
  const std::string program =
      std::string(CAPS_BINARY_DIR) + "/listcaps/listcaps.exe";
  ProcessEnd end = run_program(program, {"board.cfg", "D"}, root, "", "");
  // Skipping a CD-ROM area is no failure, unlike an unsafe path. The directories a1 and d2 were
  // not made, so a run with "D" does not need them.
  ASSERT_TRUE(end.exited_with(kExitDone)) << end.describe();
  EXPECT_EQ(read_file(root + "\\delbak.bat"),
            dos({"@ECHO OFF", "del a1\\qzfiles.bak", "del a1\\qzfiles.bak"}));
}

}  // namespace
}  // namespace caps
