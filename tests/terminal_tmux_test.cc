// LISTCAPS on a real terminal: the built program runs over a copy of the
// sample board in a detached tmux pane, started from a shell that then shows
// its prompt. On 80 by 25 the pane must show the banner's box glyphs in
// UTF-8, the status rows, and everything the virtual screen of the same run
// shows, then the run's messages from standard error, with the prompt on
// the row below them and nothing overwritten. NO_COLOR draws the same
// glyphs without colour; TERM=dumb and a pane smaller than 80x25 get the
// line mode: the messages, then the final screen as text.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "listcaps/area_description.h"
#include "listcaps/listcaps_entry.h"
#include "platform/console_mode.h"
#include "platform/cp437.h"
#include "platform/text_console.h"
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
constexpr int kStatusOfCtrlC = 128 + 2;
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
  std::string error;
  ASSERT_TRUE(caps::copy_sample_board(error)) << error;
}

std::size_t sample_area_count() {
  std::vector<DescribedArea> areas;
  std::string error;
  parse_area_description(read_file(std::string(kSampleBoard) + "/areas.txt"),
                         areas, error);
  return areas.size();
}

std::string without_trailing_blanks(const std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The same run on the virtual screen: its rows 1 to 25 in UTF-8 without
// trailing blanks, and its log lines as standard error gets them.
struct VirtualRun {
  int status = -1;
  std::vector<std::string> rows;
  std::vector<std::string> log;
};

VirtualRun virtual_sample_run() {
  ProgramRun run(run_listcaps);
  copy_sample_board();
  VirtualRun result;
  // The log as standard error gets it: notes and reports in their order.
  std::ostringstream log;
  std::ostringstream final_screen;
  TextConsole console(log, final_screen, LogSettings{"listcaps", false});
  result.status = run.run_on(console, {kSampleConfig});
  for (int row = 1; row <= kRows; ++row) {
    result.rows.push_back(
        without_trailing_blanks(cp437_to_utf8(console.screen().row_text(row))));
  }
  std::istringstream lines(log.str());
  std::string line;
  while (std::getline(lines, line)) result.log.push_back(line);
  return result;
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

  bool start(const std::string& command, int columns, int rows) {
    started_ = true;
    rows_ = rows;
    return tmux("new-session -d -s " + std::string(kSessionName) + " -x " +
                std::to_string(columns) + " -y " + std::to_string(rows) + " " +
                shell_quoted(command));
  }

  void send_keys(const std::string& keys) {
    tmux("send-keys -t " + std::string(kSessionName) + " " + keys);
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

  // The rows of the pane as text; with `flags` "-e", with their colours.
  std::vector<std::string> capture(const std::string& out_file,
                                   const std::string& flags = "") {
    std::vector<std::string> rows = lines_of(ask("capture-pane", "-p " + flags,
                                                 out_file));
    rows.resize(static_cast<std::size_t>(rows_));
    return rows;
  }

  // Every line written to the pane, the ones scrolled away included, with
  // the lines the pane wrapped joined again.
  std::vector<std::string> history(const std::string& out_file) {
    std::vector<std::string> lines =
        lines_of(ask("capture-pane", "-p -J -S -", out_file));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

 private:
  bool tmux(const std::string& arguments) {
    return std::system((tmux_ + arguments + " 2>/dev/null").c_str()) == 0;
  }

  static std::vector<std::string> lines_of(const std::string& captured) {
    std::istringstream text(captured);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(text, line)) lines.push_back(without_trailing_blanks(line));
    return lines;
  }

  std::string tmux_;
  bool started_ = false;
  int rows_ = kRows;
};

int prompt_row(const std::vector<std::string>& screen) {
  for (int row = 1; row <= static_cast<int>(screen.size()); ++row) {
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
  for (int row = 1; row <= static_cast<int>(screen.size()); ++row)
    text += "\n" + std::to_string(row) + "|" + screen[row - 1];
  return text;
}

// How the pane is set up for one run of the sample board.
struct PaneSetup {
  int columns = 80;
  int rows = kRows;
  // Shell assignments put before the program's name ("NO_COLOR=1").
  std::string environment;
  // Shell lines run before the program, in the board.
  std::string before;
  // Ctrl-C is typed once a row of the pane begins with this text.
  std::string interrupt_at;
};

// One run of the sample board in a tmux pane, until the prompt is back.
class TerminalTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) {
      GTEST_SKIP() << "tmux is not installed: the real-terminal tests of "
                      "listcaps need it (.ci/run installs it)";
    }
    ASSERT_TRUE(file_exists(kListcapsBinary))
        << kListcapsBinary << " is not built";
    expected_ = virtual_sample_run();
  }

  // The pane's rows once the prompt shows; false when it never did.
  void run_in_pane(const PaneSetup& setup) {
    TempDir& board = boards_.emplace_back();
    copy_sample_board();
    const std::string script = board.path() + "/run-in-pane.sh";
    ASSERT_TRUE(write_file(
        script, "cd " + shell_quoted(board.path()) +
                    " || exit 1\n"
                    "LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1=" +
                    shell_quoted(kPrompt) +
                    "\nexport LANG LC_ALL PS1\nunset ENV NO_COLOR\n"
                    // The script outlives a Ctrl-C; the program gets it.
                    "trap : INT\n" +
                    setup.before + setup.environment + " " +
                    shell_quoted(kListcapsBinary) +
                    " " + kSampleConfig +
                    "\necho $? > status.txt\nexec /bin/sh -i\n"));

    tmux_ = std::make_unique<TmuxSession>(board.path() + "/tmux.sock");
    ASSERT_TRUE(tmux_->start("/bin/sh " + shell_quoted(script), setup.columns,
                             setup.rows))
        << "tmux could not start a session";
    EXPECT_EQ(tmux_->ask("display-message",
                         "-p '#{pane_width}x#{pane_height}'",
                         board.path() + "/size.txt"),
              std::to_string(setup.columns) + "x" +
                  std::to_string(setup.rows) + "\n");

    const auto deadline = std::chrono::steady_clock::now() + kPromptTimeout;
    if (!setup.interrupt_at.empty()) {
      for (;;) {
        screen_ = tmux_->capture(board.path() + "/screen.txt");
        if (std::any_of(screen_.begin(), screen_.end(),
                        [&](const std::string& row) {
                          return row.rfind(setup.interrupt_at, 0) == 0;
                        })) {
          break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "never showed " << setup.interrupt_at << shown(screen_);
        std::this_thread::sleep_for(kPollInterval);
      }
      drawn_before_interrupt_ = screen_;
      tmux_->send_keys("C-c");
    }
    for (;;) {
      screen_ = tmux_->capture(board.path() + "/screen.txt");
      if (prompt_row(screen_) != 0 && file_exists("status.txt")) break;
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(kPollInterval);
    }
    ASSERT_NE(prompt_row(screen_), 0) << "no prompt within "
                                      << kPromptTimeout.count()
                                      << " s:" << shown(screen_);
    const int status = setup.interrupt_at.empty() ? expected_.status
                                                  : kStatusOfCtrlC;
    EXPECT_EQ(read_file("status.txt"), std::to_string(status) + "\n");
    coloured_ = tmux_->capture(board.path() + "/coloured.txt", "-e");
    history_ = tmux_->history(board.path() + "/history.txt");
  }

  // The drawn screen: the banner, the status rows and everything the
  // virtual screen shows, then the log lines, then the prompt.
  void expect_drawn_screen() {
    for (int row = 1; row <= 8; ++row) {
      const char* left = row == 1 ? "╓" : row == 8 ? "╙" : "║";
      const char* right = row == 1 ? "╖" : row == 8 ? "╜" : "║";
      EXPECT_EQ(cell_at(screen_, 25, row), left) << "row " << row;
      EXPECT_EQ(cell_at(screen_, 54, row), right) << "row " << row;
      EXPECT_EQ(cell_at(screen_, 24, row), " ") << "row " << row;
    }
    EXPECT_EQ(text_from(screen_, 25, 2), "║ Roririd.azo Vedavi Zavidiz ║");
    EXPECT_EQ(text_from(screen_, 1, 9),
              "Processing File Area:  " + std::to_string(sample_area_count()));
    EXPECT_EQ(text_from(screen_, 2, 10).rfind("Using Header Number:", 0), 0u)
        << screen_[9];
    EXPECT_EQ(cell_at(screen_, 1, 10), " ");

    const int last = last_written_row(expected_.rows);
    ASSERT_GE(last, 10);
    for (int row = 1; row <= last; ++row)
      EXPECT_EQ(screen_[row - 1], expected_.rows[row - 1]) << "row " << row;
    // Standard error is this terminal: its lines come together below.
    const int logged = static_cast<int>(expected_.log.size());
    for (int i = 0; i < logged; ++i)
      EXPECT_EQ(screen_[last + i], expected_.log[i]) << shown(screen_);
    EXPECT_EQ(prompt_row(screen_), last + logged + 1) << shown(screen_);
    for (int row = last + logged + 2; row <= kRows; ++row)
      EXPECT_EQ(screen_[row - 1], "") << "row " << row;
  }

  // The line mode: the log lines as they happened, then the final screen
  // as text, then the prompt; no cursor moved over the terminal, so every
  // line is in the pane's history in that order.
  void expect_line_mode(const std::vector<std::string>& notes) {
    std::vector<std::string> lines = notes;
    lines.insert(lines.end(), expected_.log.begin(), expected_.log.end());
    const int last = last_written_row(expected_.rows);
    for (int row = 1; row <= last; ++row) lines.push_back(expected_.rows[row - 1]);
    lines.push_back(without_trailing_blanks(kPrompt));
    EXPECT_EQ(history_, lines) << shown(history_);
  }

  VirtualRun expected_;
  std::vector<std::string> screen_;
  std::vector<std::string> coloured_;
  std::vector<std::string> history_;
  std::vector<std::string> drawn_before_interrupt_;
  std::list<TempDir> boards_;
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(TerminalTmuxTest, SampleRunDrawsItsScreenAndThePromptComesBelowIt) {
  run_in_pane(PaneSetup{});
  expect_drawn_screen();
  // The last line below the final screen is the run's summary.
  ASSERT_FALSE(expected_.log.empty());
  EXPECT_EQ(expected_.log.back(),
            "listcaps: 4 areas rewritten, 1 created, 1 skipped (CD-ROM), 0 "
            "failed");
  // The banner is light red: bright red on the terminal.
  EXPECT_NE(coloured_[0].find("\x1b[91m"), std::string::npos) << coloured_[0];
}

TEST_F(TerminalTmuxTest, NoColorDrawsTheSameGlyphsWithoutColour) {
  run_in_pane(PaneSetup{80, kRows, "NO_COLOR=1", "", ""});
  expect_drawn_screen();
  for (const std::string& row : coloured_) {
    EXPECT_EQ(row.find("\x1b[3"), std::string::npos) << row;
    EXPECT_EQ(row.find("\x1b[9"), std::string::npos) << row;
    EXPECT_EQ(row.find(";5m"), std::string::npos) << row;
  }
}

TEST_F(TerminalTmuxTest, DumbTerminalGetsTheLineMode) {
  run_in_pane(PaneSetup{80, kRows, "TERM=dumb", "", ""});
  expect_line_mode({});
}

// Ctrl-C while the run waits for a listing another program has locked:
// the banner stays where it is and the prompt comes on the row below the
// lowest one drawn, not below row 25.
TEST_F(TerminalTmuxTest, CtrlCLeavesThePromptBelowTheLastRowDrawn) {
  if (std::system("flock -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "flock(1) is not installed (Debian: util-linux)";
  }
  PaneSetup setup;
  setup.before =
      "flock files/utils/qzfiles.bbs sleep 30 &\nsleep 0.5\n";
  setup.interrupt_at = " Using Header Number:";
  run_in_pane(setup);
  const int last = last_written_row(drawn_before_interrupt_);
  ASSERT_GE(last, 10) << shown(drawn_before_interrupt_);
  for (int row = 1; row <= 8; ++row) {
    EXPECT_EQ(screen_[row - 1], expected_.rows[row - 1]) << "row " << row;
  }
  EXPECT_EQ(prompt_row(screen_), last + 1) << shown(screen_);
}

// 60 by 20: the message of row 15 would wrap at 60 columns, and the rows
// below 20 would be lost, so the run says so once and takes the line mode.
TEST_F(TerminalTmuxTest, SmallTerminalGetsTheLineModeAndSaysSo) {
  run_in_pane(PaneSetup{60, 20, "", "", ""});
  expect_line_mode({std::string("listcaps: ") + kTooSmallNote});
}

}  // namespace
}  // namespace caps
