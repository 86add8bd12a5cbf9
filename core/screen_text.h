#ifndef CORE_SCREEN_TEXT_H_
#define CORE_SCREEN_TEXT_H_

#include <string>
#include <string_view>

#include "platform/console.h"

namespace caps {

// printf into a string. The format is always a literal of ours; outside text
// only ever goes in through %s.
std::string format_text(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Shows a message at column 1 of the row: the row is cleared from column 1
// first, the colour is left as it is, no line end follows. The message is
// also handed to the console's report, for the run's log.
void show_message(Console& console, int row, std::string_view message);

// A path that comes from the board's files: the text as the board wrote it,
// which the screen shows, and the file it names on this machine, which the
// file operations use. The two are the same unless the path was translated.
struct BoardPath {
  std::string text;
  std::string system;
};

// A message as the screen shows it and as the run's log line gives it.
struct Message {
  // The screen's exact text, board paths as the board wrote them.
  std::string screen;
  // The same text with each translated board path followed by its system
  // path in parentheses.
  std::string log;
  // Why it happened, where known ("Permission denied"); empty otherwise.
  std::string reason;
};

// A message from one of our formats with one or two %s, each filled with a
// board path.
Message path_message(const char* format, const BoardPath& path);
Message path_message(const char* format, const BoardPath& first,
                     const BoardPath& second);

// A message that names no board path: the same text on the screen and in
// the log.
Message plain_message(std::string text, std::string reason = {});

// The message as the log gives it: its log text, then ": " and the reason
// where there is one.
std::string log_line(const Message& message);

// Shows a message as the plain form does; the log gets its log_line() as a
// report: a failure, a refusal or a fatal message.
void show_message(Console& console, int row, const Message& message);
// The same for a message that tells of no failure (a skipped area, a
// listing that will be created): the log gets it as a note, which a quiet
// run drops.
void show_note(Console& console, int row, const Message& message);

// Writes text at a position without clearing anything first.
void write_at(Console& console, int column, int row, std::string_view text);

}  // namespace caps

#endif  // CORE_SCREEN_TEXT_H_
