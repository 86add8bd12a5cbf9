// The configuration reader and the header-number rule over arbitrary bytes.
// Input: two bytes that choose the random draw (15 bits) and, in the top bit
// of the first, reads cut to a few bytes each; then the configuration file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config.h"
#include "fuzz/fuzz_check.h"
#include "platform/dos_text.h"
#include "platform/random.h"
#include "platform/screen_buffer.h"
#include "tests/support/memory_files.h"

namespace caps {
namespace {

constexpr std::size_t kControlBytes = 2;
// Where the too-long message stands.
constexpr int kConfigMessageRow = 9;

// The six lines as the reader must see them: CR dropped, the input ended at
// a Ctrl-Z, each line read up to its LF but no further than its limit.
std::vector<std::string> expected_lines(const std::string& file) {
  std::string text;
  for (char c : file) {
    if (c == kCtrlZ) break;
    if (c != '\r') text.push_back(c);
  }
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t limit :
       {kConfigTextRead, kConfigTextRead, kConfigTextRead, kConfigTextRead,
        kConfigTextRead, kConfigNumberRead}) {
    std::size_t take = std::min(limit, text.size() - at);
    std::size_t lf = text.find('\n', at);
    if (lf != std::string::npos && lf < at + take) take = lf - at + 1;
    std::string line = text.substr(at, take);
    at += take;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The rule as the C library would read the number.
int expected_header_number(const std::string& line, int draw, int& draws) {
  long long value = std::strtoll(line.c_str(), nullptr, 10);
  draws = 0;
  if (value < 0 || value > kLastHeaderStyle) return kFirstHeaderStyle;
  if (value > 0) return static_cast<int>(value);
  draws = 1;
  int drawn = draw * 10 / (kRandomMax + 1);
  return drawn == 0 ? kFirstHeaderStyle : drawn;
}

void check_config_bytes(const std::string& file, int draw,
                        std::size_t chunk) {
  MemoryReadableFile input(file, chunk);
  DosTextReader reader(input);
  FixedRandom random(draw);
  ToolConfig config = load_config(reader, random);

  std::vector<std::string> lines = expected_lines(file);
  CAPS_FUZZ_CHECK(config.board_name == lines[0]);
  CAPS_FUZZ_CHECK(config.list_path == lines[1]);
  CAPS_FUZZ_CHECK(config.free_text_1 == lines[2]);
  CAPS_FUZZ_CHECK(config.free_text_2 == lines[3]);
  CAPS_FUZZ_CHECK(config.cdrom_dir == lines[4]);
  int draws = 0;
  CAPS_FUZZ_CHECK(config.header_number ==
                  expected_header_number(lines[5], draw, draws));
  CAPS_FUZZ_CHECK(random.draws() == draws);

  bool fits = true;
  for (int i = 0; i < 5; ++i)
    fits = fits && lines[i].size() <= kConfigLineLimit;
  ScreenBuffer screen;
  CAPS_FUZZ_CHECK(check_config_lengths(config, screen) == fits);
  CAPS_FUZZ_CHECK(fits == (screen.row_text(kConfigMessageRow)
                               .find("Configuration File Line To Long!") ==
                           std::string::npos));
}

// The rule on a text of any length, and the number reader under it.
void check_header_number_rule(const std::string& text, int draw) {
  CAPS_FUZZ_CHECK(read_decimal(text) ==
                  std::strtoll(text.c_str(), nullptr, 10));
  FixedRandom random(draw);
  int draws = 0;
  int expected = expected_header_number(text, draw, draws);
  int settled = settle_header_number(text, random);
  CAPS_FUZZ_CHECK(settled >= kFirstHeaderStyle && settled <= kLastHeaderStyle);
  CAPS_FUZZ_CHECK(settled == expected);
  CAPS_FUZZ_CHECK(random.draws() == draws);
}

}  // namespace
}  // namespace caps

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < caps::kControlBytes) return 0;
  int draw = ((data[0] << 8) | data[1]) & caps::kRandomMax;
  std::size_t chunk = (data[0] & 0x80) != 0 ? 1 + data[1] % 7 : 1 << 20;
  std::string file(reinterpret_cast<const char*>(data) + caps::kControlBytes,
                   size - caps::kControlBytes);
  caps::check_config_bytes(file, draw, chunk);
  caps::check_header_number_rule(file, draw);
  return 0;
}
