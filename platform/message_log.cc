/*
 * Turns each message into one line of UTF-8 glyphs and writes it at once or, while the log is
 * held, appends it to a string that release() writes out, so lines keep their order.
 */
#include "platform/message_log.h"

#include "platform/cp437.h"
#include "platform/dos_screen.h"

namespace caps {

namespace {

std::string glyph_line(std::string_view bytes) {
  std::string line;
  for (char byte : bytes) {
    if (byte != kBel) append_cp437_glyph(line, byte);
  }
  return line;
}

}  // namespace

void MessageLog::report(std::string_view message) {
  std::string line;
  // The name bypasses glyph_line(), so its bytes go out unconverted.
  if (!settings_.program.empty()) line = settings_.program + ": ";
  put(line + glyph_line(message));
}

void MessageLog::note(std::string_view message) {
  if (!settings_.quiet) report(message);
}

void MessageLog::usage_hint(std::string_view line) { put(glyph_line(line)); }

void MessageLog::release() {
  held_ = false;
  out_ << pending_;
  pending_.clear();
  out_.flush();
}

void MessageLog::put(const std::string& line) {
  if (held_) {
    pending_ += line + '\n';
    return;
  }
  out_ << line << '\n';
  out_.flush();
}

}  // namespace caps
