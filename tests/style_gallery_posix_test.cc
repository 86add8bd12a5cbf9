// --show-styles of the built programs: the gallery is all that standard
// output gets (no screen is drawn, not even the final one of a run without
// a terminal), and the board is left as it was.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

struct GalleryRun {
  const char* binary;
  std::vector<std::string> args;
  const char* line_end;
  const char* last_line;
};

TEST(StyleGalleryProgramTest, StandardOutputHoldsTheGalleryAlone) {
  const GalleryRun runs[] = {
      {CAPS_BINARY_DIR "/listcaps/listcaps", {"--show-styles"}, "\n",
       "Shows: area title, totals, date, area flags\n"},
      {CAPS_BINARY_DIR "/listcaps/listcaps",
       {"board.cfg", "--show-styles=2", "--raw"}, "\r\n",
       "Shows: area title, free text 1, totals\r\n"},
      {CAPS_BINARY_DIR "/disccaps/disccaps", {"--show-styles=9"}, "\n",
       "Shows: area title, totals, date\n"},
      {CAPS_BINARY_DIR "/disccaps/disccaps", {"--raw", "--show-styles"},
       "\r\n", "Shows: area title, totals, date\r\n"},
  };
  for (const GalleryRun& run : runs) {
    SCOPED_TRACE(std::string(run.binary) + " " +
                 ::testing::PrintToString(run.args));
    TempDir dir;
    ASSERT_TRUE(write_file("board.cfg", "Board\r\nareas.dat\r\nA\r\nB\r\n\r\n1\r\n"));
    ChildProgram child;
    ASSERT_TRUE(child.start(run.binary, run.args, ".", "out.txt", "err.txt"));
    ChildEnd end = child.wait();
    EXPECT_TRUE(end.exited_with(0)) << end.describe();
    std::string out = read_file("out.txt");
    EXPECT_EQ(out.rfind(std::string("Header Number "), 0), 0u) << out;
    EXPECT_EQ(out.find('\x1B'), std::string::npos);
    ASSERT_GE(out.size(), std::string(run.last_line).size());
    EXPECT_EQ(out.substr(out.size() - std::string(run.last_line).size()),
              run.last_line);
    if (std::string(run.line_end) == "\n") {
      EXPECT_EQ(out.find('\r'), std::string::npos);
    }
    const std::vector<std::string> names = list_directory(".");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"board.cfg", "out.txt", "err.txt"}));
    EXPECT_EQ(read_file("board.cfg"),
              "Board\r\nareas.dat\r\nA\r\nB\r\n\r\n1\r\n");
  }
}

// On a terminal a run would draw: the gallery goes to it as it is, without
// a single escape sequence before or after it.
TEST(StyleGalleryProgramTest, DrawsNothingOnATerminal) {
  for (const char* binary : {CAPS_BINARY_DIR "/listcaps/listcaps",
                             CAPS_BINARY_DIR "/disccaps/disccaps"}) {
    SCOPED_TRACE(binary);
    TempDir dir;
    std::string written;
    // One short style, so that it fits what the terminal holds until the
    // program is gone.
    ChildEnd end = run_in_child_on_terminal(
        [binary] {
          struct winsize size = {};
          size.ws_row = 25;
          size.ws_col = 80;
          ::ioctl(STDOUT_FILENO, TIOCSWINSZ, &size);
          ::setenv("TERM", "xterm", 1);
          ::unsetenv("NO_COLOR");
          char* argv[] = {const_cast<char*>(binary),
                          const_cast<char*>("--show-styles=5"), nullptr};
          ::execv(binary, argv);
          return 127;
        },
        written);
    EXPECT_TRUE(end.exited_with(0)) << end.describe();
    EXPECT_EQ(written.rfind("Header Number 5\n", 0), 0u) << written;
    EXPECT_EQ(written.find('\x1B'), std::string::npos) << written;
    EXPECT_EQ(written.substr(written.size() - 26), "Shows: area title, totals\n");
    EXPECT_TRUE(list_directory(".").empty());
  }
}

}  // namespace
}  // namespace caps
