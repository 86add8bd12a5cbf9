#include "core/screen_text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace caps {

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (needed > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    out.assign(buffer.data(), static_cast<std::size_t>(needed));
  }
  va_end(args);
  return out;
}

void show_message(Console& console, int row, std::string_view message) {
  console.go_to(1, row);
  console.clear_to_end_of_row();
  console.write(message);
  console.report(message);
}

void write_at(Console& console, int column, int row, std::string_view text) {
  console.go_to(column, row);
  console.write(text);
}

}  // namespace caps
