#ifndef PLATFORM_SYSTEM_CONSOLE_H_
#define PLATFORM_SYSTEM_CONSOLE_H_

#include <memory>

#include "platform/console.h"

namespace caps {

// The console of a real run. When standard output is a terminal it draws
// there; otherwise it draws into a virtual screen, echoes every reported
// message to standard error as one UTF-8 line, and finish() writes the final
// screen to standard output as text.
class SystemConsole : public Console {
 public:
  // Called once when the program ends normally: resets the terminal's colours
  // and leaves the cursor below the lowest row written, or writes the final
  // screen.
  virtual void finish() = 0;
};

std::unique_ptr<SystemConsole> open_system_console();

}  // namespace caps

#endif  // PLATFORM_SYSTEM_CONSOLE_H_
