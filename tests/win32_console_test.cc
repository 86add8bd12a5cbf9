// The real console of the Windows build, drawn on a pseudo console by a
// child copy of this program, which reads the cells back for the test.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/system_console.h"
#include "platform/text_console.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win32_process.h"

namespace caps {
namespace {

constexpr int kJobFailed = 3;

HANDLE console_output() {
  return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     0, nullptr);
}

std::string utf8_of(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      out.data(), size, nullptr, nullptr);
  return out;
}

// What the console shows once the job is done, as the job writes it down:
// the cursor, the code page and colours before and after, then per row
// its text in UTF-8 without trailing blanks and its 80 attributes in hex.
struct ConsoleState {
  int cursor_column = 0;  // 1-based, as the DOS screen counts
  int cursor_row = 0;
  unsigned code_page_before = 0;
  unsigned code_page_after = 0;
  unsigned colours_before = 0;
  unsigned colours_after = 0;
  std::vector<std::string> rows;
  std::vector<std::vector<unsigned>> attributes;

  unsigned attribute(int column, int row) const {
    return attributes[row - 1][column - 1];
  }
};

bool write_state(HANDLE console, unsigned code_page_before,
                 unsigned colours_before, const std::string& path) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return false;
  std::ofstream out(path, std::ios::binary);
  out << info.dwCursorPosition.X + 1 << ' ' << info.dwCursorPosition.Y + 1
      << '\n'
      << code_page_before << ' ' << GetConsoleOutputCP() << '\n'
      << colours_before << ' ' << info.wAttributes << '\n';
  for (SHORT row = 0; row < kScreenRows; ++row) {
    std::wstring text(kScreenColumns, L' ');
    std::vector<WORD> cells(kScreenColumns);
    DWORD got = 0;
    COORD at = {0, row};
    ReadConsoleOutputCharacterW(console, text.data(), kScreenColumns, at, &got);
    ReadConsoleOutputAttribute(console, cells.data(), kScreenColumns, at, &got);
    text.erase(text.find_last_not_of(L' ') + 1);
    out << utf8_of(text) << '\n' << std::hex;
    for (WORD cell : cells) out << (cell & 0xFF) << ' ';
    out << std::dec << '\n';
  }
  return static_cast<bool>(out.flush());
}

bool read_state(const std::string& path, ConsoleState& state) {
  std::istringstream in(read_file(path));
  in >> state.cursor_column >> state.cursor_row >> state.code_page_before >>
      state.code_page_after >> state.colours_before >> state.colours_after;
  std::string line;
  std::getline(in, line);
  for (int row = 0; row < kScreenRows; ++row) {
    std::getline(in, line);
    state.rows.push_back(line);
    std::getline(in, line);
    std::istringstream cells(line);
    std::vector<unsigned> attributes;
    unsigned cell = 0;
    while (cells >> std::hex >> cell) attributes.push_back(cell);
    if (attributes.size() != kScreenColumns) return false;
    state.attributes.push_back(attributes);
  }
  return static_cast<bool>(in);
}

// Opens the program's console as main does, with standard output on the
// pseudo console (which Wine does not hand to the child itself), draws
// with `draw` and writes down what the console shows.
int draw_on_console(const std::string& result_path,
                    void (*draw)(SystemConsole&)) {
  HANDLE console = console_output();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (console == INVALID_HANDLE_VALUE ||
      !GetConsoleScreenBufferInfo(console, &info)) {
    return kJobFailed;
  }
  SetStdHandle(STD_OUTPUT_HANDLE, console);
  unsigned code_page = GetConsoleOutputCP();
  std::unique_ptr<SystemConsole> screen = open_system_console(LogSettings{});
  if (dynamic_cast<TextConsole*>(screen.get()) != nullptr) return kJobFailed;
  draw(*screen);
  return write_state(console, code_page, info.wAttributes, result_path)
             ? 0
             : kJobFailed;
}

// Glyphs, colours, the wrap at column 80, a row cleared in a colour, a
// bell, and a line feed on row 25 that scrolls the screen up.
void draw_scene(SystemConsole& console) {
  console.clear_screen();
  console.set_color(kBlinkingYellow);
  console.go_to(3, 2);
  console.write("\xC9\xCD\xBB");
  console.set_color(kLightRed);
  console.go_to(78, 5);
  console.write("ABCDE");
  console.set_color(0x1F);
  console.go_to(1, 8);
  console.write(std::string("\x01\x7F\xB0\x00x", 5));
  console.set_color(kWhite);
  console.go_to(1, 10);
  console.write("XXXXXXXX");
  console.go_to(3, 10);
  console.set_color(0x2F);
  console.clear_to_end_of_row();
  console.write("\a");
  console.set_color(kYellow);
  console.go_to(1, 25);
  console.write("bottom\nnext");
}

void draw_and_finish(SystemConsole& console) {
  console.clear_screen();
  console.set_color(kLightRed);
  console.go_to(5, 3);
  console.write("three rows drawn");
  console.finish();
}

const ChildJobs kJobs{
    {"scene",
     [](const std::string& path) { return draw_on_console(path, draw_scene); }},
    {"finish",
     [](const std::string& path) {
       return draw_on_console(path, draw_and_finish);
     }},
};

class Win32ConsoleTest : public ::testing::Test {
 protected:
  void run_job(const char* job) {
    const std::string path = dir_.path() + "\\console.txt";
    ProcessEnd end = run_child_job(job, path);
    ASSERT_TRUE(end.exited_with(0)) << end.describe();
    ASSERT_TRUE(read_state(path, state_)) << read_file(path);
  }

  TempDir dir_;
  ConsoleState state_;
};

TEST_F(Win32ConsoleTest, DrawsTheDosScreenCellByCell) {
  run_job("scene");
  // One row up since row 25 scrolled.
  EXPECT_EQ(state_.rows[0], "  ╔═╗");
  EXPECT_EQ(state_.rows[3], std::string(77, ' ') + "ABC");
  EXPECT_EQ(state_.rows[4], "DE");
  EXPECT_EQ(state_.rows[6], "☺⌂░ x");
  EXPECT_EQ(state_.rows[8], "XX");
  EXPECT_EQ(state_.rows[23], "bottom");
  EXPECT_EQ(state_.rows[24], "      next");
  // A console cannot blink: blinking yellow is yellow on black.
  EXPECT_EQ(state_.attribute(3, 1), 0x0Eu);
  EXPECT_EQ(state_.attribute(5, 1), 0x0Eu);
  EXPECT_EQ(state_.attribute(80, 4), 0x0Cu);
  EXPECT_EQ(state_.attribute(2, 5), 0x0Cu);
  EXPECT_EQ(state_.attribute(4, 7), 0x1Fu);
  EXPECT_EQ(state_.attribute(2, 9), 0x0Fu);
  EXPECT_EQ(state_.attribute(3, 9), 0x2Fu);
  EXPECT_EQ(state_.attribute(80, 9), 0x2Fu);
  // The row scrolled in is blank in the colour of the moment.
  EXPECT_EQ(state_.attribute(80, 25), 0x0Eu);
  EXPECT_EQ(state_.cursor_column, 11);
  EXPECT_EQ(state_.cursor_row, 25);
}

TEST_F(Win32ConsoleTest, FinishLeavesTheConsoleAsItWasBelowTheScreen) {
  run_job("finish");
  EXPECT_EQ(state_.rows[2], "    three rows drawn");
  EXPECT_EQ(state_.attribute(5, 3), 0x0Cu);
  EXPECT_EQ(state_.cursor_column, 1);
  EXPECT_EQ(state_.cursor_row, 4);
  EXPECT_EQ(state_.code_page_after, state_.code_page_before);
  EXPECT_EQ(state_.colours_after, state_.colours_before);
}

}  // namespace
}  // namespace caps
