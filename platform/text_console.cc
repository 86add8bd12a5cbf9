/*
 * Writes the virtual screen out as plain text when a run ends, and builds line-mode and report
 * consoles that log to standard error.
 */
#include "platform/text_console.h"

#include <iostream>

namespace caps {

void TextConsole::finish() {
  if (final_screen_ == nullptr) return;
  *final_screen_ << screen_.final_screen_text();
  final_screen_->flush();
}

std::unique_ptr<SystemConsole> open_line_mode_console(
    ConsoleMode mode, const LogSettings& settings) {
  std::ostream* final_screen = mode == ConsoleMode::kQuiet ? nullptr : &std::cout;
  auto console = std::make_unique<TextConsole>(std::cerr, final_screen, settings);
  if (mode == ConsoleMode::kTooSmall) console->note(kTooSmallNote);
  return console;
}

// With a null final screen, finish() returns at once, so this console writes nothing to standard
// output.
std::unique_ptr<SystemConsole> open_report_console(
    const LogSettings& settings) {
  return std::make_unique<TextConsole>(std::cerr, nullptr, settings);
}

}  // namespace caps
