#ifndef PLATFORM_MESSAGE_LOG_H_
#define PLATFORM_MESSAGE_LOG_H_

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace caps {

// Who writes the log and how much of it.
struct LogSettings {
  // The program's own name ("listcaps"), put before every line but the
  // usage text's; none when empty.
  std::string program;
  // A quiet run drops the notes; reports and the usage text stay.
  bool quiet = false;
};

// The run's log on standard error: one line per message, the message's
// glyphs in UTF-8 with the bells left out, so that a CR or LF in a board's
// text shows as its glyph and a message is always one line. A log that is
// held keeps its lines until release(), for a terminal that the screen is
// being drawn on.
class MessageLog {
 public:
  MessageLog(std::ostream& out, LogSettings settings, bool held = false)
      : out_(out), settings_(std::move(settings)), held_(held) {}

  void report(std::string_view message);
  void note(std::string_view message);
  void usage_hint(std::string_view line);
  // Writes the lines held so far and every later one at once.
  void release();
  void set_quiet(bool quiet) { settings_.quiet = quiet; }

 private:
  void put(const std::string& line);

  std::ostream& out_;
  LogSettings settings_;
  bool held_;
  std::string pending_;
};

}  // namespace caps

#endif  // PLATFORM_MESSAGE_LOG_H_
