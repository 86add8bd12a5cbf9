#include <errno.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>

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

// Draws on the terminal of standard output. What one call of write() draws
// goes out in one system write, as does each report and the finish, so the
// screen follows the run without a write per byte.
class TerminalConsole : public SystemConsole {
 public:
  void clear_screen() override { screen_.clear_screen(); }
  void set_color(int color) override { screen_.set_color(color); }
  void go_to(int column, int row) override { screen_.go_to(column, row); }
  void write(std::string_view bytes) override {
    screen_.write(bytes);
    flush();
  }
  void clear_to_end_of_row() override { screen_.clear_to_end_of_row(); }
  void report(std::string_view message) override {
    (void)message;
    flush();
  }
  void finish() override {
    screen_.finish();
    flush();
  }

 private:
  void flush() { write_all(STDOUT_FILENO, screen_.take_output()); }

  TerminalScreen screen_;
};

}  // namespace

std::unique_ptr<SystemConsole> open_system_console() {
  if (isatty(STDOUT_FILENO)) return std::make_unique<TerminalConsole>();
  return std::make_unique<TextConsole>(std::cerr, std::cout);
}

}  // namespace caps
