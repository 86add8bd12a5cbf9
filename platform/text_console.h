#ifndef PLATFORM_TEXT_CONSOLE_H_
#define PLATFORM_TEXT_CONSOLE_H_

#include <memory>
#include <ostream>
#include <string_view>

#include "platform/console_mode.h"
#include "platform/message_log.h"
#include "platform/screen_buffer.h"
#include "platform/system_console.h"

namespace caps {

// The console of a run in line mode: its output is not a terminal (a batch
// job, cron, a pipe), or a terminal it cannot draw on, or the run is quiet.
// It draws into a virtual screen and sends no escape sequence: each
// message goes to the log (`messages`) at once as one line, and finish()
// writes the final screen to `final_screen` as plain text, or nowhere when
// that is null.
class TextConsole : public SystemConsole {
 public:
  TextConsole(std::ostream& messages, std::ostream* final_screen,
              LogSettings settings = {})
      : log_(messages, std::move(settings)), final_screen_(final_screen) {}
  TextConsole(std::ostream& messages, std::ostream& final_screen,
              LogSettings settings = {})
      : TextConsole(messages, &final_screen, std::move(settings)) {}

  void clear_screen() override { screen_.clear_screen(); }
  void set_color(int color) override { screen_.set_color(color); }
  void go_to(int column, int row) override { screen_.go_to(column, row); }
  void write(std::string_view bytes) override { screen_.write(bytes); }
  void clear_to_end_of_row() override { screen_.clear_to_end_of_row(); }
  void report(std::string_view message) override { log_.report(message); }
  void usage_hint(std::string_view line) override { log_.usage_hint(line); }
  void finish() override;
  // A quiet run drops the notes; reports and the usage text stay.
  void set_quiet(bool quiet) override { log_.set_quiet(quiet); }

  const ScreenBuffer& screen() const { return screen_; }

 private:
  ScreenBuffer screen_;
  MessageLog log_;
  std::ostream* final_screen_;

  void give_note(std::string_view text) override { log_.note(text); }
};

// The console of a run in any mode but kDraw, on the standard streams: the
// log on standard error, the final screen on standard output (none when
// quiet), and the note of a terminal too small.
std::unique_ptr<SystemConsole> open_line_mode_console(
    ConsoleMode mode, const LogSettings& settings);

}  // namespace caps

#endif  // PLATFORM_TEXT_CONSOLE_H_
