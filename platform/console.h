#ifndef PLATFORM_CONSOLE_H_
#define PLATFORM_CONSOLE_H_

#include <set>
#include <string>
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
  // A failure, refusal or fatal message the run's log keeps: called with the
  // message's bytes at the moment it is shown. The screen itself is not
  // changed.
  virtual void report(std::string_view message) { (void)message; }
  // A message for the log that tells of no failure: nothing to do, a CD-ROM
  // area skipped, a missing listing created, a terminal too small, an owner
  // that could not be kept, a lease or lock the system refused, and what
  // follows from it. Logged as a report is, except that a quiet run drops
  // it. Each text is given once per run, however often it is made.
  void note(std::string_view text) {
    if (noted_.insert(std::string(text)).second) give_note(text);
  }
  // A line of the usage text for the log, which gives it as it stands,
  // without the program's name before it, quiet or not.
  virtual void usage_hint(std::string_view line) { (void)line; }
  // The line that ends the log of a run that went through its areas: what
  // it did to them. Given as a report where something failed, else as a
  // note, which a quiet run drops. The screen is not changed.
  virtual void summary(std::string_view line, bool failed) {
    if (failed) {
      report(line);
    } else {
      note(line);
    }
  }

 protected:
  // Where a console keeps or shows a note; nowhere unless it says.
  virtual void give_note(std::string_view text) { (void)text; }

 private:
  std::set<std::string> noted_;
};

}  // namespace caps

#endif  // PLATFORM_CONSOLE_H_
