// delbak.sh run by the shell, as a sysop runs it: from another directory,
// on the sample board and on the DOS board with its drive map. Exactly the
// backups go; every other file, there and where the script was started,
// stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "listcaps/area_description.h"
#include "listcaps/listcaps_entry.h"
#include "tests/support/program_run.h"

namespace caps {
namespace {

namespace fs = std::filesystem;

const std::string kSource = CAPS_SOURCE_DIR;

// Every entry under the directory, by its path from there: a directory as
// "dir", a file as its bytes.
using Tree = std::map<std::string, std::string>;

Tree tree_under(const std::string& root) {
  Tree tree;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(root)) {
    const std::string path = fs::relative(entry.path(), root).generic_string();
    tree[path] = entry.is_directory() ? "dir" : "file:" + read_file(entry.path());
  }
  return tree;
}

Tree without(Tree tree, const std::vector<std::string>& gone) {
  for (const std::string& path : gone) {
    EXPECT_EQ(tree.erase(path), 1u) << path << " was not there to go";
  }
  return tree;
}

// The exit status of a command line run by the shell.
int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The board in "board" of the test's directory, the script started from
// "elsewhere" beside it, where files named like the board's backups wait
// for a script that would take its paths from the wrong directory.
class DelbakShTest : public ::testing::Test {
 protected:
  DelbakShTest() : listcaps_(run_listcaps) {
    fs::create_directory("board");
    fs::create_directory("elsewhere");
  }
  ~DelbakShTest() override { fs::current_path(listcaps_.dir().path()); }

  void enter_board() { fs::current_path(listcaps_.dir().path() + "/board"); }

  // Copies of the backups' paths under "elsewhere", each with its own bytes.
  void plant_decoys(const std::vector<std::string>& backups) {
    for (const std::string& backup : backups) {
      const fs::path decoy = "../elsewhere/" + backup;
      fs::create_directories(decoy.parent_path());
      ASSERT_TRUE(write_file(decoy.string(), "not the board's\n"));
    }
  }

  // Runs the script from "elsewhere"; the whole tree before it ran.
  Tree run_script_from_elsewhere(const std::string& command, int& status) {
    Tree before = tree_under(listcaps_.dir().path());
    status = shell("cd '" + listcaps_.dir().path() + "/elsewhere' && " +
                   command + " >../script.out 2>&1");
    fs::remove(listcaps_.dir().path() + "/script.out");
    return before;
  }

  std::string board_path() const { return listcaps_.dir().path() + "/board"; }

  ProgramRun listcaps_;
};

TEST_F(DelbakShTest, OnTheSampleBoardExactlyTheBackupsGo) {
  enter_board();
  std::string error;
  ASSERT_TRUE(copy_sample_board(error)) << error;
  ASSERT_EQ(listcaps_.run({"LISTCAPS.CFG"}), kExitDone);
  const std::vector<std::string> backups = {
      "files/utils/qzfiles.bak", "files/games/qzfiles.bak",
      "files/misc/qzfiles.bak", "files/new/qzfiles.bak",
      "files/text/qzfiles.bak"};
  for (const std::string& backup : backups) {
    ASSERT_TRUE(file_exists(backup)) << backup;
  }
  ASSERT_EQ(listcaps_.run({"LISTCAPS.CFG", "--script", "sh", "D"}), kExitDone);
  EXPECT_FALSE(file_exists("delbak.bat"));
  struct stat st;
  ASSERT_EQ(stat("delbak.sh", &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  plant_decoys(backups);

  // Started by its name, as the owner runs it: its first line picks the
  // shell.
  int status = -1;
  Tree before = run_script_from_elsewhere("'" + board_path() + "/delbak.sh'",
                                          status);
  EXPECT_EQ(status, 0);
  std::vector<std::string> gone;
  for (const std::string& backup : backups) gone.push_back("board/" + backup);
  EXPECT_EQ(tree_under(listcaps_.dir().path()), without(before, gone));
}

TEST_F(DelbakShTest, OnTheDosBoardTheDriveMapNamesTheBackups) {
  fs::copy(kSource + "/examples/dosboard", "board",
           fs::copy_options::recursive);
  enter_board();
  std::vector<DescribedArea> areas;
  std::string error;
  ASSERT_TRUE(parse_area_description(read_file("areas.txt"), areas, error))
      << error;
  ASSERT_TRUE(write_file("c/BBS/AREAS.DAT", encode_area_file(areas)));
  const std::vector<std::string> drives = {"--drive", "C:=c", "--drive",
                                           "D:=d"};
  std::vector<std::string> args = drives;
  args.push_back("LISTCAPS.CFG");
  ASSERT_EQ(listcaps_.run(args), kExitDone) << listcaps_.row(15);
  args.insert(args.end(), {"D", "--script", "sh"});
  ASSERT_EQ(listcaps_.run(args), kExitDone) << listcaps_.row(16);
  // The paths as this machine names them, the case of the directories on
  // disk kept; the CD-ROM area has no line, as in delbak.bat.
  EXPECT_EQ(read_file("delbak.sh"),
            "#!/bin/sh\nset -u\ncd -- '" + board_path() +
                "' || exit 1\n"
                "rm -f -- 'c/BBS/FILES/UTILS/qzfiles.bak'\n"
                "rm -f -- 'c/BBS/FILES/GAMES/qzfiles.bak'\n"
                "rm -f -- 'c/BBS/FILES/NEW/qzfiles.bak'\n");
  const std::vector<std::string> backups = {"c/BBS/FILES/UTILS/qzfiles.bak",
                                            "c/BBS/FILES/GAMES/qzfiles.bak",
                                            "c/BBS/FILES/NEW/qzfiles.bak"};
  plant_decoys(backups);
  // Files an earlier run left named like the board's text.
  ASSERT_TRUE(write_file("../elsewhere/C:\\BBS\\FILES\\UTILS\\qzfiles.bak",
                         "left over\n"));

  int status = -1;
  Tree before =
      run_script_from_elsewhere("/bin/sh '" + board_path() + "/delbak.sh'",
                                status);
  EXPECT_EQ(status, 0);
  std::vector<std::string> gone;
  for (const std::string& backup : backups) gone.push_back("board/" + backup);
  EXPECT_EQ(tree_under(listcaps_.dir().path()), without(before, gone));
}

// Names a shell would split, expand or run, each with its backup; the
// shell sees every byte as the board wrote it.
TEST_F(DelbakShTest, NamesTheShellWouldMisreadReachRmWhole) {
  enter_board();
  const std::vector<std::string> dirs = {
      "it's/", "my files/", "$HOME/", "$(touch ran)/", "`touch ran`/",
      "!PATH!/", "a;touch ran/", "-rf/", "caf\xE9 \x80\xFF/", "a\\b/"};
  std::vector<DescribedArea> areas;
  std::vector<std::string> backups;
  for (const std::string& dir : dirs) {
    DescribedArea area;
    area.listing_dir = dir;
    areas.push_back(area);
    // A "\" separates directories on Linux.
    std::string on_disk = dir == "a\\b/" ? "a/b/" : dir;
    fs::create_directories(on_disk);
    ASSERT_TRUE(write_file(on_disk + "qzfiles.bak", "backup\r\n"));
    backups.push_back(on_disk + "qzfiles.bak");
  }
  ASSERT_TRUE(write_file("areas.dat", encode_area_file(areas)));
  ASSERT_TRUE(write_file("board.cfg", "Board\r\nareas.dat\r\na\r\nb\r\ncd/\r\n1\r\n"));
  ASSERT_EQ(listcaps_.run({"--script", "sh", "board.cfg", "D"}), kExitDone)
      << listcaps_.row(16);

  int status = -1;
  Tree before =
      run_script_from_elsewhere("/bin/sh '" + board_path() + "/delbak.sh'",
                                status);
  EXPECT_EQ(status, 0);
  std::vector<std::string> gone;
  for (const std::string& backup : backups) gone.push_back("board/" + backup);
  EXPECT_EQ(tree_under(listcaps_.dir().path()), without(before, gone));
}

// A script whose board has gone deletes nothing where it was started.
TEST_F(DelbakShTest, WithoutItsDirectoryTheScriptStopsAtOnce) {
  enter_board();
  std::string error;
  ASSERT_TRUE(copy_sample_board(error)) << error;
  ASSERT_EQ(listcaps_.run({"--script=sh", "LISTCAPS.CFG", "D"}), kExitDone);
  fs::current_path("..");
  fs::rename("board", "moved");
  fs::create_directories("elsewhere/files/utils");
  ASSERT_TRUE(write_file("elsewhere/files/utils/qzfiles.bak", "not a backup\n"));
  int status = -1;
  Tree before = run_script_from_elsewhere(
      "/bin/sh '" + listcaps_.dir().path() + "/moved/delbak.sh'", status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(tree_under(listcaps_.dir().path()), before);
}

}  // namespace
}  // namespace caps
