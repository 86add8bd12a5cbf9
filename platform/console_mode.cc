#include "platform/console_mode.h"

#include <cstring>

#include "platform/console.h"

namespace caps {

namespace {

bool term_can_draw(const char* term) {
  return term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

// A size the system does not give (0) is taken as big enough: the terminal
// may well be, and the screen is drawn as before.
bool smaller_than_screen(int columns, int rows) {
  return (columns > 0 && columns < kScreenColumns) ||
         (rows > 0 && rows < kScreenRows);
}

}  // namespace

ConsoleMode choose_console_mode(const TerminalFacts& facts) {
  if (facts.quiet) return ConsoleMode::kQuiet;
  if (!facts.output_is_terminal) return ConsoleMode::kLineMode;
  if (facts.term_applies && !term_can_draw(facts.term)) {
    return ConsoleMode::kLineMode;
  }
  if (smaller_than_screen(facts.columns, facts.rows)) {
    return ConsoleMode::kTooSmall;
  }
  return ConsoleMode::kDraw;
}

bool no_color_requested(const char* value) {
  return value != nullptr && value[0] != '\0';
}

}  // namespace caps
