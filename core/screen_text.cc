/*
 * Builds message texts and puts them on the console. A Message carries a screen form and a log
 * form side by side: path_message() fills one format twice, first with the board's spelling and
 * then with the system path added. Showing a message writes the screen form to its row and hands
 * log_line() to the console's report or note.
 */
#include "core/screen_text.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace caps {

std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up the list it is given, so it runs on a copy and `args` is still
  // fresh for the pass that writes.
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (needed > 0) {
    // One byte more than the text, for the NUL that vsnprintf adds; the string leaves it out.
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    out.assign(buffer.data(), static_cast<std::size_t>(needed));
  }
  va_end(args);
  return out;
}

void show_message(Console& console, int row, std::string_view message) {
  show_message(console, row, plain_message(std::string(message)));
}

namespace {

std::string logged_path(const BoardPath& path) {
  // An untranslated path is logged once, not as "A.TXT (A.TXT)".
  if (path.text == path.system) return path.text;
  return path.text + " (" + path.system + ")";
}

}  // namespace

Message path_message(const char* format, const BoardPath& path) {
  return Message{format_text(format, path.text.c_str()),
                 format_text(format, logged_path(path).c_str()), {}};
}

Message path_message(const char* format, const BoardPath& first,
                     const BoardPath& second) {
  return Message{
      format_text(format, first.text.c_str(), second.text.c_str()),
      format_text(format, logged_path(first).c_str(),
                  logged_path(second).c_str()),
      {}};
}

Message plain_message(std::string text, std::string reason) {
  Message message{text, text, std::move(reason)};
  return message;
}

std::string log_line(const Message& message) {
  if (message.reason.empty()) return message.log;
  return message.log + ": " + message.reason;
}

namespace {

void show_on_row(Console& console, int row, std::string_view text) {
  console.go_to(1, row);
  console.clear_to_end_of_row();
  console.write(text);
}

}  // namespace

void show_message(Console& console, int row, const Message& message) {
  show_on_row(console, row, message.screen);
  console.report(log_line(message));
}

void show_note(Console& console, int row, const Message& message) {
  show_on_row(console, row, message.screen);
  console.note(log_line(message));
}

void write_at(Console& console, int column, int row, std::string_view text) {
  console.go_to(column, row);
  console.write(text);
}

}  // namespace caps
