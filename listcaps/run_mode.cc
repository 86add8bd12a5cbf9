#include "listcaps/run_mode.h"

#include <algorithm>
#include <string_view>

#include "core/config.h"
#include "core/screen_text.h"

namespace caps {

namespace {

constexpr std::size_t kModeArgumentCount = 2;

char upper_case(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// True where `word` is the start of `full` (upper case), in either case.
bool starts_word(const std::string& word, std::string_view full) {
  if (word.empty() || word.size() > full.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (upper_case(word[i]) != full[i]) return false;
  }
  return true;
}

bool is_plain_number(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

// A mode word is read by its first letter, or as far as it is a number.
// What may have been meant otherwise is said.
void report_mode_word(const std::string& argument, CommandLine& line) {
  if (argument.size() == 1) return;
  std::string read_as;
  switch (line.mode) {
    case RunMode::delete_backups:
      if (!starts_word(argument, "DELETE")) read_as = "D (delbak.bat)";
      break;
    case RunMode::include_cdrom:
      if (!starts_word(argument, "ROM")) read_as = "R (CD-ROM areas)";
      break;
    case RunMode::single_area:
      if (!is_plain_number(argument)) {
        read_as = format_text("area %lld", line.requested_area);
      }
      break;
    case RunMode::all_areas:
      break;
  }
  if (read_as.empty()) return;
  line.reports.push_back(format_text("the mode '%s' is read as %s",
                                     argument.c_str(), read_as.c_str()));
}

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
  report_mode_word(argument, line);
}

void report_ignored(const std::vector<std::string>& args, CommandLine& line) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    line.reports.push_back(format_text(
        i == 1 ? "the argument '%s' is ignored when a third is given; every "
                 "area is rewritten"
               : "the argument '%s' is ignored; every area is rewritten",
        args[i].c_str()));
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
  if (args.size() > kModeArgumentCount) report_ignored(args, line);
  return line;
}

}  // namespace caps
