#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console_mode.h"
#include "platform/cp437.h"
#include "platform/dos_screen.h"
#include "platform/interrupt.h"
#include "platform/message_log.h"
#include "platform/system_console.h"
#include "platform/text_console.h"

namespace caps {

namespace {

// A console cell's attribute is the DOS attribute byte but for its top
// bit, which the console takes for a bright background. A console cannot
// blink, so that bit is dropped: blinking yellow shows as yellow.
WORD console_attribute(int color) {
  return static_cast<WORD>(color & ~kBlinkBit & 0xFF);
}

// The DOS screen drawn on a Windows console with the console functions: the
// 80x25 cells from the top of the console's window, each written with its
// own attribute, and glyphs in UTF-16. Neither the console's code page nor
// its current colours are ever changed, so nothing of them needs restoring.
// Glyphs that follow each other in one row and colour are drawn in one call.
class ConsoleScreen : public DosScreen {
 public:
  ConsoleScreen(HANDLE console, bool colorless)
      : console_(console), colorless_(colorless) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(console_, &info)) {
      top_ = info.srWindow.Top;
      left_ = info.srWindow.Left;
      // A window at the very end of the buffer still gets its 25 rows.
      if (top_ + kScreenRows > info.dwSize.Y)
        top_ = info.dwSize.Y - kScreenRows;
      if (left_ + kScreenColumns > info.dwSize.X) {
        left_ = info.dwSize.X - kScreenColumns;
      }
      if (top_ < 0) top_ = 0;
      if (left_ < 0) left_ = 0;
    }
    DWORD mode = 0;
    bells_are_processed_ = GetConsoleMode(console_, &mode) &&
                           (mode & ENABLE_PROCESSED_OUTPUT) != 0;
  }

  void clear_screen() override {
    draw_pending();
    for (int row = 1; row <= kScreenRows; ++row) blank(1, row);
    home_cursor();
    lowest_row_drawn_ = 0;
  }

  void clear_to_end_of_row() override {
    draw_pending();
    blank(cursor_column(), cursor_row());
    note_row_drawn(cursor_row());
  }

  // Draws what is pending and shows the cursor where the screen has it.
  void show() {
    draw_pending();
    SetConsoleCursorPosition(console_, cell(cursor_column(), cursor_row()));
  }

  // Leaves the cursor at column 1 of the row below the lowest row drawn; a
  // line feed from that row, so that a console whose buffer ends there
  // scrolls.
  void finish() {
    draw_pending();
    if (lowest_row_drawn_ == 0) return;
    SetConsoleCursorPosition(console_, cell(1, lowest_row_drawn_));
    DWORD written = 0;
    WriteConsoleW(console_, L"\r\n", 2, &written, nullptr);
  }

  int lowest_row_drawn() const { return lowest_row_drawn_; }

 private:
  // A colourless screen (NO_COLOR) draws everything in light grey.
  WORD attribute() const {
    return console_attribute(colorless_ ? kLightGray : color());
  }

  void put_glyph(char byte) override {
    WORD attribute = this->attribute();
    COORD at = cell(cursor_column(), cursor_row());
    bool continues =
        !pending_.empty() && attribute == pending_attribute_ &&
        at.Y == pending_start_.Y &&
        at.X == pending_start_.X + static_cast<SHORT>(pending_.size());
    if (!continues) {
      draw_pending();
      pending_start_ = at;
      pending_attribute_ = attribute;
    }
    pending_ += static_cast<wchar_t>(cp437_code_point(byte));
    note_row_drawn(cursor_row());
  }

  void sound_bell() override {
    draw_pending();
    DWORD written = 0;
    if (bells_are_processed_) {
      WriteConsoleW(console_, L"\a", 1, &written, nullptr);
    } else {
      MessageBeep(MB_OK);
    }
  }

  void scroll_up() override {
    draw_pending();
    SMALL_RECT screen = rectangle(1, kScreenRows);
    SMALL_RECT moved = rectangle(2, kScreenRows);
    CHAR_INFO fill;
    fill.Char.UnicodeChar = L' ';
    fill.Attributes = attribute();
    ScrollConsoleScreenBufferW(console_, &moved, &screen, cell(1, 1), &fill);
    if (lowest_row_drawn_ > 0) --lowest_row_drawn_;
  }

  COORD cell(int column, int row) const {
    COORD at;
    at.X = static_cast<SHORT>(left_ + column - 1);
    at.Y = static_cast<SHORT>(top_ + row - 1);
    return at;
  }

  SMALL_RECT rectangle(int first_row, int last_row) const {
    SMALL_RECT area;
    area.Left = static_cast<SHORT>(left_);
    area.Right = static_cast<SHORT>(left_ + kScreenColumns - 1);
    area.Top = static_cast<SHORT>(top_ + first_row - 1);
    area.Bottom = static_cast<SHORT>(top_ + last_row - 1);
    return area;
  }

  // Blanks a row from a column to column 80 in the current colour.
  void blank(int from_column, int row) {
    DWORD length = static_cast<DWORD>(kScreenColumns - from_column + 1);
    DWORD written = 0;
    FillConsoleOutputCharacterW(console_, L' ', length, cell(from_column, row),
                                &written);
    FillConsoleOutputAttribute(console_, attribute(), length,
                               cell(from_column, row), &written);
  }

  void draw_pending() {
    if (pending_.empty()) return;
    DWORD length = static_cast<DWORD>(pending_.size());
    DWORD written = 0;
    WriteConsoleOutputCharacterW(console_, pending_.data(), length,
                                 pending_start_, &written);
    FillConsoleOutputAttribute(console_, pending_attribute_, length,
                               pending_start_, &written);
    pending_.clear();
  }

  void note_row_drawn(int row) {
    if (row > lowest_row_drawn_) lowest_row_drawn_ = row;
  }

  HANDLE console_;
  bool colorless_ = false;
  int top_ = 0;
  int left_ = 0;
  bool bells_are_processed_ = true;
  std::wstring pending_;
  COORD pending_start_{0, 0};
  WORD pending_attribute_ = 0;
  int lowest_row_drawn_ = 0;
};

// Draws on the console of standard output. Each call shows its result at
// once, the cursor included, so the screen follows the run.
class WindowsConsole : public SystemConsole {
 public:
  WindowsConsole(HANDLE console, const LogSettings& settings, bool colorless,
                 bool errors_share_console)
      : screen_(console, colorless),
        log_(std::cerr, settings, errors_share_console) {
    note_terminal_rows_drawn(0);
  }

  void clear_screen() override {
    screen_.clear_screen();
    show();
  }
  void set_color(int color) override { screen_.set_color(color); }
  void go_to(int column, int row) override {
    screen_.go_to(column, row);
    show();
  }
  void write(std::string_view bytes) override {
    screen_.write(bytes);
    show();
  }
  void clear_to_end_of_row() override {
    screen_.clear_to_end_of_row();
    show();
  }
  void report(std::string_view message) override { log_.report(message); }
  void usage_hint(std::string_view line) override { log_.usage_hint(line); }
  void finish() override {
    screen_.finish();
    log_.release();
  }

 private:
  void give_note(std::string_view text) override { log_.note(text); }
  void show() {
    screen_.show();
    note_terminal_rows_drawn(screen_.lowest_row_drawn());
  }

  ConsoleScreen screen_;
  MessageLog log_;
};

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

// Not a console (a pipe, a file, a scheduled task): the final screen and
// the messages as on every other system. The C runtime writes standard
// output and standard error in text mode, which ends each line with CR LF,
// the platform's line end; the UTF-8 bytes pass unchanged.
std::unique_ptr<SystemConsole> open_system_console(
    const LogSettings& settings) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  TerminalFacts facts;
  facts.quiet = settings.quiet;
  facts.output_is_terminal = is_console(output);
  facts.term_applies = false;
  ConsoleMode mode = choose_console_mode(facts);
  if (mode != ConsoleMode::kDraw) return open_line_mode_console(mode, settings);
  return std::make_unique<WindowsConsole>(
      output, settings, no_color_requested(std::getenv("NO_COLOR")),
      is_console(GetStdHandle(STD_ERROR_HANDLE)));
}

}  // namespace caps
