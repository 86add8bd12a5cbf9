#ifndef PLATFORM_DOS_SCREEN_H_
#define PLATFORM_DOS_SCREEN_H_

#include <string_view>

#include "platform/console.h"

namespace caps {

// The colour of a DOS screen before any is set: light grey on black.
constexpr int kLightGray = 7;

constexpr char kBel = '\a';

// The cursor, the colour and the DOS console's rules for written bytes, kept
// once for every screen. A screen says what drawing a glyph, sounding the
// bell and scrolling mean for it; which of them happens, and where the
// cursor goes, is decided here.
class DosScreen : public Console {
 public:
  void set_color(int color) final { color_ = color; }
  // A position off the 80x25 screen is ignored and the cursor stays.
  void go_to(int column, int row) final;
  void write(std::string_view bytes) final;

  int cursor_column() const { return column_; }
  int cursor_row() const { return row_; }
  int color() const { return color_; }

 protected:
  void home_cursor();

 private:
  // Shows a byte's glyph at the cursor in the current colour; the cursor
  // moves on afterwards.
  virtual void put_glyph(char byte) = 0;
  virtual void sound_bell() = 0;
  // Moves every row up one; row 25 becomes blank. The cursor stays.
  virtual void scroll_up() = 0;

  void line_feed();

  int column_ = 1;
  int row_ = 1;
  int color_ = kLightGray;
};

}  // namespace caps

#endif  // PLATFORM_DOS_SCREEN_H_
