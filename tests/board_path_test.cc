/*
 * Checks how paths written for a DOS board become paths of the system it now runs on, against a
 * directory tree held in memory. The fixture fills fs_ with the directories two drives are mapped
 * to and with file names that differ in case alone; options() gives the drive table. A
 * BoardPathResolver built on both turns a text into a ResolvedPath, which holds either the path or
 * a problem with its reason. The later tests carry that result on to a console's screen, reports
 * and notes, and check the escaping of paths in the dry-run report.
 */
#include "core/board_path.h"

#include <sstream>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dry_run.h"
#include "platform/screen_buffer.h"
#include "tests/support/memory_file_system.h"

namespace caps {
namespace {

// A board as DOS left it, under the directories its drives are mapped to:
// C: is "dosc", D: is "cd".
class BoardPathTest : public ::testing::Test {
 protected:
  // Parents come before their children in the list. GAMES holds two pairs of twins, QZFILES.BBS
  // with QzFiles.bbs and qzfiles.bak with QZFILES.BAK, which the tests of exact and ambiguous
  // names depend on; qzfiles.bat differs from them in a letter and must not count as a match.
  BoardPathTest() {
    for (const char* directory :
         {"dosc", "dosc/BBS", "dosc/BBS/FILES", "dosc/BBS/FILES/UTILS",
          "dosc/BBS/FILES/GAMES", "dosc/BBS/Mixed", "cd", "cd/CDLIST", "here",
          "here/AREA"}) {
      fs_.make_directory(directory);
    }
    for (const char* file :
         {"dosc/BBS/AREAS.DAT", "dosc/BBS/FILES/UTILS/QZFILES.BBS",
          "dosc/BBS/FILES/GAMES/QZFILES.BBS", "dosc/BBS/FILES/GAMES/QzFiles.bbs",
          "dosc/BBS/FILES/GAMES/qzfiles.bak", "dosc/BBS/FILES/GAMES/QZFILES.BAK",
          "dosc/BBS/FILES/GAMES/qzfiles.bat", "cd/CDLIST/GAMES.BBS",
          "here/AREA/QZFILES.BBS"}) {
      fs_.write_file(file, "x\n");
    }
  }

  // The directory of D: ends in a slash and that of C: does not, yet both must join to a path with
  // single separators. With `current` left at 0 no drive is current, and since two are mapped, a
  // rooted DOS path then has nowhere to go.
  RunOptions options(char current = 0) {
    RunOptions run;
    run.drives = {{'C', "dosc"}, {'D', "cd/"}};
    run.current_drive = current;
    return run;
  }

  MemoryFileSystem fs_;
};

struct Resolves {
  const char* board_path;
  const char* system;
};

TEST_F(BoardPathTest, TranslatesDosPathsToTheFilesTheyName) {
  // Each component is matched in turn: in "c:\bbs\areas.dat" the drive gives "dosc", "bbs" finds
  // BBS and "areas.dat" finds AREAS.DAT. A separator at the end is kept, so "C:\" gives "dosc/"
  // but "C:" gives "dosc".
  const Resolves cases[] = {
      // Drive letters, either case, and the drive's root for a drive-relative
      // path.
      {"C:\\BBS\\AREAS.DAT", "dosc/BBS/AREAS.DAT"},
      {"c:\\bbs\\areas.dat", "dosc/BBS/AREAS.DAT"},
      {"C:BBS\\AREAS.DAT", "dosc/BBS/AREAS.DAT"},
      {"D:\\CDLIST\\GAMES.BBS", "cd/CDLIST/GAMES.BBS"},
      {"C:/BBS/AREAS.DAT", "dosc/BBS/AREAS.DAT"},
      // Components in any case; the listing's name too.
      {"C:\\BBS\\FILES\\UTILS\\qzfiles.bbs", "dosc/BBS/FILES/UTILS/QZFILES.BBS"},
      {"C:\\bbs\\Files\\uTILS\\", "dosc/BBS/FILES/UTILS/"},
      // A new file takes the name as written; so does everything under a
      // directory that is not there.
      {"C:\\BBS\\FILES\\UTILS\\qzfiles.bak", "dosc/BBS/FILES/UTILS/qzfiles.bak"},
      {"C:\\BBS\\NEW\\Sub\\qzfiles.bbs", "dosc/BBS/NEW/Sub/qzfiles.bbs"},
      // The exact spelling wins over its other-case twins.
      {"C:\\BBS\\FILES\\GAMES\\QzFiles.bbs", "dosc/BBS/FILES/GAMES/QzFiles.bbs"},
      {"C:\\BBS\\FILES\\GAMES\\qzfiles.bak", "dosc/BBS/FILES/GAMES/qzfiles.bak"},
      // Trailing spaces and dots dropped, as DOS and Win32 drop them.
      {"C:\\BBS. \\FILES..\\UTILS \\qzfiles.bbs. ",
       "dosc/BBS/FILES/UTILS/QZFILES.BBS"},
      // ".." never leaves the drive.
      {"C:\\..\\..\\etc\\passwd", "dosc/etc/passwd"},
      {"C:..\\BBS\\AREAS.DAT", "dosc/BBS/AREAS.DAT"},
      {"C:\\BBS\\FILES\\..\\..\\..\\BBS\\.\\AREAS.DAT", "dosc/BBS/AREAS.DAT"},
      {"C:\\", "dosc/"},
      {"C:", "dosc"},
      // Relative DOS paths are matched from the current directory.
      {"here\\area\\qzfiles.bbs", "here/AREA/QZFILES.BBS"},
      {"HERE\\AREA\\", "here/AREA/"},
      // Plain Linux paths stay exactly as written.
      {"here/area/qzfiles.bbs", "here/area/qzfiles.bbs"},
      {"/srv/board/qzfiles.bbs", "/srv/board/qzfiles.bbs"},
      {"qzfiles.bak", "qzfiles.bak"},
      {"", ""},
      // Two leading separators other than "\\" are a Linux path, whose
      // "\" still separates directories: no name holds one.
      {"//srv/x/", "//srv/x/"},
      {"/\\srv\\x\\", "//srv/x/"},
      {"//srv/x/c\\BBS\\", "//srv/x/c/BBS/"},
  };
  // One resolver serves the whole table, so whatever it remembers of a directory from one path
  // must still suit the paths after it.
  BoardPathResolver resolver(fs_, options(), PathRules::kLinux);
  for (const Resolves& c : cases) {
    ResolvedPath resolved = resolver.resolve(c.board_path);
    EXPECT_TRUE(resolved.ok()) << c.board_path << ": " << resolved.reason;
    EXPECT_EQ(resolved.system, c.system) << c.board_path;
  }
  // A NUL ends the text, as it ends it for the system.
  EXPECT_EQ(resolver.resolve(std::string("here\\area\0|", 12)).system,
            "here/AREA");
}

TEST_F(BoardPathTest, RootedPathsAreOnTheCurrentDrive) {
  const std::string path = "\\BBS\\AREAS.DAT";
  EXPECT_EQ(BoardPathResolver(fs_, options('C'), PathRules::kLinux)
                .resolve(path)
                .system,
            "dosc/BBS/AREAS.DAT");
  // Nothing named BBS exists under "cd", so this path keeps its spelling; the drive alone decides
  // the directory, not where the file could be found.
  EXPECT_EQ(BoardPathResolver(fs_, options('D'), PathRules::kLinux)
                .resolve(path)
                .system,
            "cd/BBS/AREAS.DAT");
  // A single mapped drive stands in for the current one, so no current drive need be given. The
  // text starts with "/", but the backslash after BBS makes it a DOS path, unlike
  // "/srv/board/qzfiles.bbs" above.
  RunOptions one_drive;
  one_drive.drives = {{'C', "dosc"}};
  ResolvedPath only = BoardPathResolver(fs_, one_drive, PathRules::kLinux)
                          .resolve("/BBS\\AREAS.DAT");
  EXPECT_EQ(only.system, "dosc/BBS/AREAS.DAT");
  EXPECT_TRUE(only.mapped);

  ResolvedPath none =
      BoardPathResolver(fs_, options(), PathRules::kLinux).resolve(path);
  // A refused path leaves `system` empty, so no caller can open a half-translated name, and the
  // reason names the option that would settle it.
  EXPECT_EQ(none.problem, PathProblem::kNoCurrentDrive);
  EXPECT_EQ(none.system, "");
  EXPECT_NE(none.reason.find("--current-drive"), std::string::npos);
}

// The path is a std::string because many cases are put together at run time, and a pointer into
// such a temporary would dangle. `in_reason` is a fragment to look for, not the whole message.
struct Refused {
  std::string board_path;
  PathProblem problem;
  const char* in_reason;
};

TEST_F(BoardPathTest, SaysWhyAPathNamesNoFile) {
  std::vector<Refused> cases = {
      {"E:\\BBS\\qzfiles.bbs", PathProblem::kUnmappedDrive, "--drive E:=DIR"},
      {"e:qzfiles.bbs", PathProblem::kUnmappedDrive, "drive E: has no mapping"},
      {"\\\\HOST\\SHARE\\qzfiles.bbs", PathProblem::kNetworkPath, "network"},
      {"\\\\HOST/S/", PathProblem::kNetworkPath, "network"},
      {"C:\\BBS\\FILES\\GAMES\\QZFILES.bbs", PathProblem::kAmbiguousName,
       "QZFILES.BBS and QzFiles.bbs"},
      {"C:\\BBS\\FILES\\GAMES\\qzfiles.BAK", PathProblem::kAmbiguousName,
       "QZFILES.BAK and qzfiles.bak"},
  };
  // Every byte no DOS name can hold, in a plain Linux path as well.
  std::string unholdable = "<>\"|*?\x7f";
  // The count starts at 1 because a NUL ends the text instead of making the name unholdable.
  for (int c = 1; c <= 0x1F; ++c) unholdable.push_back(static_cast<char>(c));
  // Each of the 38 bytes (7 listed, 31 control codes) is tried twice, as a whole component on a
  // mapped drive and inside a name of a relative path, which adds 76 cases to the six above.
  for (char c : unholdable) {
    cases.push_back({std::string("C:\\BBS\\") + c + "\\", PathProblem::kUnholdableName,
                     "no DOS file name"});
    cases.push_back({std::string("files/a") + c + "b/", PathProblem::kUnholdableName,
                     "no DOS file name"});
  }
  BoardPathResolver resolver(fs_, options(), PathRules::kLinux);
  for (const Refused& c : cases) {
    ResolvedPath resolved = resolver.resolve(c.board_path);
    EXPECT_EQ(resolved.problem, c.problem) << c.board_path;
    EXPECT_EQ(resolved.system, "") << c.board_path;
    EXPECT_NE(resolved.reason.find(c.in_reason), std::string::npos)
        << c.board_path << ": " << resolved.reason;
  }
}

TEST_F(BoardPathTest, ADirectoryThatCannotBeListedIsNoGuess) {
  // This path needs two listings: "dosc" to find BBS for "bbs", then "dosc/BBS" to find AREAS.DAT.
  // The second one fails, as the directory named in the reason shows. The resolver must then
  // refuse instead of taking the name as written, which could pass over an existing file.
  fs_.fail(FsOp::kListDirectory, 2);
  ResolvedPath resolved = BoardPathResolver(fs_, options(), PathRules::kLinux)
                              .resolve("C:\\bbs\\areas.dat");
  EXPECT_EQ(resolved.problem, PathProblem::kUnreadableDirectory);
  EXPECT_NE(resolved.reason.find("dosc/BBS"), std::string::npos)
      << resolved.reason;
}

TEST_F(BoardPathTest, ListsADirectoryOnlyWhereTheSpellingDiffers) {
  BoardPathResolver resolver(fs_, options(), PathRules::kLinux);
  long listed = 0;
  // The hook holds a reference to `listed`, a local, while fs_ belongs to the fixture, so fs_ must
  // not be used after this body ends.
  fs_.before_operation = [&](FsOp op, const std::string&) {
    if (op == FsOp::kListDirectory) ++listed;
  };
  auto listings = [&] { return listed; };
  long before = listings();
  EXPECT_EQ(resolver.resolve("C:\\BBS\\FILES\\UTILS\\QZFILES.BBS").system,
            "dosc/BBS/FILES/UTILS/QZFILES.BBS");
  // Every component exists exactly as spelled, so no directory has to be searched for a name in
  // another case.
  EXPECT_EQ(listings(), before);
  // The directories on the way are listed once; the one that holds the file
  // each time, so that a listing made meanwhile is seen.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(resolver.resolve("C:\\bbs\\files\\utils\\qzfiles.bbs").system,
              "dosc/BBS/FILES/UTILS/QZFILES.BBS");
  }
  // Three listings, of dosc, BBS and FILES, find "bbs", "files" and "utils" and serve both passes;
  // UTILS, which holds the file, is listed once in each pass, which makes the other two.
  EXPECT_EQ(listings(), before + 3 + 2);
  // The same resolver must notice this new twin. Had it kept its listing of UTILS, it would still
  // answer QZFILES.BBS and hide the ambiguity.
  fs_.write_file("dosc/BBS/FILES/UTILS/QzFiles.bbs", "x");
  EXPECT_EQ(resolver.resolve("C:\\bbs\\files\\utils\\qzfiles.bbs").problem,
            PathProblem::kAmbiguousName);
}

TEST_F(BoardPathTest, WindowsTranslatesMappedDrivesOnly) {
  RunOptions run;
  run.drives = {{'C', "X:\\board\\c"}};
  BoardPathResolver resolver(fs_, run, PathRules::kWindows);
  // The first two paths are on the mapped drive: ".." stops at its root and "BBS. " loses its dot
  // and space. The other four come back unchanged, for Windows itself to read.
  const Resolves cases[] = {
      {"C:\\BBS\\FILES\\qzfiles.bbs", "X:\\board\\c\\BBS\\FILES\\qzfiles.bbs"},
      {"c:..\\..\\BBS. \\qzfiles.bbs", "X:\\board\\c\\BBS\\qzfiles.bbs"},
      {"D:\\BBS\\qzfiles.bbs", "D:\\BBS\\qzfiles.bbs"},
      {"\\BBS\\qzfiles.bbs", "\\BBS\\qzfiles.bbs"},
      {"\\\\HOST\\S\\qzfiles.bbs", "\\\\HOST\\S\\qzfiles.bbs"},
      {"files\\utils\\", "files\\utils\\"},
  };
  for (const Resolves& c : cases) {
    ResolvedPath resolved = resolver.resolve(c.board_path);
    EXPECT_TRUE(resolved.ok()) << c.board_path;
    EXPECT_EQ(resolved.system, c.system) << c.board_path;
  }
  EXPECT_TRUE(resolver.resolve("C:\\x").mapped);
  EXPECT_FALSE(resolver.resolve("D:\\x").mapped);
  EXPECT_EQ(resolver.resolve("C:\\a|b").problem, PathProblem::kUnholdableName);
  // A mapped path keeps the spelling of the entries it names.
  RunOptions local;
  // Here the mapping leads into the tree in memory, so "bbs" can be matched to BBS; the result is
  // joined with backslashes under these rules.
  local.drives = {{'E', "dosc"}};
  EXPECT_EQ(BoardPathResolver(fs_, local, PathRules::kWindows)
                .resolve("e:\\bbs\\")
                .system,
            "dosc\\BBS\\");
  // A path the system reads itself is not looked at.
  long operations = fs_.operation_count();
  resolver.resolve("D:\\BBS\\qzfiles.bbs");
  resolver.resolve("files\\utils\\");
  EXPECT_EQ(fs_.operation_count(), operations);
}

// Keeps what a run would show, with reports and notes apart so that a test can tell a failure from
// a remark. Messages arrive as views and are copied into strings, so they outlast the caller's
// buffer.
class RecordingConsole : public Console {
 public:
  void clear_screen() override { screen.clear_screen(); }
  void set_color(int color) override { screen.set_color(color); }
  void go_to(int column, int row) override { screen.go_to(column, row); }
  void write(std::string_view bytes) override { screen.write(bytes); }
  void clear_to_end_of_row() override { screen.clear_to_end_of_row(); }
  void report(std::string_view message) override {
    reports.emplace_back(message);
  }
  ScreenBuffer screen;
  std::vector<std::string> reports;
  std::vector<std::string> notes;

 protected:
  void give_note(std::string_view text) override { notes.emplace_back(text); }
};

// row_text() gives a row at its full width, so the expected text is filled up with blanks; a text
// wider than the screen would be cut.
std::string padded_row(std::string text) {
  text.resize(kScreenColumns, ' ');
  return text;
}

TEST_F(BoardPathTest, AnUnresolvedListingIsReportedAsOneThatCannotBeMade) {
  BoardPathResolver resolver(fs_, options(), PathRules::kLinux);
  const std::string text = "E:\\BBS\\qzfiles.bbs";
  ResolvedPath resolved = resolver.resolve(text);
  RecordingConsole console;
  show_unresolved_listing(console, resolver.named(text, resolved), resolved,
                          true);
  EXPECT_EQ(console.screen.row_text(15),
            padded_row("Error Creating E:\\BBS\\qzfiles.bbs"));
  EXPECT_EQ(console.screen.row_text(16),
            padded_row("Attempting to Create E:\\BBS\\qzfiles.bbs"));
  // The creation's failure is the one failure; what led to it is noted.
  ASSERT_EQ(console.reports.size(), 1u);
  ASSERT_EQ(console.notes.size(), 2u);
  EXPECT_EQ(console.notes[0],
            "Error Locating E:\\BBS\\qzfiles.bbs: drive E: has no mapping; "
            "give one with --drive E:=DIR");

  const std::string twin = "C:\\BBS\\FILES\\GAMES\\qzfiles.BBS";
  ResolvedPath ambiguous = resolver.resolve(twin);
  RecordingConsole other;
  show_unresolved_listing(other, resolver.named(twin, ambiguous), ambiguous,
                          true);
  // For an ambiguous name the failure to locate is itself the one report, whereas for the unmapped
  // drive above it is a note and the failed creation is the report.
  ASSERT_EQ(other.reports.size(), 1u);
  EXPECT_EQ(other.reports[0],
            "Error Locating C:\\BBS\\FILES\\GAMES\\qzfiles.BBS: the name "
            "matches QZFILES.BBS and QzFiles.bbs ignoring case, and none "
            "exactly");
}

TEST_F(BoardPathTest, ADryRunLineKeepsItsSevenFieldsWhateverThePathHolds) {
  // Control bytes and DEL are spelled out, a tab becoming the four characters \x09, while bytes
  // from 0x80 up pass unchanged because they may be letters of a name.
  EXPECT_EQ(report_field("a\tb\x7f\r\n\x01\xFF\x80"), "a\\x09b\\x7F\\x0D\\x0A\\x01\xFF\x80");
  // Bells around a screen message are dropped, not spelled out.
  EXPECT_EQ(report_field("\a\aError Opening x!\a\a"), "Error Opening x!");
  std::ostringstream out;
  DryRunReport report(out, fs_);
  report.action(7, "refuse", BoardPath{"C:\\a\tb\\", "dosc/a\tb/"});
  // The header comes before the first action. The tabs inside both paths are escaped, so the line
  // has exactly six real tabs; the files and bytes fields are empty, and dropped is 0.
  EXPECT_EQ(out.str(),
            "area\taction\tboard_path\tresolved_path\tfiles\tbytes\tdropped\n"
            "7\trefuse\tC:\\a\\x09b\\\tdosc/a\\x09b/\t\t\t0\n");
}

}  // namespace
}  // namespace caps
