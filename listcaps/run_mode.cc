/*
 * Turns the positional arguments into a CommandLine; their count picks the case, and only with
 * exactly two does the second one settle the mode.
 */
#include "listcaps/run_mode.h"

#include "core/config.h"

namespace caps {

namespace {

constexpr std::size_t kModeArgumentCount = 2;

char upper_case(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only the first letter counts, in either case: "d" and "Delete" both give delete_backups, while
// "12" gives single_area with area 12. An empty argument also ends as single_area.
void settle_mode(const std::string& argument, CommandLine& line) {
  char letter = argument.empty() ? '\0' : upper_case(argument.front());
  if (letter == 'D') {
    line.mode = RunMode::delete_backups;
  } else if (letter == 'R') {
    line.mode = RunMode::include_cdrom;
  } else {
    line.mode = RunMode::single_area;
    line.requested_area = read_decimal(argument);
  }
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  if (args.empty()) {
    line.default_config = true;
    line.config_name = kDefaultConfigName;
    return line;
  }
  line.config_name = args[0];
  if (args.size() == kModeArgumentCount) settle_mode(args[1], line);
  return line;
}

}  // namespace caps
