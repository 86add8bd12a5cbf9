#include "core/config.h"

#include <climits>
#include <string_view>

#include "core/screen_text.h"

namespace caps {

namespace {

constexpr int kConfigMessageRow = 9;
// A draw r of 0..32767 picks the style r * 10 / 32768, 0 counting as 1.
constexpr long kRandomScale = 10;
constexpr long kRandomRange = 32768;

bool line_ended(const std::string& line) {
  return !line.empty() && line.back() == '\n';
}

// Appends to `line` up to `max_chars` more characters of the same line.
void read_more(DosTextReader& in, std::string& line, std::size_t max_chars) {
  std::string piece;
  if (max_chars > 0 && in.read_bounded(piece, max_chars)) line += piece;
}

// A line of UTF-8 has fewer characters than bytes: its read goes on until
// it holds `max_chars` whole characters, the LF counted, unless it ends
// first or what came is not UTF-8 after all. Only a line already cut by its
// read goes on, so that any line read on is over the limit unless it is
// converted.
void read_on_as_utf8(DosTextReader& in, std::string& line,
                     std::size_t max_chars) {
  while (!line_ended(line) && may_be_cut_utf8(line)) {
    std::size_t chars = utf8_character_count(line);
    std::size_t more =
        chars < max_chars ? max_chars - chars : utf8_bytes_missing(line);
    std::size_t before = line.size();
    read_more(in, line, more);
    if (line.size() == before) return;
  }
}

// One line of at most `max_chars` characters; `line` may hold its start.
std::string read_config_line(DosTextReader& in, std::size_t max_chars,
                             bool may_be_utf8, std::string line = {}) {
  if (!line_ended(line) && line.size() < max_chars) {
    read_more(in, line, max_chars - line.size());
  }
  if (may_be_utf8) read_on_as_utf8(in, line, max_chars);
  if (line_ended(line)) line.pop_back();
  return line;
}

std::string read_config_line(DosTextReader& in, std::size_t max_chars) {
  return read_config_line(in, max_chars, false);
}

// The start of line 1, a byte order mark dropped.
std::string read_first_bytes(DosTextReader& in, bool& byte_order_mark) {
  std::string start;
  in.read_bounded(start, kUtf8ByteOrderMark.size());
  byte_order_mark = start == kUtf8ByteOrderMark;
  if (byte_order_mark) start.clear();
  return start;
}

// Settles one text line of the loaded configuration.
void settle_text(ConfigLoad& loaded, int line_number, std::string& text,
                 ConfigEncoding encoding) {
  Cp437Text settled = text_in_cp437(text, encoding);
  switch (settled.form) {
    case TextForm::kBytes:
      return;
    case TextForm::kConverted:
      text = settled.text;
      loaded.converted = true;
      return;
    case TextForm::kNoCp437Form:
    case TextForm::kNotUtf8:
      if (loaded.unusable_line == 0) {
        loaded.unusable_line = line_number;
        loaded.unusable = settled;
      }
      return;
  }
}

std::string unusable_message(int line_number, const Cp437Text& text) {
  if (text.form == TextForm::kNoCp437Form) {
    return format_text(
        "Configuration File Line %d: %s Not In Code Page 437!  "
        "Please Run Config!!\a\a",
        line_number, code_point_name(text.missing).c_str());
  }
  return format_text(
      "Configuration File Line %d Is Not UTF-8!  Please Run Config!!\a\a",
      line_number);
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
  return load_config(in, random, ConfigEncoding::kCp437).config;
}

ConfigLoad load_config(DosTextReader& in, Random& random,
                       ConfigEncoding encoding) {
  ConfigLoad loaded;
  ToolConfig& config = loaded.config;
  const bool texts_may_be_utf8 = encoding != ConfigEncoding::kCp437;
  std::string start;
  if (texts_may_be_utf8) start = read_first_bytes(in, loaded.byte_order_mark);
  config.board_name =
      read_config_line(in, kConfigTextRead, texts_may_be_utf8, start);
  config.list_path = read_config_line(in, kConfigTextRead);
  config.free_text_1 =
      read_config_line(in, kConfigTextRead, texts_may_be_utf8);
  config.free_text_2 =
      read_config_line(in, kConfigTextRead, texts_may_be_utf8);
  config.cdrom_dir = read_config_line(in, kConfigTextRead);
  config.header_number =
      settle_header_number(read_config_line(in, kConfigNumberRead), random);
  settle_text(loaded, 1, config.board_name, encoding);
  settle_text(loaded, 3, config.free_text_1, encoding);
  settle_text(loaded, 4, config.free_text_2, encoding);
  return loaded;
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

bool check_config(const ConfigLoad& loaded, const std::string& file_name,
                  Console& console) {
  if (loaded.byte_order_mark) {
    console.note(format_text(
        "The UTF-8 byte order mark at the start of %s was dropped",
        file_name.c_str()));
  }
  if (loaded.converted) {
    console.note(format_text(
        "The texts of %s were read as UTF-8 and written in code page 437",
        file_name.c_str()));
  }
  if (loaded.unusable_line != 0) {
    show_message(console, kConfigMessageRow,
                 unusable_message(loaded.unusable_line, loaded.unusable));
    return false;
  }
  return check_config_lengths(loaded.config, console);
}

}  // namespace caps
