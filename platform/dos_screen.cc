/*
 * Moves the cursor over the 80x25 screen as bytes are written, and calls the derived screen's
 * put_glyph, sound_bell and scroll_up for what must be seen or heard.
 */
#include "platform/dos_screen.h"

namespace caps {

void DosScreen::go_to(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) {
    return;
  }
  column_ = column;
  row_ = row;
}

void DosScreen::write(std::string_view bytes) {
  for (char byte : bytes) {
    switch (byte) {
      case kBel:
        sound_bell();
        break;
      case '\r':
        column_ = 1;
        break;
      case '\n':
        line_feed();
        break;
      default:
        put_glyph(byte);
        if (column_ < kScreenColumns) {
          ++column_;
        } else {
          // After a glyph in column 80 of row 25, the screen scrolls and the cursor stands at
          // column 1 of row 25.
          column_ = 1;
          line_feed();
        }
        break;
    }
  }
}

void DosScreen::home_cursor() {
  column_ = 1;
  row_ = 1;
}

void DosScreen::line_feed() {
  if (row_ < kScreenRows) {
    ++row_;
  } else {
    scroll_up();
  }
}

}  // namespace caps
