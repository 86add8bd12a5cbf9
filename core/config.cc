/*
 * Turns the text of a configuration file into a ToolConfig and judges what was read. load_config
 * takes the lines strictly in file order and passes the sixth to settle_header_number, which
 * parses it with read_decimal and may draw a random style. Over-long text is stored as it came;
 * refusing it is left to check_config_lengths.
 */
#include "core/config.h"

#include <climits>

#include "core/screen_text.h"

namespace caps {

namespace {

constexpr int kConfigMessageRow = 9;
// A draw r of 0..32767 picks the style r * 10 / 32768, 0 counting as 1.
constexpr long kRandomScale = 10;
constexpr long kRandomRange = 32768;

std::string read_config_line(DosTextReader& in, std::size_t max_chars) {
  std::string line;
  in.read_bounded(line, max_chars);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

}  // namespace

long long read_decimal(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Gathered as a negative number so that the lowest value fits too.
  long long value = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // Tested before multiplying, because signed overflow is undefined. At -922337203685477580 a
    // digit 8 still fits and gives LLONG_MIN, while a 9 saturates.
    if (value < (LLONG_MIN + digit) / 10) {
      saturated = true;
      break;
    }
    value = value * 10 - digit;
  }
  if (saturated) return negative ? LLONG_MIN : LLONG_MAX;
  if (negative) return value;
  return value == LLONG_MIN ? LLONG_MAX : -value;
}

int settle_header_number(const std::string& line, Random& random) {
  // Four characters cannot leave the range of a 16-bit number.
  long long value = read_decimal(line);
  if (value < 0 || value > kLastHeaderStyle) return kFirstHeaderStyle;
  if (value == 0) {
    // A draw of 3276 gives 0 and 3277 gives 1, so style 1 takes the draws 0 to 6553, about twice
    // the share of another style.
    long drawn = static_cast<long>(random.draw()) * kRandomScale / kRandomRange;
    return drawn == 0 ? kFirstHeaderStyle : static_cast<int>(drawn);
  }
  return static_cast<int>(value);
}

ToolConfig load_config(DosTextReader& in, Random& random) {
  ToolConfig config;
  config.board_name = read_config_line(in, kConfigTextRead);
  config.list_path = read_config_line(in, kConfigTextRead);
  config.free_text_1 = read_config_line(in, kConfigTextRead);
  config.free_text_2 = read_config_line(in, kConfigTextRead);
  config.cdrom_dir = read_config_line(in, kConfigTextRead);
  config.header_number =
      settle_header_number(read_config_line(in, kConfigNumberRead), random);
  return config;
}

bool check_config_lengths(const ToolConfig& config, Console& console) {
  const std::string* lines[] = {&config.board_name, &config.list_path,
                                &config.free_text_1, &config.free_text_2,
                                &config.cdrom_dir};
  for (const std::string* line : lines) {
    // A line of 73 characters is read whole with its line end, and a longer one fills the read
    // with 74. Both exceed 72, so a line that ran on into the next field is caught here.
    if (line->size() > kConfigLineLimit) {
      show_message(console, kConfigMessageRow,
                   "Configuration File Line To Long!  Please Run Config!!\a\a");
      return false;
    }
  }
  return true;
}

}  // namespace caps
