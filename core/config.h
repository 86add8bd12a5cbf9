#ifndef CORE_CONFIG_H_
#define CORE_CONFIG_H_

#include <cstddef>
#include <string>

#include "platform/console.h"
#include "platform/dos_text.h"
#include "platform/random.h"

namespace caps {

// The longest configuration text a run accepts (lines 1 to 5).
constexpr std::size_t kConfigLineLimit = 72;
// Lines 1 to 5 are read at most this many characters at a time, the line end
// counted; a longer line runs on into the next read.
constexpr std::size_t kConfigTextRead = 74;
// Line 6, the header number, is read at most four characters at a time.
constexpr std::size_t kConfigNumberRead = 4;
constexpr int kFirstHeaderStyle = 1;
constexpr int kLastHeaderStyle = 9;

// The six lines of a configuration file, by position.
struct ToolConfig {
  std::string board_name;
  std::string list_path;
  std::string free_text_1;
  std::string free_text_2;
  std::string cdrom_dir;
  int header_number = 1;  // always 1..9 once loaded
};

// Reads the six lines and settles the header number; a value of 0 (or no
// digits) makes exactly one draw of `random`. Never fails: missing lines are
// empty.
ToolConfig load_config(DosTextReader& in, Random& random);

// The header number a line-6 text asks for, 1..9.
int settle_header_number(const std::string& line, Random& random);

// True when lines 1 to 5 fit the limit; otherwise shows the message on row 9
// and returns false, and the program ends with exit code 1.
bool check_config_lengths(const ToolConfig& config, Console& console);

// Reads a decimal number as the C library's atol does: leading white space,
// an optional sign, digits up to the first other character; no digits give
// 0. Saturates at the limits of 64 bits.
long long read_decimal(const std::string& text);

}  // namespace caps

#endif  // CORE_CONFIG_H_
