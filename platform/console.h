#ifndef PLATFORM_CONSOLE_H_
#define PLATFORM_CONSOLE_H_

#include <string_view>

namespace caps {

// DOS text colours the programs use; 0x80 is the blink bit.
constexpr int kLightRed = 12;
constexpr int kYellow = 14;
constexpr int kWhite = 15;
constexpr int kBlinkingYellow = 0x8E;
constexpr int kBlinkBit = 0x80;

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// The 80x25 text screen of a DOS program. Bytes are code page 437.
// Every implementation keeps the DOS console's rules:
//  - LF moves the cursor one row down in the same column; CR moves it to
//    column 1; BEL sounds the bell and takes no column.
//  - Writing a character in column 80 moves the cursor to column 1 of the
//    next row at once; moving down from row 25 scrolls the screen up a row.
class Console {
 public:
  virtual ~Console() = default;

  // Blanks the whole screen and puts the cursor at column 1, row 1.
  virtual void clear_screen() = 0;
  // Colour for the text written from now on.
  virtual void set_color(int color) = 0;
  // Moves the cursor; column 1..80, row 1..25.
  virtual void go_to(int column, int row) = 0;
  // Writes bytes at the cursor with the rules above.
  virtual void write(std::string_view bytes) = 0;
  // Blanks the row from the cursor to column 80; the cursor stays.
  virtual void clear_to_end_of_row() = 0;
  // A message the run's log should keep: called with the message's bytes
  // at the moment it is shown. The screen itself is not changed.
  virtual void report(std::string_view message) { (void)message; }
};

}  // namespace caps

#endif  // PLATFORM_CONSOLE_H_
