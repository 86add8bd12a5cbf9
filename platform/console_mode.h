#ifndef PLATFORM_CONSOLE_MODE_H_
#define PLATFORM_CONSOLE_MODE_H_

namespace caps {

// How a run shows its screen.
enum class ConsoleMode {
  kDraw,        // on the terminal, as DOS drew it
  kLineMode,    // the final screen as text at the end
  kTooSmall,    // line mode, and a note that says why
  kQuiet,       // no screen at all, only the log
};

// What the system tells about standard output.
struct TerminalFacts {
  bool quiet = false;
  bool output_is_terminal = false;
  // TERM, null when unset. Windows consoles have none and ignore it.
  const char* term = nullptr;
  bool term_applies = true;
  // The terminal's size; 0 where the system does not say.
  int columns = 0;
  int rows = 0;
};

ConsoleMode choose_console_mode(const TerminalFacts& facts);

// True for NO_COLOR's value (null when unset): any non-empty text.
bool no_color_requested(const char* value);

// The note of a terminal too small to draw on.
constexpr const char* kTooSmallNote =
    "the terminal is smaller than 80x25, so the screen is written as text "
    "at the end";

}  // namespace caps

#endif  // PLATFORM_CONSOLE_MODE_H_
