/*
 * Checks the text and the making of the two scripts that delete listing backups, delbak.bat and
 * delbak.sh. The tables give the line functions one path at a time, and the shell table is also
 * read back by a real /bin/sh. The fixture's tests take DelbakFile through its order of create,
 * add_area and commit, in a temporary directory that is also the current one. Their file system
 * can be told to fail a chosen operation, and the final file and the directory's entries are then
 * compared with what stood there before.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "listcaps/delbak.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

// One path, the class it must fall in and the line it must give. The lines here end in a bare LF;
// in the finished delbak.bat the same lines end in CR LF.
struct LineCase {
  std::string path;
  // A plain path is written bare and a quoted one between double quotes with each % doubled. An
  // unsafe one has no line at all, so delbak_line is not asked for it.
  DelbakPath kind;
  std::string line;  // empty for an unsafe path
};

// Slashes turn into backslashes one for one, so "a//b" keeps two. At the start of a path that
// would make a network path out of "//host", "/\host" or "\/host", so these are unsafe, while a
// path that already starts with two backslashes is kept. A batch file reads %% as one %, hence
// "100%/" gives "100%%\".
TEST(DelbakLineTest, PathsArePlainQuotedOrUnsafe) {
  const LineCase cases[] = {
      {"qzfiles.bak", DelbakPath::kPlain, "del qzfiles.bak\n"},
      {"C:\\FILES\\UTIL\\qzfiles.bak", DelbakPath::kPlain,
       "del C:\\FILES\\UTIL\\qzfiles.bak\n"},
      {"files/\x80\xE9t\xE9/qzfiles.bak", DelbakPath::kPlain,
       "del files\\\x80\xE9t\xE9\\qzfiles.bak\n"},
      {"my files/qzfiles.bak", DelbakPath::kQuoted,
       "del \"my files\\qzfiles.bak\"\n"},
      {"100%/qzfiles.bak", DelbakPath::kQuoted, "del \"100%%\\qzfiles.bak\"\n"},
      {"%PATH%/qzfiles.bak", DelbakPath::kQuoted,
       "del \"%%PATH%%\\qzfiles.bak\"\n"},
      {"a&b/qzfiles.bak", DelbakPath::kQuoted, "del \"a&b\\qzfiles.bak\"\n"},
      {"a^b/qzfiles.bak", DelbakPath::kQuoted, "del \"a^b\\qzfiles.bak\"\n"},
      {"(old)/qzfiles.bak", DelbakPath::kQuoted, "del \"(old)\\qzfiles.bak\"\n"},
      {"a,b;c=d/qzfiles.bak", DelbakPath::kQuoted,
       "del \"a,b;c=d\\qzfiles.bak\"\n"},
      // The interpreter reads a / as a switch: /S/Q/ would be switches.
      {"/S/Q/qzfiles.bak", DelbakPath::kPlain, "del \\S\\Q\\qzfiles.bak\n"},
      {"files/utils/qzfiles.bak", DelbakPath::kPlain,
       "del files\\utils\\qzfiles.bak\n"},
      {"C:/BBS\\FILES/qzfiles.bak", DelbakPath::kPlain,
       "del C:\\BBS\\FILES\\qzfiles.bak\n"},
      // 0xFF is a blank to the interpreter, as a space is.
      {"old\xFF" "files/qzfiles.bak", DelbakPath::kQuoted,
       "del \"old\xFF" "files\\qzfiles.bak\"\n"},
      {"\xFF/qzfiles.bak", DelbakPath::kQuoted, "del \"\xFF\\qzfiles.bak\"\n"},
      // A network path only where the board wrote one.
      {"\\\\SERVER\\BBS\\qzfiles.bak", DelbakPath::kPlain,
       "del \\\\SERVER\\BBS\\qzfiles.bak\n"},
      {"\\\\SERVER/BBS/qzfiles.bak", DelbakPath::kPlain,
       "del \\\\SERVER\\BBS\\qzfiles.bak\n"},
      {"\\BBS/qzfiles.bak", DelbakPath::kPlain, "del \\BBS\\qzfiles.bak\n"},
      {"//host/share/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"/\\host/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"\\/host/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"//", DelbakPath::kUnsafe, ""},
      {"a//b/qzfiles.bak", DelbakPath::kPlain, "del a\\\\b\\qzfiles.bak\n"},
      {"a|b/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"a>b/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"a<b/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"a\"b/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"*/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"a?/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"a\r\ndel x/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"a\x1A/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"a\x01/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"a\x1F/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"a\x7F/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {std::string("a\0b/qzfiles.bak", 15), DelbakPath::kUnsafe, ""},
      // An unsafe byte wins over one that would only need quotes.
      {"my *files/qzfiles.bak", DelbakPath::kUnsafe, ""},
      // cmd with delayed expansion expands !NAME! in quotes too, and a ^
      // holds under one setting only.
      {"!PATH!/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"a!b/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"my !files/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"a^!b/qzfiles.bak", DelbakPath::kUnsafe, ""},
      {"C:\\BBS\\NEW!\\qzfiles.bak", DelbakPath::kUnsafe, ""},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(classify_delbak_path(c.path), c.kind) << c.path;
    if (c.kind != DelbakPath::kUnsafe) {
      EXPECT_EQ(delbak_line(c.path), c.line) << c.path;
    }
  }
}

// The expected line is also the verdict: an empty one means that shell_path_refused must refuse
// the path, so the table needs no flag beside it.
struct ShellCase {
  std::string path;
  std::string line;  // empty for a refused path
};

// Every byte of the path reaches rm as it is: in single quotes the shell
// expands nothing, and only a ' needs writing otherwise.
const ShellCase kShellCases[] = {
    {"files/utils/qzfiles.bak", "rm -f -- 'files/utils/qzfiles.bak'\n"},
    {"it's/qzfiles.bak", "rm -f -- 'it'\\''s/qzfiles.bak'\n"},
    {"''/qzfiles.bak", "rm -f -- ''\\'''\\''/qzfiles.bak'\n"},
    {"my files/qzfiles.bak", "rm -f -- 'my files/qzfiles.bak'\n"},
    {"$HOME/qzfiles.bak", "rm -f -- '$HOME/qzfiles.bak'\n"},
    {"$(touch x)`touch y`/qzfiles.bak",
     "rm -f -- '$(touch x)`touch y`/qzfiles.bak'\n"},
    {"!PATH!/qzfiles.bak", "rm -f -- '!PATH!/qzfiles.bak'\n"},
    {"a\\b/qzfiles.bak", "rm -f -- 'a\\b/qzfiles.bak'\n"},
    {"\\/qzfiles.bak", "rm -f -- '\\/qzfiles.bak'\n"},
    {"files/\x80\xE9t\xE9\xFF/qzfiles.bak",
     "rm -f -- 'files/\x80\xE9t\xE9\xFF/qzfiles.bak'\n"},
    {"-rf/qzfiles.bak", "rm -f -- '-rf/qzfiles.bak'\n"},
    {"a;b&c%d^e(f)=g,h~i#j/qzfiles.bak",
     "rm -f -- 'a;b&c%d^e(f)=g,h~i#j/qzfiles.bak'\n"},
    {"/srv/board/qzfiles.bak", "rm -f -- '/srv/board/qzfiles.bak'\n"},
    // No board path that names a file here holds these.
    {"a\nrm -rf x/qzfiles.bak", ""},
    {"a\r/qzfiles.bak", ""},
    {"a\x1A/qzfiles.bak", ""},
    {"a\x7F/qzfiles.bak", ""},
    {std::string("a\0b/qzfiles.bak", 15), ""},
    {"*/qzfiles.bak", ""},
    {"a?/qzfiles.bak", ""},
    {"a|b/qzfiles.bak", ""},
    {"a\"b/qzfiles.bak", ""},
    {"a<b>/qzfiles.bak", ""},
    {"", ""},
};

// A ' closes the quoted part, is written as \' outside it and opens the next part: it's becomes
// 'it'\''s'. The quotes do not stop rm from taking -rf/qzfiles.bak for options, since the shell
// strips them first; the -- does.
TEST(DelbakShellLineTest, PathsAreQuotedWithEveryByteKeptOrRefused) {
  for (const ShellCase& c : kShellCases) {
    EXPECT_EQ(shell_path_refused(c.path), c.line.empty()) << c.path;
    if (!c.line.empty()) {
      EXPECT_EQ(delbak_sh_line(c.path), c.line) << c.path;
    }
  }
  // The paths that follow may be relative, so the script first goes to the directory of the run.
  // If that fails it exits before any rm could act on files of the same name elsewhere.
  EXPECT_EQ(delbak_sh_start("/srv/it's here"),
            "#!/bin/sh\nset -u\ncd -- '/srv/it'\\''s here' || exit 1\n");
}

#ifndef _WIN32  // the shell
// The shell itself reads each quoted path back to the very bytes, and
// runs nothing they hold.
TEST(DelbakShellLineTest, TheShellReadsEveryQuotedPathBackAsItWas) {
  // The relative names below land in this directory, which is the current one while dir lives; the
  // shell started by system inherits it.
  TempDir dir;
  for (const ShellCase& c : kShellCases) {
    if (c.line.empty()) continue;
    // printf '%s' adds no line end and reads no escapes in its argument, so the file out holds the
    // path's bytes and nothing else.
    ASSERT_TRUE(write_file("echo.sh", "printf '%s' " + shell_quoted(c.path) +
                                          " >out\n"));
    ASSERT_EQ(std::system("/bin/sh echo.sh"), 0) << c.path;
    EXPECT_EQ(read_file("out"), c.path);
  }
  // Had the shell expanded "$(touch x)`touch y`", the files x and y would stand here beside the
  // script and its output.
  EXPECT_EQ(list_directory("."), (std::vector<std::string>{"echo.sh", "out"}));
}
#endif

// The test framework builds a new fixture for each test, so no file and no armed failure carries
// over from one test to the next.
class DelbakFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> entries() { return list_directory("."); }

  TempDir dir_;
  FaultyFileSystem fs_;
};

// The lines go to a temporary until commit, which is why the old contents can still be read after
// create. The refused area leaves no trace in the file and does not spoil the commit. The last
// check also shows that a temporary left by an earlier run is cleared away.
TEST_F(DelbakFileTest, CompleteFileReplacesTheOldOneAndLeavesNoTemporary) {
  ASSERT_TRUE(write_file("delbak.bat", "old contents, no line end"));
  ASSERT_TRUE(write_file(".delbak.bat.rewrite-Stale1", "left by a killed run"));
  DelbakFile delbak(fs_);
  ASSERT_TRUE(delbak.create());
  EXPECT_EQ(read_file("delbak.bat"), "old contents, no line end");
  EXPECT_EQ(delbak.add_area("a/qzfiles.bbs", "a/qzfiles.bak"),
            DelbakLine::kWritten);
  EXPECT_EQ(delbak.add_area("b c/qzfiles.bbs", "b c/qzfiles.bak"),
            DelbakLine::kWritten);
  EXPECT_EQ(delbak.add_area("d|e/qzfiles.bbs", "d|e/qzfiles.bak"),
            DelbakLine::kRefused);
  ASSERT_TRUE(delbak.commit());
  EXPECT_EQ(read_file("delbak.bat"),
            "@ECHO OFF\r\ndel a\\qzfiles.bak\r\ndel \"b c\\qzfiles.bak\"\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"delbak.bat"});
}

#ifndef _WIN32  // a symbolic link; tests/win32_*_test.cc cover Windows
// The listing is a link to the backup's own name, so deleting the backup would delete the
// listing's contents. The path looks plain; only comparing both entries tells, which is why
// add_area takes the listing's path too.
TEST_F(DelbakFileTest, BackupThatIsTheListingsOwnEntryGetsNoLine) {
  std::filesystem::create_directory("a");
  ASSERT_TRUE(write_file("a/qzfiles.bak", "the listing\r\n"));
  std::filesystem::create_symlink("qzfiles.bak", "a/qzfiles.bbs");
  DelbakFile delbak(fs_);
  ASSERT_TRUE(delbak.create());
  EXPECT_EQ(delbak.add_area("a/qzfiles.bbs", "a/qzfiles.bak"),
            DelbakLine::kRefused);
  ASSERT_TRUE(delbak.commit());
  EXPECT_EQ(read_file("delbak.bat"), "@ECHO OFF\r\n");
}
#endif

// The directory "b c!" gets a line here although delbak.bat refuses a path with a !, since single
// quotes hold it. A | is refused in both scripts.
TEST_F(DelbakFileTest, DelbakShGoesToTheCurrentDirectoryAndRemovesEachBackup) {
  ASSERT_TRUE(write_file("delbak.bat", "@ECHO OFF\r\ndel old.bak\r\n"));
  ASSERT_TRUE(write_file(".delbak.sh.rewrite-Stale1", "left by a killed run"));
  DelbakFile delbak(fs_, BackupScript::kSh);
  ASSERT_TRUE(delbak.create());
  EXPECT_STREQ(delbak.name(), "delbak.sh");
  EXPECT_EQ(delbak.add_area("a/qzfiles.bbs", "a/qzfiles.bak"),
            DelbakLine::kWritten);
  EXPECT_EQ(delbak.add_area("b c!/qzfiles.bbs", "b c!/qzfiles.bak"),
            DelbakLine::kWritten);
  EXPECT_EQ(delbak.add_area("d|e/qzfiles.bbs", "d|e/qzfiles.bak"),
            DelbakLine::kRefused);
  // A backup that names no file here gets no line: the script runs here.
  EXPECT_EQ(delbak.add_area(DelbakArea{"", "", ""}), DelbakLine::kRefused);
  ASSERT_TRUE(delbak.commit());
  EXPECT_EQ(read_file("delbak.sh"),
            "#!/bin/sh\nset -u\ncd -- '" + dir_.path() +
                "' || exit 1\nrm -f -- 'a/qzfiles.bak'\n"
                "rm -f -- 'b c!/qzfiles.bak'\n");
  // delbak.bat is another file, left as it was.
  EXPECT_EQ(read_file("delbak.bat"), "@ECHO OFF\r\ndel old.bak\r\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"delbak.bat", "delbak.sh"}));
}

// The cd line needs the current directory, so create gives up before any file is left on the disk.
TEST_F(DelbakFileTest, DelbakShIsNotMadeWhereTheCurrentDirectoryCannotBeTold) {
  fs_.fail(FsOp::kCurrentDirectory);
  DelbakFile delbak(fs_, BackupScript::kSh);
  EXPECT_FALSE(delbak.create());
  EXPECT_EQ(delbak.failure_reason(), kDefaultFailureReason);
  EXPECT_TRUE(entries().empty());
}

// The failure is armed after add_area and strikes in commit, since so short a line is still in the
// writer's buffer. The four rounds share one directory: each writes the old script again and must
// leave no temporary to the next.
TEST_F(DelbakFileTest, DelbakShTakesTheRoadOfDelbakBatWhenItFails) {
  const FsOp failures[] = {FsOp::kWrite, FsOp::kFlush, FsOp::kClose,
                           FsOp::kRenameReplacing};
  for (FsOp op : failures) {
    ASSERT_TRUE(write_file("delbak.sh", "#!/bin/sh\nrm -f -- 'old.bak'\n"));
    DelbakFile delbak(fs_, BackupScript::kSh);
    ASSERT_TRUE(delbak.create());
    EXPECT_EQ(delbak.add_area("a/qzfiles.bbs", "a/qzfiles.bak"),
              DelbakLine::kWritten);
    fs_.fail(op);
    EXPECT_FALSE(delbak.commit()) << fs_op_name(op);
    EXPECT_EQ(read_file("delbak.sh"), "#!/bin/sh\nrm -f -- 'old.bak'\n")
        << fs_op_name(op);
    EXPECT_EQ(entries(), std::vector<std::string>{"delbak.sh"})
        << fs_op_name(op);
  }
}

#ifndef _WIN32  // file modes, owners and the umask
// An existing delbak.bat keeps its mode, owner and group; a new one gets
// those of any new file.
TEST_F(DelbakFileTest, AReplacedDelbakKeepsItsSettingsANewOneGetsTheDefaults) {
  // With the mask 027 a file asked for with 0666 becomes 0640: the group loses write and others
  // lose everything.
  mode_t old_mask = umask(027);
  {
    DelbakFile delbak(fs_);
    ASSERT_TRUE(delbak.create());
    ASSERT_TRUE(delbak.commit());
  }
  struct stat st;
  ASSERT_EQ(stat("delbak.bat", &st), 0);
  // The mask 07777 keeps the permission, set-id and sticky bits and drops the file type, which
  // st_mode holds as well.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // 0750 differs from the 0640 a new file would get under this mask, so a replacement that took
  // the defaults would show.
  ASSERT_EQ(chmod("delbak.bat", 0750), 0);
  // Giving a file to another owner takes root's rights, so owner and group are set and compared
  // only when the test runs as root.
  const bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(chown("delbak.bat", 65534, 65534), 0);
  }
  {
    DelbakFile delbak(fs_);
    ASSERT_TRUE(delbak.create());
    ASSERT_TRUE(delbak.commit());
  }
  // The mask belongs to the whole process, so it is put back for the tests that follow.
  umask(old_mask);
  ASSERT_EQ(stat("delbak.bat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  if (as_root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(read_file("delbak.bat"), "@ECHO OFF\r\n");
}

// A new delbak.sh gets what a new delbak.bat gets and the owner's execute
// bit; one that exists keeps its own, an execute bit taken off included.
TEST_F(DelbakFileTest, ANewDelbakShIsTheOwnersToRunAReplacedOneKeepsItsMode) {
  mode_t old_mask = umask(027);
  {
    DelbakFile delbak(fs_, BackupScript::kSh);
    ASSERT_TRUE(delbak.create());
    ASSERT_TRUE(delbak.commit());
  }
  struct stat st;
  ASSERT_EQ(stat("delbak.sh", &st), 0);
  // 0740 is the 0640 of any new file under the mask 027 with the owner's execute bit, 0100, added.
  EXPECT_EQ(st.st_mode & 07777, 0740u);
  ASSERT_EQ(chmod("delbak.sh", 0600), 0);
  {
    DelbakFile delbak(fs_, BackupScript::kSh);
    ASSERT_TRUE(delbak.create());
    ASSERT_TRUE(delbak.commit());
  }
  ASSERT_EQ(stat("delbak.sh", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Where the bit cannot be set the script is still made, for "sh
  // delbak.sh", with the settings of any new file.
  ASSERT_EQ(unlink("delbak.sh"), 0);
  fs_.fail(FsOp::kOwnerExecute);
  {
    DelbakFile delbak(fs_, BackupScript::kSh);
    ASSERT_TRUE(delbak.create());
    ASSERT_TRUE(delbak.commit());
  }
  umask(old_mask);
  // Without this check the test would pass even if the program never tried to set the bit, for the
  // mode would be 0640 either way.
  EXPECT_TRUE(fs_.failure_struck());
  ASSERT_EQ(stat("delbak.sh", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

// A rename cannot put a file in a directory's place, so create refuses at once instead of letting
// commit fail after all areas were added. No temporary is left either.
TEST_F(DelbakFileTest, DelbakThatIsADirectoryIsRefusedAtCreation) {
  std::filesystem::create_directory("delbak.bat");
  DelbakFile delbak(fs_);
  EXPECT_FALSE(delbak.create());
  EXPECT_TRUE(std::filesystem::is_directory("delbak.bat"));
  EXPECT_EQ(entries(), std::vector<std::string>{"delbak.bat"});
}

TEST_F(DelbakFileTest, TemporaryThatCannotBeCreatedIsRefusedAtCreation) {
  fs_.fail(FsOp::kCreateTemporary);
  DelbakFile delbak(fs_);
  EXPECT_FALSE(delbak.create());
  EXPECT_TRUE(entries().empty());
}

// These are operations that commit still has to do. failure_struck shows that commit failed
// through the armed operation and not for some other reason.
TEST_F(DelbakFileTest, FailureToFinishKeepsTheOldFileAndRemovesTheTemporary) {
  const FsOp failures[] = {FsOp::kWrite, FsOp::kFlush, FsOp::kClose,
                           FsOp::kRenameReplacing};
  for (FsOp op : failures) {
    ASSERT_TRUE(write_file("delbak.bat", "@ECHO OFF\r\ndel old.bak\r\n"));
    DelbakFile delbak(fs_);
    ASSERT_TRUE(delbak.create());
    EXPECT_EQ(delbak.add_area("a/qzfiles.bbs", "a/qzfiles.bak"),
              DelbakLine::kWritten);
    fs_.fail(op);
    EXPECT_FALSE(delbak.commit()) << fs_op_name(op);
    EXPECT_TRUE(fs_.failure_struck()) << fs_op_name(op);
    EXPECT_EQ(read_file("delbak.bat"), "@ECHO OFF\r\ndel old.bak\r\n")
        << fs_op_name(op);
    EXPECT_EQ(entries(), std::vector<std::string>{"delbak.bat"})
        << fs_op_name(op);
  }
}

TEST_F(DelbakFileTest, WriteFailureNoticedWhileAddingStopsTheFile) {
  DelbakFile delbak(fs_);
  ASSERT_TRUE(delbak.create());
  fs_.fail(FsOp::kWrite);
  // Enough lines to fill the writer's buffer, so that a write reaches the
  // file before the end.
  const std::string dir(55, 'd');
  // A line takes 73 bytes: 4 for "del ", 55 for the directory, 12 for \qzfiles.bak and 2 for CR
  // LF. The limit of 10000 lines, 730,000 bytes, only ends the loop should no write ever reach the
  // file.
  DelbakLine result = DelbakLine::kWritten;
  int lines = 0;
  while (result == DelbakLine::kWritten && lines < 10000) {
    result = delbak.add_area(dir + "/qzfiles.bbs", dir + "/qzfiles.bak");
    ++lines;
  }
  EXPECT_EQ(result, DelbakLine::kWriteFailed);
  EXPECT_LT(lines, 10000);
}

// Without a commit the destructor removes the temporary, so a run that ends early leaves no
// half-written script. The inner scope makes it run before the directory is looked at.
TEST_F(DelbakFileTest, AbandonedFileLeavesNothingBehind) {
  {
    DelbakFile delbak(fs_);
    ASSERT_TRUE(delbak.create());
    delbak.add_area("a/qzfiles.bbs", "a/qzfiles.bak");
  }
  EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace caps
