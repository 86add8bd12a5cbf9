// The DOS sample board of examples/ on Linux: its files name their paths as
// DOS wrote them, and its drives are directories here. (Under Windows the
// same board runs in tests/sample_board_linux_wine.sh.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/board_path.h"
#include "disccaps/disccaps_entry.h"
#include "listcaps/area_description.h"
#include "listcaps/listcaps_entry.h"
#include "tests/support/program_run.h"

namespace caps {
namespace {

namespace fs = std::filesystem;

// Runs listcaps and disccaps on a working copy of the board and checks what they say and which
// files they touch. The fixture copies kDosBoard to a directory named board, encodes the area file
// there and makes board the current directory, so the relative paths in the tests and in the drive
// mappings start from it. A test then runs an entry function through a ProgramRun and compares
// exit status, screen rows, reported lines or dry-run output with the text it expects. Changes on
// disk show up by comparing a snapshot, or just its names, from before and after the run.
// kDosBoard itself is only read, as the reference for the listings as they were.
const std::string kDosBoard = std::string(CAPS_SOURCE_DIR) + "/examples/dosboard";

// Everything of the tree that a run could change: each entry's bytes,
// permissions and times.
using Snapshot = std::map<std::string, std::string>;

// Keys are paths that begin with root as given, so snapshot(".") yields "./c/BBS" and
// snapshot("..") yields "../board/c/BBS"; expected names must be spelled the same way. The root
// directory itself is not an entry.
Snapshot snapshot(const std::string& root) {
  Snapshot taken;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().generic_string();
    std::string facts = std::to_string(static_cast<int>(entry.status().permissions()));
    if (entry.is_regular_file()) facts += "|" + read_file(path);
    struct stat status;
    // The change time is kept beside the modification time because a program can set the latter
    // back but not the former. A file rewritten with the same bytes therefore still differs, and a
    // directory differs once an entry in it was made or removed.
    if (::lstat(path.c_str(), &status) == 0) {
      facts += "|" + std::to_string(status.st_mtim.tv_sec) + "." +
               std::to_string(status.st_mtim.tv_nsec) + "|" +
               std::to_string(status.st_ctim.tv_sec) + "." +
               std::to_string(status.st_ctim.tv_nsec);
    }
    taken[path] = facts;
  }
  return taken;
}

// The names come out in the map's sorted order, which is why the tests sort their expected lists
// before comparing.
std::vector<std::string> names_under(const std::string& root) {
  std::vector<std::string> names;
  for (const Snapshot::value_type& entry : snapshot(root)) {
    names.push_back(entry.first);
  }
  return names;
}

class DosBoardTest : public ::testing::Test {
 protected:
  // fs::copy has no overwrite option here and throws on a file that already exists, so a test must
  // start where no copied board lies yet. The checks are EXPECT since the ASSERT macros return
  // from the function and cannot be used in a constructor.
  DosBoardTest() : listcaps_(run_listcaps), disccaps_(run_disccaps) {
    fs::copy(kDosBoard, "board", fs::copy_options::recursive);
    std::vector<DescribedArea> areas;
    std::string error;
    EXPECT_TRUE(parse_area_description(read_file("board/areas.txt"), areas,
                                       error))
        << error;
    EXPECT_TRUE(write_file("board/c/BBS/AREAS.DAT", encode_area_file(areas)));
    fs::current_path("board");
  }
  // Steps back to the directory the constructor started from; a sibling of board such as ../plain
  // has the same parent. This runs before the two ProgramRun members are destroyed.
  ~DosBoardTest() override { fs::current_path(".."); }

  // The board's two drives, as the README runs it.
  std::vector<std::string> with_drives(std::vector<std::string> args) {
    args.insert(args.begin(), {"--drive", "C:=c", "--drive", "D:=d"});
    return args;
  }

  // The listing as the same board with plain Linux paths gets it.
  std::string plain_listing(const std::string& dos_listing) {
    return read_file("../plain/" + dos_listing);
  }

  ProgramRun listcaps_;
  ProgramRun disccaps_;
};

TEST_F(DosBoardTest, RunsWithItsTwoDrivesAsAPlainLinuxBoardWould) {
  // The same board with its paths made Linux paths of the same files.
  fs::copy(".", "../plain", fs::copy_options::recursive);
  std::vector<DescribedArea> plain = {
      {"Utilities & Archivers", "c/BBS/FILES/UTILS/", 0, 0, 0},
      {"Shareware CD Vol. 1", "d/CDLIST/", 0, 1, 0},
      {"Games", "c/BBS/FILES/GAMES/", 0, 0, 1},
      {"New Uploads", "c/BBS/FILES/NEW/", 1, 0, 0},
  };
  ASSERT_TRUE(write_file("../plain/c/BBS/AREAS.DAT", encode_area_file(plain)));
  // The plain copy gets its listings under the lower-case names that plain_listing reads below,
  // while the DOS side keeps its upper-case files.
  for (const char* dir : {"UTILS", "GAMES"}) {
    std::string at = std::string("../plain/c/BBS/FILES/") + dir + "/";
    fs::rename(at + "QZFILES.BBS", at + "qzfiles.bbs");
  }
  fs::rename("../plain/d/CDLIST/QZFILES.2", "../plain/d/CDLIST/qzfiles.2");
  // The configuration must name the area file and the CD-ROM listing directory by Linux paths too,
  // since the plain run is given no drives.
  write_file("../plain/LISTCAPS.CFG",
             "The DOS Sample Board\r\nc/BBS/AREAS.DAT\r\n"
             "Welcome! This board kept its DOS paths when it moved.\r\n"
             "Its drives C: and D: are directories on this machine now.\r\n"
             "d/CDLIST/\r\n1\r\n");

  // Taken after the plain copy was set up and before the first run, so it holds the encoded area
  // file but no backup.
  std::vector<std::string> before = names_under(".");
  ASSERT_EQ(listcaps_.run(with_drives({"LISTCAPS.CFG", "R"})), kExitDone)
      << listcaps_.row(15);
  // The screen names the board's own text.
  EXPECT_EQ(listcaps_.row(16), "Attempting to Create C:\\BBS\\FILES\\NEW\\qzfiles.bbs");
  // The plain configuration uses relative paths, so its run needs ../plain as current directory;
  // the reads that follow need board again.
  fs::current_path("../plain");
  ASSERT_EQ(listcaps_.run({"LISTCAPS.CFG", "R"}), kExitDone);
  fs::current_path("../board");

  // The existing upper-case listing must have been rewritten under its own name, although the
  // program asks for qzfiles.bbs. The new area had no listing, so there the lower-case name is
  // what gets made.
  EXPECT_EQ(read_file("c/BBS/FILES/UTILS/QZFILES.BBS"),
            plain_listing("c/BBS/FILES/UTILS/qzfiles.bbs"));
  EXPECT_EQ(read_file("c/BBS/FILES/GAMES/QZFILES.BBS"),
            plain_listing("c/BBS/FILES/GAMES/qzfiles.bbs"));
  EXPECT_EQ(read_file("c/BBS/FILES/NEW/qzfiles.bbs"),
            plain_listing("c/BBS/FILES/NEW/qzfiles.bbs"));
  EXPECT_EQ(read_file("d/CDLIST/QZFILES.2"),
            plain_listing("d/CDLIST/qzfiles.2"));
  // Only the backups and the new area's listing are new, each in its area.
  std::vector<std::string> expected = before;
  // The new area gets a backup as well as a listing, and the backup of QZFILES.2 is called
  // qzfile.2 instead of ending in .bak.
  for (const char* made :
       {"./c/BBS/FILES/UTILS/qzfiles.bak", "./c/BBS/FILES/GAMES/qzfiles.bak",
        "./c/BBS/FILES/NEW/qzfiles.bbs", "./c/BBS/FILES/NEW/qzfiles.bak",
        "./d/CDLIST/qzfile.2"}) {
    expected.push_back(made);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_under("."), expected);
  fs::remove_all("../plain");
}

TEST_F(DosBoardTest, ADriveWithNoMappingNamesNoFile) {
  Snapshot drive_d = snapshot("d");
  // D: is not given: the CD-ROM listing of area 2 is on no drive here.
  EXPECT_EQ(listcaps_.run({"--drive", "c:=c", "LISTCAPS.CFG", "R"}),
            kExitAreaFailed);
  std::vector<std::string> reported = listcaps_.reported();
  EXPECT_NE(std::find(reported.begin(), reported.end(),
                      "Error Creating D:\\CDLIST\\qzfiles.2: drive D: has no "
                      "mapping; give one with --drive D:=DIR"),
            reported.end());
  EXPECT_EQ(snapshot("d"), drive_d);
  // Nothing named like the board's text was made anywhere.
  for (const std::string& name : names_under("..")) {
    EXPECT_EQ(name.find('\\'), std::string::npos) << name;
  }

  // Without C: the area definition file itself is on no drive.
  Snapshot untouched = snapshot(".");
  EXPECT_EQ(listcaps_.run({"LISTCAPS.CFG"}), kExitFatal);
  // The screen row holds the bare message, while the reported line adds the bell characters and
  // the reason.
  EXPECT_EQ(listcaps_.row(9), "Error Opening C:\\BBS\\AREAS.DAT!");
  EXPECT_EQ(listcaps_.reported().back(),
            "\a\aError Opening C:\\BBS\\AREAS.DAT!\a\a: drive C: has no "
            "mapping; give one with --drive C:=DIR");
  EXPECT_EQ(snapshot("."), untouched);
}

TEST_F(DosBoardTest, NoBoardPathMakesAFileOutsideTheDirectoriesItNames) {
  // Expected translations: ".." at the drive's root climbs no further, so the first path ends at
  // c/etc/. Trailing dots and spaces fall away from each name, so the last one is
  // c/BBS/FILES/GAMES/. The rooted path needs a current drive, and the network path has no file at
  // all.
  std::vector<DescribedArea> areas = {
      {"Climbs out", "C:\\..\\..\\etc\\", 0, 0, 0},
      {"Rooted", "\\BBS\\FILES\\UTILS\\", 0, 0, 0},
      {"Network", "\\\\HOST\\S\\", 0, 0, 0},
      {"Dots and spaces", "C:\\BBS. \\FILES..\\GAMES \\", 0, 0, 0},
  };
  ASSERT_TRUE(write_file("c/BBS/AREAS.DAT", encode_area_file(areas)));
  struct Case {
    std::vector<std::string> options;
    // The failures; what led to each (Error Locating, Attempting to
    // Create) is noted.
    std::vector<std::string> reported;
    std::vector<std::string> noted;
    // Files new after this run alone, named as names_under("..") spells them.
    std::vector<std::string> made;
  };
  // A resolved path in parentheses follows only the C: area, because the other two failures never
  // got as far as a file. In the second case the rooted area succeeds on c:, yet the status stays
  // kExitAreaFailed because the climbing and network areas still fail; its empty lists mean the
  // messages are not compared.
  const Case cases[] = {
      {{},
       {"Error Creating C:\\..\\..\\etc\\qzfiles.bbs (c/etc/qzfiles.bbs): " +
            reason_locating("c/etc/qzfiles.bbs"),
        "Error Creating \\BBS\\FILES\\UTILS\\qzfiles.bbs: the path is on the "
        "current drive, and none is given; name it with --current-drive X:",
        "Error Creating \\\\HOST\\S\\qzfiles.bbs: a network path names no "
        "file here"},
       {"Error Locating C:\\..\\..\\etc\\qzfiles.bbs (c/etc/qzfiles.bbs): " +
            reason_locating("c/etc/qzfiles.bbs"),
        "Attempting to Create C:\\..\\..\\etc\\qzfiles.bbs "
        "(c/etc/qzfiles.bbs)",
        "Error Locating \\BBS\\FILES\\UTILS\\qzfiles.bbs: the path is on the "
        "current drive, and none is given; name it with --current-drive X:",
        "Attempting to Create \\BBS\\FILES\\UTILS\\qzfiles.bbs",
        "Error Locating \\\\HOST\\S\\qzfiles.bbs: a network path names no "
        "file here",
        "Attempting to Create \\\\HOST\\S\\qzfiles.bbs"},
       {"../board/c/BBS/FILES/GAMES/qzfiles.bak"}},
      {{"--current-drive", "c:"},
       {},
       {},
       {"../board/c/BBS/FILES/UTILS/qzfiles.bak"}},
  };
  for (const Case& c : cases) {
    // Read again for each case, since the runs share one tree: the GAMES backup made by the first
    // run is already there in the second, which adds only the one in UTILS.
    std::vector<std::string> expected = names_under("..");
    expected.insert(expected.end(), c.made.begin(), c.made.end());
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> args = c.options;
    args.push_back("LISTCAPS.CFG");
    EXPECT_EQ(listcaps_.run(with_drives(args)), kExitAreaFailed);
    std::vector<std::string> reported = listcaps_.reported();
    if (!c.reported.empty()) {
      EXPECT_EQ(reported, c.reported);
      EXPECT_EQ(listcaps_.screen().notes(), c.noted);
    }
    EXPECT_EQ(names_under(".."), expected);
  }
}

TEST_F(DosBoardTest, APathWithAByteNoDosNameCanHoldMakesNothing) {
  std::string unholdable;
  // Zero is left out; the 31 control bytes and the seven characters added next make 38 bytes,
  // hence 76 areas. Linux itself accepts these bytes in a file name, so the refusal has to come
  // from the program.
  for (int c = 0x01; c <= 0x1F; ++c) unholdable += static_cast<char>(c);
  unholdable += "\x7F<>\"|*?";
  std::vector<DescribedArea> areas;
  for (char c : unholdable) {
    // In a DOS path and in a plain Linux one alike.
    areas.push_back({"Unholdable", std::string("C:\\BBS\\FI") + c + "LES\\", 0, 0, 0});
    areas.push_back({"Unholdable", std::string("c/BBS/FILES/UT") + c + "ILS/", 0, 0, 0});
  }
  ASSERT_TRUE(write_file("c/BBS/AREAS.DAT", encode_area_file(areas)));
  const Snapshot before = snapshot("..");
  EXPECT_EQ(listcaps_.run(with_drives({"LISTCAPS.CFG"})), kExitAreaFailed);
  EXPECT_EQ(snapshot(".."), before);
  std::vector<std::string> reported = listcaps_.reported();
  // One line for each area, even where the path holds a line feed: 76 areas give 76 reported
  // lines.
  EXPECT_EQ(reported.size(), areas.size());
  for (const std::string& line : reported) {
    EXPECT_NE(line.find("no DOS file name can hold"), std::string::npos) << line;
  }
  EXPECT_EQ(listcaps_.run(with_drives({"-n", "LISTCAPS.CFG"})), kExitAreaFailed);
  std::vector<std::string> report = lines_of(listcaps_.output());
  EXPECT_EQ(report.size(), areas.size() + 1);
  for (const std::string& line : report) {
    // Six tabs separate the seven columns. Two of the areas hold a tab and two a line feed in
    // their paths, so such a byte must not reach the report as it is, or it would add a column or
    // split a line.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;
  }
  EXPECT_EQ(snapshot(".."), before);
}

TEST_F(DosBoardTest, DriveRelativeAndDoubleSeparatorPathsNameTheirDirectories) {
  // An absolute path, so putting "/" before it below gives one that starts with two slashes. That
  // must still be a local Linux path and not a network one like \\HOST\S\.
  const std::string here = fs::current_path().generic_string();
  std::vector<DescribedArea> areas = {
      // From the drive's root: no directory is current on a drive here.
      {"Drive-relative", "C:BBS\\FILES\\UTILS\\", 0, 0, 0},
      // A Linux path, whose "\\" still separates.
      {"Two separators", "/" + here + "/c/BBS\\FILES\\NEW\\", 0, 0, 0},
  };
  ASSERT_TRUE(write_file("c/BBS/AREAS.DAT", encode_area_file(areas)));
  std::vector<std::string> expected = names_under(".");
  for (const char* made :
       {"./c/BBS/FILES/UTILS/qzfiles.bak", "./c/BBS/FILES/NEW/qzfiles.bbs",
        "./c/BBS/FILES/NEW/qzfiles.bak"}) {
    expected.push_back(made);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listcaps_.run(with_drives({"LISTCAPS.CFG"})), kExitDone)
      << listcaps_.row(15);
  EXPECT_EQ(names_under("."), expected);
  // The UTILS listing already existed, so its name alone proves nothing; its text must differ from
  // the reference copy.
  EXPECT_NE(read_file("c/BBS/FILES/UTILS/QZFILES.BBS"),
            read_file(kDosBoard + "/c/BBS/FILES/UTILS/QZFILES.BBS"));
}

TEST_F(DosBoardTest, TwoNamesAlikeButForCaseAreRefused) {
  // Now QZFILES.BBS and QzFiles.bbs both match the wanted qzfiles.bbs when case is ignored.
  // Choosing either could rewrite the wrong file, so the area must fail with its directory
  // unchanged.
  write_file("c/BBS/FILES/GAMES/QzFiles.bbs", "other\r\n");
  Snapshot games_before = snapshot("c/BBS/FILES/GAMES");
  EXPECT_EQ(listcaps_.run(with_drives({"LISTCAPS.CFG"})), kExitAreaFailed);
  EXPECT_EQ(snapshot("c/BBS/FILES/GAMES"), games_before);
  std::vector<std::string> reported = listcaps_.reported();
  EXPECT_NE(std::find(reported.begin(), reported.end(),
                      "Error Locating c:\\bbs\\files\\games\\qzfiles.bbs: the "
                      "name matches QZFILES.BBS and QzFiles.bbs ignoring case, "
                      "and none exactly"),
            reported.end());
  // The other areas were rewritten.
  EXPECT_NE(read_file("c/BBS/FILES/UTILS/QZFILES.BBS"),
            read_file(kDosBoard + "/c/BBS/FILES/UTILS/QZFILES.BBS"));

  // Nor does such a backup get a del line: it could delete another file.
  write_file("c/BBS/FILES/GAMES/QzFiles.bak", "other\r\n");
  EXPECT_EQ(listcaps_.run(with_drives({"LISTCAPS.CFG", "D"})), kExitAreaFailed);
  EXPECT_EQ(listcaps_.row(16), "File Area 3 Path Unsafe for delbak.bat...Skipping!");
  // Area 3 was skipped as unsafe, and area 2 has no line because it is a CD-ROM area. UTILS and
  // NEW keep theirs, as the first run left backups there with exactly the name qzfiles.bak.
  EXPECT_EQ(read_file("delbak.bat"),
            "@ECHO OFF\r\n"
            "del C:\\BBS\\FILES\\UTILS\\qzfiles.bak\r\n"
            "del C:\\BBS\\FILES\\NEW\\qzfiles.bak\r\n");
}

TEST_F(DosBoardTest, MessagesAboutATranslatedPathGiveBothForms) {
  // The listing becomes its backup by way of a hard link, so making that operation fail brings out
  // the renaming error.
  listcaps_.fs().fail(FsOp::kHardLink);
  EXPECT_EQ(listcaps_.run(with_drives({"LISTCAPS.CFG", "1"})), kExitAreaFailed);
  // The screen's text runs on into row 16.
  EXPECT_EQ(listcaps_.row(15) + listcaps_.row(16).substr(0, 5),
            "Error While Renaming C:\\BBS\\FILES\\UTILS\\qzfiles.bbs to "
            "C:\\BBS\\FILES\\UTILS\\qzfiles.bak");
  // The form in parentheses shows the name found on disk, QZFILES.BBS, where the board's text says
  // qzfiles.bbs. The backup does not exist yet, so its name stays in lower case.
  EXPECT_EQ(listcaps_.reported(),
            std::vector<std::string>{
                "Error While Renaming C:\\BBS\\FILES\\UTILS\\qzfiles.bbs "
                "(c/BBS/FILES/UTILS/QZFILES.BBS) to "
                "C:\\BBS\\FILES\\UTILS\\qzfiles.bak "
                "(c/BBS/FILES/UTILS/qzfiles.bak): " +
                std::string(kDefaultFailureReason)});
}

TEST_F(DosBoardTest, DisccapsRewritesTheListingsOfADosList) {
  EXPECT_EQ(disccaps_.run(with_drives({"DISCCAPS.CFG"})), kDisccapsAllRewritten)
      << disccaps_.row(15);
  for (const char* listing : {"d/CDLIST/UTILS.BBS", "d/CDLIST/GAMES.BBS"}) {
    std::string rewritten = read_file(listing);
    EXPECT_NE(rewritten, read_file(kDosBoard + "/" + listing)) << listing;
    EXPECT_NE(rewritten.find("Shareware Disc One Cd-Rom"), std::string::npos);
  }
  // The list names this file d:\cdlist\games.bbs; the existing GAMES.BBS must be rewritten, with
  // no lower-case twin made beside it.
  EXPECT_FALSE(fs::exists("d/CDLIST/games.bbs"));
  EXPECT_TRUE(fs::exists("qzfiles.bak"));
}

TEST_F(DosBoardTest, DelbakKeepsTheBoardsText) {
  // Drive D: can stay unmapped because a CD-ROM area gets no del line. The lines are written
  // although no backup exists yet, and each keeps the letter case of its area path, as the
  // lower-case one of area 3 shows.
  EXPECT_EQ(listcaps_.run({"--drive", "C:=c", "LISTCAPS.CFG", "D"}), kExitDone);
  EXPECT_EQ(read_file("delbak.bat"),
            "@ECHO OFF\r\n"
            "del C:\\BBS\\FILES\\UTILS\\qzfiles.bak\r\n"
            "del c:\\bbs\\files\\games\\qzfiles.bak\r\n"
            "del C:\\BBS\\FILES\\NEW\\qzfiles.bak\r\n");
}

TEST_F(DosBoardTest, DryRunChangesNothingAndReportsEveryArea) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;
  };
  // A value that does not apply leaves its column empty but keeps its tab: a skipped CD-ROM area
  // ends in three tabs and a 0, for no files, no bytes and nothing dropped.
  const std::string header =
      "area\taction\tboard_path\tresolved_path\tfiles\tbytes\tdropped";
  // The CD-ROM area shows how the arguments change the action: it is skipped by default, rewritten
  // as qzfiles.2 with R, and an error when asked for by its number, where the action column
  // carries the message.
  const std::vector<Case> cases = {
      {{"LISTCAPS.CFG"},
       kExitDone,
       {header,
        "1\trewrite\tC:\\BBS\\FILES\\UTILS\\qzfiles.bbs\t"
        "c/BBS/FILES/UTILS/QZFILES.BBS\t5\t1570224\t5",
        "2\tskip cd-rom\tD:\\CDLIST\\qzfiles.bbs\td/CDLIST/qzfiles.bbs\t\t\t0",
        "3\trewrite\tc:\\bbs\\files\\games\\qzfiles.bbs\t"
        "c/BBS/FILES/GAMES/QZFILES.BBS\t3\t2115382\t5",
        "4\tcreate\tC:\\BBS\\FILES\\NEW\\qzfiles.bbs\t"
        "c/BBS/FILES/NEW/qzfiles.bbs\t\t\t0"}},
      {{"-n", "LISTCAPS.CFG", "D"},
       kExitDone,
       {header,
        "1\tdel line\tC:\\BBS\\FILES\\UTILS\\qzfiles.bak\t\t\t\t0",
        "2\tskip cd-rom\tD:\\CDLIST\\qzfiles.bbs\td/CDLIST/qzfiles.bbs\t\t\t0",
        "3\tdel line\tc:\\bbs\\files\\games\\qzfiles.bak\t\t\t\t0",
        "4\tdel line\tC:\\BBS\\FILES\\NEW\\qzfiles.bak\t\t\t\t0"}},
      {{"LISTCAPS.CFG", "R"},
       kExitDone,
       {header,
        "1\trewrite\tC:\\BBS\\FILES\\UTILS\\qzfiles.bbs\t"
        "c/BBS/FILES/UTILS/QZFILES.BBS\t5\t1570224\t5",
        "2\trewrite\tD:\\CDLIST\\qzfiles.2\td/CDLIST/QZFILES.2\t2\t777777\t0",
        "3\trewrite\tc:\\bbs\\files\\games\\qzfiles.bbs\t"
        "c/BBS/FILES/GAMES/QZFILES.BBS\t3\t2115382\t5",
        "4\tcreate\tC:\\BBS\\FILES\\NEW\\qzfiles.bbs\t"
        "c/BBS/FILES/NEW/qzfiles.bbs\t\t\t0"}},
      {{"LISTCAPS.CFG", "2"},
       kExitAreaFailed,
       {header,
        "2\tFile Area 2 is A CD-ROM area Aborting\tD:\\CDLIST\\qzfiles.bbs\t"
        "d/CDLIST/qzfiles.bbs\t\t\t0"}},
  };
  Snapshot before = snapshot(".");
  for (const Case& c : cases) {
    std::vector<std::string> args = with_drives(c.args);
    // Cases that do not bring -n get the long option, ahead of the drives, so both spellings and
    // different positions are tried.
    if (c.args.front() != "-n") args.insert(args.begin(), "--dry-run");
    EXPECT_EQ(listcaps_.run(args), c.status) << c.args.back();
    std::string output = listcaps_.output();
    EXPECT_EQ(lines_of(output), c.lines) << c.args.back();
    for (const std::string& line : lines_of(output)) {
      EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;
    }
    // This also shows that the D mode wrote no delbak.bat.
    EXPECT_EQ(snapshot("."), before) << c.args.back();
  }
  // A dry run returns the status the real run would have, so it is kDisccapsAllRewritten although
  // nothing was written.
  EXPECT_EQ(disccaps_.run(with_drives({"-n", "DISCCAPS.CFG"})),
            kDisccapsAllRewritten);
  EXPECT_EQ(lines_of(disccaps_.output()),
            (std::vector<std::string>{
                header,
                "5\trewrite\tD:\\CDLIST\\UTILS.BBS\td/CDLIST/UTILS.BBS\t4\t1379970\t2",
                "6\trewrite\td:\\cdlist\\games.bbs\td/CDLIST/GAMES.BBS\t4\t510646\t0"}));
  EXPECT_EQ(snapshot("."), before);
}

TEST_F(DosBoardTest, ADryRunFailsAsTheRunWouldWhereDelbakBatIsADirectory) {
  // A directory by that name cannot be opened for writing, which makes the D mode fail before any
  // line is written.
  ASSERT_TRUE(fs::create_directory("delbak.bat"));
  const Snapshot before = snapshot(".");
  EXPECT_EQ(listcaps_.run(with_drives({"-n", "LISTCAPS.CFG", "D"})), kExitFatal);
  // Not even the header line is printed when the run is bound to fail as a whole.
  EXPECT_EQ(listcaps_.output(), "");
  const std::vector<std::string> dry_reported = listcaps_.reported();
  ASSERT_EQ(dry_reported.size(), 1u);
  EXPECT_NE(dry_reported[0].find("Error Opening delbak.bat!"), std::string::npos)
      << dry_reported[0];
  EXPECT_EQ(snapshot("."), before);
  // The real run must report the very same line as the dry run and likewise leave the tree as it
  // was.
  EXPECT_EQ(listcaps_.run(with_drives({"LISTCAPS.CFG", "D"})), kExitFatal);
  EXPECT_EQ(listcaps_.reported(), dry_reported);
  EXPECT_EQ(snapshot("."), before);
}

TEST_F(DosBoardTest, DryRunOnThePlainSampleBoardInEveryMode) {
  // This board uses Linux paths, so no drives are given and the runs must take place inside its
  // copy.
  fs::copy(std::string(CAPS_SOURCE_DIR) + "/examples/board", "../plain",
           fs::copy_options::recursive);
  fs::current_path("../plain");
  std::vector<DescribedArea> areas;
  std::string error;
  ASSERT_TRUE(parse_area_description(read_file("areas.txt"), areas, error));
  ASSERT_TRUE(write_file("areas.dat", encode_area_file(areas)));
  const Snapshot before = snapshot(".");
  // The number is the count of report lines after the header: one for each area, or a single one
  // when area 3 is picked. The last entry puts -n after the other arguments, where it must work
  // too.
  const std::pair<std::vector<std::string>, std::size_t> modes[] = {
      {{"-n", "LISTCAPS.CFG"}, areas.size()},
      {{"-n", "LISTCAPS.CFG", "D"}, areas.size()},
      {{"--dry-run", "LISTCAPS.CFG", "R"}, areas.size()},
      {{"LISTCAPS.CFG", "3", "-n"}, 1},
  };
  for (const auto& [args, lines] : modes) {
    EXPECT_EQ(listcaps_.run(args), kExitDone) << args[1];
    std::vector<std::string> report = lines_of(listcaps_.output());
    EXPECT_EQ(report.size(), lines + 1) << args[1];
    for (const std::string& line : report) {
      EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;
    }
    EXPECT_EQ(snapshot("."), before) << args[1];
  }
  fs::current_path("../board");
}

}  // namespace
}  // namespace caps
