// LISTCAPS on a real terminal: the built program runs over a copy of the
// sample board in a detached tmux pane of 80 by 25, started from a shell
// that then shows its prompt. The pane must show the banner's box glyphs in
// UTF-8, the status rows, and everything the virtual screen of the same run
// shows, with the prompt on the row below it and nothing overwritten.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "listcaps/area_description.h"
#include "listcaps/listcaps_entry.h"
#include "platform/cp437.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

constexpr const char* kListcapsBinary = CAPS_BINARY_DIR "/listcaps/listcaps";
constexpr const char* kSampleBoard = CAPS_SOURCE_DIR "/examples/board";
constexpr const char* kSampleConfig = "LISTCAPS.CFG";
constexpr const char* kSessionName = "caps-terminal-test";
constexpr const char* kPrompt = "caps-prompt> ";
constexpr int kRows = 25;
// The run takes well under a second; CI machines may be slow to start tmux.
constexpr auto kPromptTimeout = std::chrono::seconds(20);
constexpr auto kPollInterval = std::chrono::milliseconds(100);

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool tmux_available() {
#ifdef _WIN32
  return false;
#else
  return std::system("tmux -V >/dev/null 2>&1") == 0;
#endif
}

// The sample board in the current directory, with the area definition file
// made from its description.
void copy_sample_board() {
  std::filesystem::copy(kSampleBoard, ".",
                        std::filesystem::copy_options::recursive);
  std::vector<AreaSpec> areas;
  std::string error;
  ASSERT_TRUE(parse_area_description(read_file("areas.txt"), areas, error))
      << error;
  ASSERT_TRUE(write_file("areas.dat", encode_area_file(areas)));
}

std::size_t sample_area_count() {
  std::vector<AreaSpec> areas;
  std::string error;
  parse_area_description(read_file(std::string(kSampleBoard) + "/areas.txt"),
                         areas, error);
  return areas.size();
}

std::string without_trailing_blanks(const std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Rows 1 to 25 of the virtual screen of the same run, in UTF-8, without
// trailing blanks.
std::vector<std::string> virtual_screen_of_sample_run(int& status) {
  ProgramRun run(run_listcaps);
  copy_sample_board();
  status = run.run({kSampleConfig});
  std::vector<std::string> rows;
  for (int row = 1; row <= kRows; ++row) {
    rows.push_back(
        without_trailing_blanks(cp437_to_utf8(run.screen().row_text(row))));
  }
  return rows;
}

// The characters of a UTF-8 line, one a cell; a terminal cell is one code
// point for every glyph the programs draw.
std::vector<std::string> cells_of(const std::string& line) {
  std::vector<std::string> cells;
  for (char c : line) {
    bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    if (continuation && !cells.empty()) {
      cells.back() += c;
    } else {
      cells.emplace_back(1, c);
    }
  }
  return cells;
}

std::string cell_at(const std::vector<std::string>& screen, int column,
                    int row) {
  std::vector<std::string> cells = cells_of(screen[row - 1]);
  return column <= static_cast<int>(cells.size()) ? cells[column - 1] : " ";
}

std::string text_from(const std::vector<std::string>& screen, int column,
                      int row) {
  std::vector<std::string> cells = cells_of(screen[row - 1]);
  std::string text;
  for (int i = column - 1; i < static_cast<int>(cells.size()); ++i)
    text += cells[i];
  return text;
}

// A tmux server of its own, on a socket in the test's directory, so that a
// user's server is never touched; the session goes when the test ends.
class TmuxSession {
 public:
  explicit TmuxSession(const std::string& socket)
      : tmux_("env -u TMUX LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux -u -f /dev/null "
              "-S " +
              shell_quoted(socket) + " ") {}
  ~TmuxSession() {
    if (!started_) return;
    tmux("kill-session -t " + std::string(kSessionName));
    tmux("kill-server");
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool start(const std::string& command) {
    started_ = true;
    return tmux("new-session -d -s " + std::string(kSessionName) +
                " -x 80 -y " + std::to_string(kRows) + " " +
                shell_quoted(command));
  }

  // The output of a tmux command run against the session's pane.
  std::string ask(const std::string& command, const std::string& arguments,
                  const std::string& out_file) {
    if (!tmux(command + " -t " + kSessionName + " " + arguments + " > " +
              shell_quoted(out_file))) {
      return std::string();
    }
    return read_file(out_file);
  }

  // The 25 rows of the pane as text.
  std::vector<std::string> capture(const std::string& out_file) {
    std::istringstream text(ask("capture-pane", "-p", out_file));
    std::vector<std::string> rows;
    std::string line;
    while (rows.size() < kRows && std::getline(text, line)) {
      rows.push_back(without_trailing_blanks(line));
    }
    rows.resize(kRows);
    return rows;
  }

 private:
  bool tmux(const std::string& arguments) {
    return std::system((tmux_ + arguments + " 2>/dev/null").c_str()) == 0;
  }

  std::string tmux_;
  bool started_ = false;
};

int prompt_row(const std::vector<std::string>& screen) {
  for (int row = 1; row <= kRows; ++row) {
    if (screen[row - 1] == without_trailing_blanks(kPrompt)) return row;
  }
  return 0;
}

int last_written_row(const std::vector<std::string>& screen) {
  for (int row = kRows; row >= 1; --row) {
    if (!screen[row - 1].empty()) return row;
  }
  return 0;
}

std::string shown(const std::vector<std::string>& screen) {
  std::string text;
  for (int row = 1; row <= kRows; ++row)
    text += "\n" + std::to_string(row) + "|" + screen[row - 1];
  return text;
}

TEST(TerminalTmuxTest, SampleRunDrawsItsScreenAndThePromptComesBelowIt) {
  if (!tmux_available()) {
    GTEST_SKIP() << "tmux is not installed: the real-terminal test of "
                    "listcaps needs it (.ci/run installs it)";
  }
  ASSERT_TRUE(file_exists(kListcapsBinary))
      << kListcapsBinary << " is not built";

  int expected_status = -1;
  const std::vector<std::string> expected =
      virtual_screen_of_sample_run(expected_status);

  TempDir board;
  copy_sample_board();
  const std::string script = board.path() + "/run-in-pane.sh";
  ASSERT_TRUE(write_file(
      script, "cd " + shell_quoted(board.path()) +
                  " || exit 1\n"
                  "LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1=" +
                  shell_quoted(kPrompt) +
                  "\nexport LANG LC_ALL PS1\nunset ENV\n" +
                  shell_quoted(kListcapsBinary) + " " + kSampleConfig +
                  "\necho $? > status.txt\nexec /bin/sh -i\n"));

  TmuxSession tmux(board.path() + "/tmux.sock");
  ASSERT_TRUE(tmux.start("/bin/sh " + shell_quoted(script)))
      << "tmux could not start a session";
  EXPECT_EQ(tmux.ask("display-message", "-p '#{pane_width}x#{pane_height}'",
                     board.path() + "/size.txt"),
            "80x25\n");

  std::vector<std::string> screen;
  const auto deadline = std::chrono::steady_clock::now() + kPromptTimeout;
  for (;;) {
    screen = tmux.capture(board.path() + "/screen.txt");
    if (prompt_row(screen) != 0 && file_exists("status.txt")) break;
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  ASSERT_NE(prompt_row(screen), 0) << "no prompt within "
                                   << kPromptTimeout.count()
                                   << " s:" << shown(screen);
  EXPECT_EQ(read_file("status.txt"), std::to_string(expected_status) + "\n");

  // The banner's corners and sides, column 25 and column 54.
  for (int row = 1; row <= 8; ++row) {
    const char* left = row == 1 ? "╓" : row == 8 ? "╙" : "║";
    const char* right = row == 1 ? "╖" : row == 8 ? "╜" : "║";
    EXPECT_EQ(cell_at(screen, 25, row), left) << "row " << row;
    EXPECT_EQ(cell_at(screen, 54, row), right) << "row " << row;
    EXPECT_EQ(cell_at(screen, 24, row), " ") << "row " << row;
  }
  EXPECT_EQ(text_from(screen, 25, 2), "║ Roririd.azo Vedavi Zavidiz ║");
  EXPECT_EQ(text_from(screen, 1, 9),
            "Processing File Area:  " + std::to_string(sample_area_count()));
  EXPECT_EQ(text_from(screen, 2, 10).rfind("Using Header Number:", 0), 0u)
      << screen[9];
  EXPECT_EQ(cell_at(screen, 1, 10), " ");

  // Everything the program drew stays, and the prompt is on the next row.
  const int last = last_written_row(expected);
  ASSERT_GE(last, 10);
  for (int row = 1; row <= last; ++row)
    EXPECT_EQ(screen[row - 1], expected[row - 1]) << "row " << row;
  EXPECT_EQ(prompt_row(screen), last + 1) << shown(screen);
  for (int row = last + 2; row <= kRows; ++row)
    EXPECT_EQ(screen[row - 1], "") << "row " << row;
}

}  // namespace
}  // namespace caps
