#ifndef PLATFORM_SCREEN_BUFFER_H_
#define PLATFORM_SCREEN_BUFFER_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/dos_screen.h"

namespace caps {

// A virtual 80x25 text screen: a cell of byte and colour per position, the
// cursor, the bells sounded and the messages reported and noted. It draws
// the screen of a run in line mode, and it is what tests look at.
class ScreenBuffer : public DosScreen {
 public:
  // Blanks every cell in the current colour.
  void clear_screen() override;
  void clear_to_end_of_row() override;
  void report(std::string_view message) override;
  void usage_hint(std::string_view line) override;
  // Kept apart from the reports and notes, once the run gives it.
  void summary(std::string_view line, bool failed) override {
    summary_ = line;
    summary_failed_ = failed;
  }

  // The 80 bytes of a row; empty for a row off the screen.
  std::string row_text(int row) const;
  // Up to `length` bytes from a position, cut at column 80.
  std::string text_at(int column, int row, int length) const;
  // -1 for a position off the screen.
  int color_at(int column, int row) const;
  int bell_count() const { return bells_; }
  const std::vector<std::string>& reported_messages() const {
    return reported_;
  }
  // The notes given, once each, in their order; apart from the reported
  // messages.
  const std::vector<std::string>& notes() const { return notes_; }
  const std::vector<std::string>& usage_hints() const { return hints_; }
  // The summary line; empty where the run gave none.
  const std::string& summary() const { return summary_; }
  bool summary_failed() const { return summary_failed_; }

  // The screen as plain text: rows 1 to the last row that holds a non-blank
  // byte (a space and 0x00 are blank), each without its trailing blanks and
  // followed by `line_end`, every byte in UTF-8 through the glyph table.
  // Empty for a blank screen.
  std::string final_screen_text(std::string_view line_end = "\n") const;

 private:
  struct Cell {
    char byte = ' ';
    int color = kLightGray;
  };

  static bool on_screen(int column, int row);
  Cell& cell(int column, int row);
  const Cell& cell(int column, int row) const;
  void blank_to_end_of_row(int from_column, int row);
  int last_written_row() const;

  void put_glyph(char byte) override;
  void sound_bell() override;
  void scroll_up() override;

  std::array<Cell, kScreenColumns * kScreenRows> cells_;
  int bells_ = 0;
  std::vector<std::string> reported_;
  std::vector<std::string> notes_;
  std::vector<std::string> hints_;
  std::string summary_;
  bool summary_failed_ = false;

  void give_note(std::string_view text) override {
    notes_.emplace_back(text);
  }
};

}  // namespace caps

#endif  // PLATFORM_SCREEN_BUFFER_H_
