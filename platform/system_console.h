#ifndef PLATFORM_SYSTEM_CONSOLE_H_
#define PLATFORM_SYSTEM_CONSOLE_H_

#include <memory>

#include "platform/console.h"
#include "platform/message_log.h"

namespace caps {

// The console of a real run. It draws on the terminal of standard output
// when it can; otherwise (line mode) it draws into a virtual screen and
// finish() writes the final screen to standard output as text. Either way
// every message goes to standard error as one UTF-8 line with the program's
// name before it: at once, or, when standard error is the terminal being
// drawn on, together below the final screen.
class SystemConsole : public Console {
 public:
  // Called once when the program ends normally: resets the terminal's colours
  // and leaves the cursor below the lowest row written, or writes the final
  // screen; then the messages held back.
  virtual void finish() = 0;
  // A quiet run (-q) gives no notes.
  virtual void set_quiet(bool quiet) { (void)quiet; }
};

// Line mode is taken when standard output is not a terminal, when the run
// is quiet (which writes no screen at all), and on POSIX when TERM is unset,
// empty or "dumb", or the terminal is smaller than 80x25 (which is noted
// once). NO_COLOR set to anything non-empty draws without colour or blink.
std::unique_ptr<SystemConsole> open_system_console(const LogSettings& settings);
// The console of a run that draws no screen at all (a dry run): each
// message goes to standard error as one line, as in line mode; finish()
// writes nothing.
std::unique_ptr<SystemConsole> open_report_console(const LogSettings& settings);

}  // namespace caps

#endif  // PLATFORM_SYSTEM_CONSOLE_H_
