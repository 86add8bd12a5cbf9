#include <errno.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console_mode.h"
#include "platform/interrupt.h"
#include "platform/message_log.h"
#include "platform/system_console.h"
#include "platform/terminal_screen.h"
#include "platform/text_console.h"

namespace caps {

namespace {

// Writes everything unless the terminal fails; a screen that cannot be
// shown is no reason to stop the run.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// True when standard error goes to the very terminal standard output draws
// on: lines written there would land in the middle of the screen.
bool errors_share_the_terminal() {
  struct stat output;
  struct stat errors;
  return ::isatty(STDERR_FILENO) == 1 && ::fstat(STDOUT_FILENO, &output) == 0 &&
         ::fstat(STDERR_FILENO, &errors) == 0 &&
         output.st_rdev == errors.st_rdev;
}

// Draws on the terminal of standard output. What one call of write() draws
// goes out in one system write, as does each report and the finish, so the
// screen follows the run without a write per byte.
class TerminalConsole : public SystemConsole {
 public:
  TerminalConsole(const LogSettings& settings, bool colorless)
      : screen_(colorless),
        log_(std::cerr, settings, errors_share_the_terminal()) {
    note_terminal_rows_drawn(0);
  }

  void clear_screen() override { screen_.clear_screen(); }
  void set_color(int color) override { screen_.set_color(color); }
  void go_to(int column, int row) override { screen_.go_to(column, row); }
  void write(std::string_view bytes) override {
    screen_.write(bytes);
    flush();
  }
  void clear_to_end_of_row() override { screen_.clear_to_end_of_row(); }
  void report(std::string_view message) override {
    flush();
    log_.report(message);
  }
  void usage_hint(std::string_view line) override { log_.usage_hint(line); }
  void finish() override {
    screen_.finish();
    flush();
    log_.release();
  }

 private:
  void give_note(std::string_view text) override {
    flush();
    log_.note(text);
  }
  void flush() {
    note_terminal_rows_drawn(screen_.lowest_row_drawn());
    write_all(STDOUT_FILENO, screen_.take_output());
  }

  TerminalScreen screen_;
  MessageLog log_;
};

TerminalFacts facts_of_standard_output(bool quiet) {
  TerminalFacts facts;
  facts.quiet = quiet;
  facts.output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  facts.term = std::getenv("TERM");
  struct winsize size = {};
  if (facts.output_is_terminal &&
      ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    facts.columns = size.ws_col;
    facts.rows = size.ws_row;
  }
  return facts;
}

}  // namespace

std::unique_ptr<SystemConsole> open_system_console(
    const LogSettings& settings) {
  ConsoleMode mode = choose_console_mode(facts_of_standard_output(settings.quiet));
  if (mode != ConsoleMode::kDraw) return open_line_mode_console(mode, settings);
  return std::make_unique<TerminalConsole>(
      settings, no_color_requested(std::getenv("NO_COLOR")));
}

}  // namespace caps
