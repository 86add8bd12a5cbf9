#ifndef CORE_CONFIG_H_
#define CORE_CONFIG_H_

#include <cstddef>
#include <string>

#include "core/config_encoding.h"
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
// empty. Every byte is taken as it stands, as DOS read the file.
ToolConfig load_config(DosTextReader& in, Random& random);

// What reading a configuration file under an encoding found.
struct ConfigLoad {
  ToolConfig config;
  // A UTF-8 byte order mark stood before line 1 and was dropped.
  bool byte_order_mark = false;
  // Some of lines 1, 3 and 4 were converted from UTF-8.
  bool converted = false;
  // Under ConfigEncoding::kUtf8, the first of those lines that cannot be
  // used (1, 3 or 4; 0 for none), and why.
  int unusable_line = 0;
  Cp437Text unusable;
};

// Reads the six lines as above, under `encoding`. Except under kCp437, a
// byte order mark before line 1 is dropped, so that the line starts at the
// board's name, and lines 1, 3 and 4 (the name and the free texts) are
// converted as text_in_cp437 decides, each on its own; the paths of lines 2
// and 5 stay bytes. Where such a line is UTF-8, its read counts characters
// rather than bytes, so that it ends where the same line in code page 437
// would.
ConfigLoad load_config(DosTextReader& in, Random& random,
                       ConfigEncoding encoding);

// The header number a line-6 text asks for, 1..9.
int settle_header_number(const std::string& line, Random& random);

// True when lines 1 to 5 fit the limit; otherwise shows the message on row 9
// and returns false, and the program ends with exit code 1.
bool check_config_lengths(const ToolConfig& config, Console& console);

// True when the texts of a loaded configuration can be used and lines 1 to
// 5 fit the limit, converted lines counted in their converted characters.
// Gives the notes of a byte order mark dropped and of texts converted, once
// each, naming `file_name`. Otherwise shows the fatal message on row 9 and
// returns false, and the program ends with exit code 1.
bool check_config(const ConfigLoad& loaded, const std::string& file_name,
                  Console& console);

// Reads a decimal number as the C library's atol does: leading white space,
// an optional sign, digits up to the first other character; no digits give
// 0. Saturates at the limits of 64 bits.
long long read_decimal(const std::string& text);

}  // namespace caps

#endif  // CORE_CONFIG_H_
