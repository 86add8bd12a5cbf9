#ifndef PLATFORM_TERMINAL_SCREEN_H_
#define PLATFORM_TERMINAL_SCREEN_H_

#include <string>

#include "platform/dos_screen.h"

namespace caps {

// Puts a terminal back as the shell expects it, ready to be written as it
// stands (from a signal handler, say): no scroll region, the terminal's own
// colours without blink. The cursor is left where it is.
inline constexpr char kTerminalResetSequence[] = "\x1b[r\x1b[0m";

// The DOS screen drawn on a VT/ANSI terminal in UTF-8. It only produces the
// bytes for the terminal; whoever owns the terminal takes them and writes
// them out. The cursor is tracked here, and a cursor move is sent only
// before something is drawn, so that the text's LF and CR never reach the
// terminal (whose line discipline would turn LF into CR LF), and the wrap
// at column 80 and the scroll at row 25 happen as on DOS whatever the
// terminal's size.
class TerminalScreen : public DosScreen {
 public:
  // A colourless screen (NO_COLOR) sends no colour at all: the terminal's
  // own colours, no blink.
  explicit TerminalScreen(bool colorless = false) : colorless_(colorless) {}

  void clear_screen() override;
  void clear_to_end_of_row() override;

  // Resets the colours and leaves the cursor at column 1 of the row below
  // the lowest row drawn, so that the shell's prompt comes after the screen.
  void finish();

  // The bytes produced since the last take.
  std::string take_output();

  // The lowest row drawn since the screen was last cleared; 0 for none.
  int lowest_row_drawn() const { return lowest_row_drawn_; }

 private:
  static constexpr int kUnknown = 0;

  void put_glyph(char byte) override;
  void sound_bell() override;
  void scroll_up() override;

  void move_terminal_cursor(int column, int row);
  void sync_cursor();
  void sync_color();
  void note_row_drawn(int row);

  std::string output_;
  int terminal_column_ = kUnknown;
  int terminal_row_ = kUnknown;
  int terminal_color_ = -1;
  int lowest_row_drawn_ = 0;
  bool colorless_ = false;
};

}  // namespace caps

#endif  // PLATFORM_TERMINAL_SCREEN_H_
