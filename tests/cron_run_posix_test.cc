// The built programs run as cron runs them: output to files, no terminal.
// With -q a run that does all its work writes nothing at all, so cron sends
// no mail; a failure writes just its lines, each with the program's name.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "listcaps/area_description.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

constexpr const char* kListcaps = CAPS_BINARY_DIR "/listcaps/listcaps";
constexpr const char* kDisccaps = CAPS_BINARY_DIR "/disccaps/disccaps";

struct Ended {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a command line (a program and its arguments, already quoted) in the
// current directory with no terminal anywhere.
Ended run(const std::string& command) {
  const std::string line =
      command + " </dev/null >out.txt 2>err.txt";
  int raw = std::system(line.c_str());
  Ended ended;
  ended.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  ended.out = read_file("out.txt");
  ended.err = read_file("err.txt");
  std::filesystem::remove("out.txt");
  std::filesystem::remove("err.txt");
  return ended;
}

class CronRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(file_exists(kListcaps)) << kListcaps << " is not built";
    ASSERT_TRUE(file_exists(kDisccaps)) << kDisccaps << " is not built";
  }

  void copy_sample_board() {
    std::string error;
    ASSERT_TRUE(caps::copy_sample_board(error)) << error;
  }

  TempDir dir_;
};

TEST_F(CronRunTest, QuietRunOnTheSampleBoardPrintsNothing) {
  copy_sample_board();
  Ended ended = run(std::string(kListcaps) + " -q LISTCAPS.CFG");
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err, "");
  // It did its work: the missing listing was created with a header.
  EXPECT_TRUE(file_exists("files/new/qzfiles.bbs"));

  // The same run without -q: the final screen, and its notes on stderr.
  Ended loud = run(std::string(kListcaps) + " LISTCAPS.CFG");
  EXPECT_EQ(loud.status, 0);
  EXPECT_NE(loud.out.find("Processing File Area:"), std::string::npos);
  EXPECT_NE(loud.err.find("listcaps: File Area 2 is a CD-ROM Area"),
            std::string::npos)
      << loud.err;
}

TEST_F(CronRunTest, QuietRunOnTheSampleCdromAreasPrintsNothing) {
  std::filesystem::copy(CAPS_SOURCE_DIR "/examples/cdrom", ".",
                        std::filesystem::copy_options::recursive);
  Ended ended = run(std::string(kDisccaps) + " --quiet DISCCAPS.CFG");
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err, "");
}

// Every line is the program's own name, the screen's text and the reason,
// whatever name the program was started under.
TEST_F(CronRunTest, FailuresGiveOneLineEachWithTheProgramsName) {
  copy_sample_board();
  ASSERT_TRUE(write_file("broken.cfg", "Board\r\nnosuch.dat\r\n\r\n\r\n\r\n1\r\n"));
  std::filesystem::create_symlink(kListcaps, "lc");
  const std::string missing = reason_opening("nosuch.dat");
  for (const char* flags : {"-q ", ""}) {
    SCOPED_TRACE(flags);
    Ended ended = run(std::string("./lc ") + flags + "broken.cfg");
    EXPECT_EQ(ended.status, 1);
    // A start-up file is named from the root: where it was looked for.
    EXPECT_EQ(ended.err, "listcaps: Error Opening nosuch.dat (" +
                             dir_.path_of("nosuch.dat") + ")!: " + missing +
                             "\n");
    if (*flags != '\0') {
      EXPECT_EQ(ended.out, "");
    }
  }

  // A directory given as the configuration is a file that cannot be opened.
  Ended directory = run(std::string(kListcaps) + " -q files");
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.err, "listcaps: Error Opening files (" +
                               dir_.path_of("files") +
                               ")!: Is a directory\n");

  // Without a configuration: the usage screen, and the pointer to the manual.
  TempDir empty;
  Ended usage = run(std::string(kDisccaps) + " -q");
  EXPECT_EQ(usage.status, 1);
  std::vector<std::string> lines = lines_of(usage.err);
  ASSERT_EQ(lines.size(), 2u) << usage.err;
  EXPECT_EQ(lines[0].rfind("disccaps: Cannot Open Config File Disccaps.cfg (" +
                               empty.path_of("DISCCAPS.CFG") + ")!: ",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1], "See disccaps(1) or DISCCAPS.DOC.");
}

// Nothing to do is said, and is no failure.
TEST_F(CronRunTest, NothingToDoIsNotedAndExitsZero) {
  ASSERT_TRUE(write_file("LISTCAPS.CFG",
                         "Board\r\nareas.dat\r\n\r\n\r\ncdrom/\r\n1\r\n"));
  ASSERT_TRUE(write_file("areas.dat", ""));
  Ended ended = run(std::string(kListcaps) + " LISTCAPS.CFG");
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.err,
            "listcaps: no file areas in areas.dat\n"
            "listcaps: 0 areas rewritten, 0 created, 0 skipped (CD-ROM), 0 "
            "failed\n");
  Ended quiet = run(std::string(kListcaps) + " -q LISTCAPS.CFG");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");

  ASSERT_TRUE(write_file("DISCCAPS.CFG",
                         "Board\r\ncd.lst\r\n\r\n\r\n\r\n1\r\n"));
  ASSERT_TRUE(write_file("cd.lst", "; no section here\r\n"));
  Ended no_section = run(std::string(kDisccaps) + " DISCCAPS.CFG");
  EXPECT_EQ(no_section.status, 0);
  EXPECT_EQ(no_section.err,
            "disccaps: no line containing Areas in cd.lst\n"
            "disccaps: 0 listings rewritten, 0 failed\n");
  ASSERT_TRUE(write_file("cd.lst", "[Areas]\r\n; none\r\n"));
  Ended no_area = run(std::string(kDisccaps) + " DISCCAPS.CFG");
  EXPECT_EQ(no_area.status, 0);
  EXPECT_EQ(no_area.err,
            "disccaps: no area line after Areas in cd.lst\n"
            "disccaps: 0 listings rewritten, 0 failed\n");
}

// A crontab line needs no cd: with -C the run takes the configuration,
// every relative path of the board, the relative drive directories,
// delbak.bat and DISCCAPS's qzfiles.bak in DIR, wherever it was started.
TEST_F(CronRunTest, DirectoryOptionTakesEveryRelativePathThere) {
  std::filesystem::create_directories("board");
  std::filesystem::create_directories("elsewhere");
  std::filesystem::current_path("board");
  copy_sample_board();
  std::filesystem::current_path("../elsewhere");
  const std::string board = dir_.path() + "/board";

  Ended rewrite = run(std::string(kListcaps) + " -q -C ../board LISTCAPS.CFG");
  EXPECT_EQ(rewrite.status, 0) << rewrite.err;
  EXPECT_EQ(rewrite.err, "");
  EXPECT_TRUE(file_exists(board + "/files/new/qzfiles.bbs"));
  EXPECT_TRUE(file_exists(board + "/files/utils/qzfiles.bak"));

  Ended delbak = run(std::string(kListcaps) + " LISTCAPS.CFG D --directory " +
                     board);
  EXPECT_EQ(delbak.status, 0) << delbak.err;
  EXPECT_TRUE(file_exists(board + "/delbak.bat"));
  EXPECT_EQ(lines_of(delbak.err).back(),
            "listcaps: 5 lines written, 0 refused");

  std::filesystem::copy(CAPS_SOURCE_DIR "/examples/cdrom", "../cdrom",
                        std::filesystem::copy_options::recursive);
  Ended disc = run(std::string(kDisccaps) + " -C ../cdrom DISCCAPS.CFG");
  EXPECT_EQ(disc.status, 0) << disc.err;
  EXPECT_EQ(disc.err, "disccaps: 3 listings rewritten, 0 failed\n");
  EXPECT_TRUE(file_exists("../cdrom/qzfiles.bak"));

  // The drive map's relative directories are taken in DIR too.
  std::filesystem::copy(CAPS_SOURCE_DIR "/examples/dosboard", "../dosboard",
                        std::filesystem::copy_options::recursive);
  std::vector<DescribedArea> areas;
  std::string error;
  ASSERT_TRUE(parse_area_description(read_file("../dosboard/areas.txt"), areas,
                                     error))
      << error;
  ASSERT_TRUE(
      write_file("../dosboard/c/BBS/AREAS.DAT", encode_area_file(areas)));
  Ended dos = run(std::string(kListcaps) +
                  " -q -C ../dosboard --drive C:=c --drive D:=d "
                  "LISTCAPS.CFG R");
  EXPECT_EQ(dos.status, 0) << dos.err;
  EXPECT_EQ(dos.err, "");
  EXPECT_TRUE(file_exists("../dosboard/d/CDLIST/qzfile.2"));

  // Nothing of any of it landed where the runs were started.
  EXPECT_EQ(list_directory("."), std::vector<std::string>{});
}

// A directory that cannot be entered ends the run before anything else:
// no screen, no file looked at, the status of a wrong option.
TEST_F(CronRunTest, ADirectoryThatCannotBeEnteredEndsTheRunAtOnce) {
  copy_sample_board();
  const std::vector<std::string> before = list_directory(".");
  for (const char* program : {kListcaps, kDisccaps}) {
    SCOPED_TRACE(program);
    Ended ended = run(std::string(program) + " -C nowhere LISTCAPS.CFG");
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.out, "");
    const std::string name =
        std::filesystem::path(program).filename().string();
    EXPECT_EQ(ended.err, name +
                             ": cannot change to the directory 'nowhere': No "
                             "such file or directory\n");
    Ended plain = run(std::string(program) + " -C LISTCAPS.CFG LISTCAPS.CFG");
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err, name +
                             ": cannot change to the directory "
                             "'LISTCAPS.CFG': Not a directory\n");
  }
  EXPECT_EQ(list_directory("."), before);
  EXPECT_FALSE(file_exists("files/utils/qzfiles.bak"));
}

// A clean run's last line on standard error is its summary, not the note
// of the listing it created.
TEST_F(CronRunTest, TheSummaryIsTheLastLineOnStandardError) {
  copy_sample_board();
  Ended ended = run(std::string(kListcaps) + " LISTCAPS.CFG");
  EXPECT_EQ(ended.status, 0);
  std::vector<std::string> lines = lines_of(ended.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "listcaps: 4 areas rewritten, 1 created, 1 skipped (CD-ROM), 0 "
            "failed");
}

// "CFG D x" rewrites every area, as it always did, and now says so; a quiet
// run keeps the lines, since the run is not the one asked for.
TEST_F(CronRunTest, IgnoredArgumentsAreSaidEvenInAQuietRun) {
  copy_sample_board();
  Ended ended = run(std::string(kListcaps) + " -q LISTCAPS.CFG D x");
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.err,
            "listcaps: the argument 'D' is ignored when a third is given; "
            "every area is rewritten\n"
            "listcaps: the argument 'x' is ignored; every area is rewritten\n");
  EXPECT_FALSE(file_exists("delbak.bat"));
  EXPECT_TRUE(file_exists("files/utils/qzfiles.bak"));

  Ended mode = run(std::string(kListcaps) + " -q LISTCAPS.CFG Rubbish");
  EXPECT_EQ(mode.status, 0);
  EXPECT_EQ(mode.err,
            "listcaps: the mode 'Rubbish' is read as R (CD-ROM areas)\n");
}

// The command lines of examples/cron as they stand, with the built
// programs for the installed ones and a copy of the sample board for
// /srv/bbs: what the sysop copies must run, and print nothing.
std::vector<std::string> example_commands(const std::string& file) {
  std::vector<std::string> commands;
  for (const std::string& line :
       lines_of(read_file(CAPS_SOURCE_DIR "/examples/cron/" + file))) {
    std::size_t program = line.find("/usr/bin/");
    if (program == std::string::npos) continue;
    // The runs offered for a board with a CD-ROM area list are commented
    // out, a crontab line or an ExecStart line; they are commands too.
    const bool offered = line.rfind("#ExecStart=", 0) == 0 ||
                         line.find("  /usr/bin/") != std::string::npos;
    if (line[0] == '#' && !offered) continue;
    std::string command = line.substr(program);
    for (const auto& [installed, built] :
         {std::pair<std::string, std::string>{"/usr/bin/listcaps", kListcaps},
          {"/usr/bin/disccaps", kDisccaps}}) {
      if (command.rfind(installed, 0) == 0) {
        command.replace(0, installed.size(), built);
      }
    }
    commands.push_back(command);
  }
  return commands;
}

TEST_F(CronRunTest, TheExampleCronLinesRunTheSampleBoard) {
  for (const char* file : {"crontab", "listcaps-nightly.service"}) {
    SCOPED_TRACE(file);
    TempDir runs;
    std::filesystem::create_directory("board");
    std::filesystem::current_path("board");
    copy_sample_board();
    std::filesystem::copy(CAPS_SOURCE_DIR "/examples/cdrom", ".",
                          std::filesystem::copy_options::recursive);
    std::filesystem::current_path("..");
    std::vector<std::string> commands = example_commands(file);
    // listcaps, and disccaps for a board with a CD-ROM area list.
    ASSERT_EQ(commands.size(), 2u);
    for (std::string command : commands) {
      SCOPED_TRACE(command);
      const std::string board = "/srv/bbs";
      std::size_t at = command.find(" -C " + board + " ");
      ASSERT_NE(at, std::string::npos);
      command.replace(at + 4, board.size(), runs.path() + "/board");
      EXPECT_NE(command.find(" -q "), std::string::npos);
      Ended ended = run(command);
      EXPECT_EQ(ended.status, 0);
      EXPECT_EQ(ended.out, "");
      EXPECT_EQ(ended.err, "");
    }
    EXPECT_TRUE(file_exists("board/files/utils/qzfiles.bak"));
    EXPECT_TRUE(file_exists("board/qzfiles.bak"));
  }
}

TEST_F(CronRunTest, ShortFormsOfHelpAndVersionAndThePointerToHelp) {
  for (const char* program : {kListcaps, kDisccaps}) {
    SCOPED_TRACE(program);
    const std::string name =
        std::filesystem::path(program).filename().string();
    Ended version = run(std::string(program) + " -V");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, name + " " CAPS_VERSION "\n");
    Ended help = run(std::string(program) + " -h");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: " + name + " [OPTION]...", 0), 0u);
    Ended wrong = run(std::string(program) + " --nope");
    EXPECT_EQ(wrong.status, 1);
    std::vector<std::string> lines = lines_of(wrong.err);
    ASSERT_EQ(lines.size(), 3u) << wrong.err;
    EXPECT_EQ(lines[0], name + ": unknown option '--nope'");
    EXPECT_EQ(lines[2], "Try '" + name + " --help' for more information.");
  }
}

}  // namespace
}  // namespace caps
