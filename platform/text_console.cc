#include "platform/text_console.h"

#include <string>

#include "platform/cp437.h"

namespace caps {

void TextConsole::report(std::string_view message) {
  std::string line;
  for (char byte : message) {
    if (byte != kBel) append_cp437_glyph(line, byte);
  }
  line += '\n';
  messages_ << line;
  messages_.flush();
}

void TextConsole::finish() {
  final_screen_ << screen_.final_screen_text();
  final_screen_.flush();
}

}  // namespace caps
