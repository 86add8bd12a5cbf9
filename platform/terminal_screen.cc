#include "platform/terminal_screen.h"

#include <string>
#include <utility>

#include "platform/cp437.h"

namespace caps {

namespace {

// ANSI colour number of each of the eight DOS colours (DOS counts blue,
// green, cyan, red; ANSI red, green, yellow, blue).
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kBrightBit = 0x08;

// Row 25 scrolls the 25 DOS rows only, not the rows of a taller terminal
// below them: the scroll region is set for the one index (ESC D) and reset.
constexpr char kScrollUp[] = "\x1b[1;25r\x1b[25;1H\x1b" "D\x1b[r";

// The SGR sequence for a DOS colour: the low nibble the foreground (8 to 15
// the bright ones), bits 4 to 6 the background (black left as the
// terminal's own), the 0x80 bit blink.
std::string terminal_color_sequence(int color) {
  int foreground = color & 0x07;
  int background = (color >> 4) & 0x07;
  std::string sequence = "\x1b[0;";
  sequence += std::to_string(((color & kBrightBit) ? 90 : 30) +
                             kAnsiColor[foreground]);
  if (background != 0) {
    sequence += ';';
    sequence += std::to_string(40 + kAnsiColor[background]);
  }
  if (color & kBlinkBit) sequence += ";5";
  sequence += 'm';
  return sequence;
}

}  // namespace

void TerminalScreen::clear_screen() {
  // DOS blanks the screen in the current colour; so does the terminal's
  // erase, with the current background.
  sync_color();
  output_ += "\x1b[H\x1b[2J";
  terminal_column_ = 1;
  terminal_row_ = 1;
  home_cursor();
  lowest_row_drawn_ = 0;
}

void TerminalScreen::clear_to_end_of_row() {
  sync_cursor();
  sync_color();
  output_ += "\x1b[K";
  note_row_drawn(cursor_row());
}

void TerminalScreen::finish() {
  output_ += "\x1b[0m";
  terminal_color_ = -1;
  if (lowest_row_drawn_ > 0) {
    move_terminal_cursor(1, lowest_row_drawn_);
    // A line feed, not a cursor move, so that a terminal of 25 rows scrolls.
    output_ += "\r\n";
    terminal_column_ = kUnknown;
    terminal_row_ = kUnknown;
  }
}

std::string TerminalScreen::take_output() {
  std::string taken;
  std::swap(taken, output_);
  return taken;
}

void TerminalScreen::put_glyph(char byte) {
  sync_cursor();
  sync_color();
  append_cp437_glyph(output_, byte);
  note_row_drawn(cursor_row());
  // After column 80 a terminal either waits to wrap or is wider than the
  // screen; the next output places the cursor itself.
  if (cursor_column() < kScreenColumns) {
    ++terminal_column_;
  } else {
    terminal_column_ = kUnknown;
    terminal_row_ = kUnknown;
  }
}

void TerminalScreen::sound_bell() { output_ += kBel; }

void TerminalScreen::scroll_up() {
  output_ += kScrollUp;
  terminal_column_ = kUnknown;
  terminal_row_ = kUnknown;
  if (lowest_row_drawn_ > 0) --lowest_row_drawn_;
}

void TerminalScreen::move_terminal_cursor(int column, int row) {
  output_ += "\x1b[";
  output_ += std::to_string(row);
  output_ += ';';
  output_ += std::to_string(column);
  output_ += 'H';
  terminal_column_ = column;
  terminal_row_ = row;
}

void TerminalScreen::sync_cursor() {
  if (terminal_column_ != cursor_column() || terminal_row_ != cursor_row()) {
    move_terminal_cursor(cursor_column(), cursor_row());
  }
}

void TerminalScreen::sync_color() {
  if (colorless_) return;
  if (terminal_color_ != color()) {
    output_ += terminal_color_sequence(color());
    terminal_color_ = color();
  }
}

void TerminalScreen::note_row_drawn(int row) {
  if (row > lowest_row_drawn_) lowest_row_drawn_ = row;
}

}  // namespace caps
