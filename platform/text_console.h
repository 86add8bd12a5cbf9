#ifndef PLATFORM_TEXT_CONSOLE_H_
#define PLATFORM_TEXT_CONSOLE_H_

#include <ostream>
#include <string_view>

#include "platform/screen_buffer.h"
#include "platform/system_console.h"

namespace caps {

// The console of a run whose output is not a terminal (a batch job, cron, a
// pipe). It draws into a virtual screen and sends no escape sequence: each
// reported message goes to `messages` at once as one line, and finish()
// writes the final screen to `final_screen` as plain text.
class TextConsole : public SystemConsole {
 public:
  TextConsole(std::ostream& messages, std::ostream& final_screen)
      : messages_(messages), final_screen_(final_screen) {}

  void clear_screen() override { screen_.clear_screen(); }
  void set_color(int color) override { screen_.set_color(color); }
  void go_to(int column, int row) override { screen_.go_to(column, row); }
  void write(std::string_view bytes) override { screen_.write(bytes); }
  void clear_to_end_of_row() override { screen_.clear_to_end_of_row(); }
  // The message's glyphs in UTF-8, bells left out, then LF: a CR or LF in
  // the message shows as its glyph, so a message is always one line.
  void report(std::string_view message) override;
  void finish() override;

  const ScreenBuffer& screen() const { return screen_; }

 private:
  ScreenBuffer screen_;
  std::ostream& messages_;
  std::ostream& final_screen_;
};

}  // namespace caps

#endif  // PLATFORM_TEXT_CONSOLE_H_
