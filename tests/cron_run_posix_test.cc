// The built programs run as cron runs them: output to files, no terminal.
// With -q a run that does all its work writes nothing at all, so cron sends
// no mail; a failure writes just its lines, each with the program's name.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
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
    EXPECT_EQ(ended.err, "listcaps: Error Opening nosuch.dat (" + dir_.path() +
                             "/nosuch.dat)!: " + missing + "\n");
    if (*flags != '\0') {
      EXPECT_EQ(ended.out, "");
    }
  }

  // A directory given as the configuration is a file that cannot be opened.
  Ended directory = run(std::string(kListcaps) + " -q files");
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.err, "listcaps: Error Opening files (" + dir_.path() +
                               "/files)!: Is a directory\n");

  // Without a configuration: the usage screen, and the pointer to the manual.
  TempDir empty;
  Ended usage = run(std::string(kDisccaps) + " -q");
  EXPECT_EQ(usage.status, 1);
  std::vector<std::string> lines = lines_of(usage.err);
  ASSERT_EQ(lines.size(), 2u) << usage.err;
  EXPECT_EQ(lines[0].rfind("disccaps: Cannot Open Config File Disccaps.cfg (" +
                               empty.path() + "/DISCCAPS.CFG)!: ",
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

}  // namespace
}  // namespace caps
