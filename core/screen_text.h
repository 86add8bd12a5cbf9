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

// Writes text at a position without clearing anything first.
void write_at(Console& console, int column, int row, std::string_view text);

}  // namespace caps

#endif  // CORE_SCREEN_TEXT_H_
