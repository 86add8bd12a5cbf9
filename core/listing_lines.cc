#include "core/listing_lines.h"

namespace caps {

namespace {

unsigned char first_byte(std::string_view line) {
  return line.empty() ? '\n' : static_cast<unsigned char>(line.front());
}

bool is_header_byte(unsigned char c) {
  return c == ' ' || c == '\n' || c == kArrowByte || c >= 0x80;
}

// The usual field, of digits, spaces and commas alone, read without a
// branch on each character. False where the field holds anything else.
// A line that ends inside the field goes the longer way too.
bool read_digits_field(std::string_view line, std::int64_t& value) {
  const std::size_t begin = kSizeFieldColumn - 1;
  if (line.size() < begin + kSizeFieldWidth) return false;
  std::int64_t number = 0;
  bool other = false;
  for (std::size_t i = begin; i < begin + kSizeFieldWidth; ++i) {
    const char c = line[i];
    const unsigned digit = static_cast<unsigned char>(c) - '0';
    const bool is_digit = digit < 10;
    other |= !is_digit & (c != ' ') & (c != ',');
    number = is_digit ? number * 10 + digit : number;
  }
  value = number;
  return !other;
}

}  // namespace

bool is_file_line(std::string_view line) {
  unsigned char c = first_byte(line);
  return !is_header_byte(c) && c != kCtrlB;
}

std::int64_t read_size_field(std::string_view line) {
  std::int64_t plain = 0;
  if (read_digits_field(line, plain)) return plain;
  // Commas and spaces are taken out of the field, then the rest reads as a
  // decimal number; the field has too few characters to overflow.
  char field[kSizeFieldWidth];
  std::size_t length = 0;
  for (std::size_t i = kSizeFieldColumn - 1;
       i < line.size() && i < kSizeFieldColumn - 1 + kSizeFieldWidth; ++i) {
    char c = line[i];
    if (c == '\n') break;
    if (c != ',' && c != ' ') field[length++] = c;
  }
  std::size_t i = 0;
  while (i < length && (field[i] == '\t' || field[i] == '\v' ||
                        field[i] == '\f' || field[i] == '\r')) {
    ++i;
  }
  bool negative = false;
  if (i < length && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  for (; i < length && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

void count_line(std::string_view head, ListingStats& stats) {
  if (!is_file_line(head)) return;
  stats.byte_total += read_size_field(head);
  ++stats.file_count;
}

bool scan_listing(DosTextReader& in, ListingStats& stats) {
  stats = ListingStats{};
  std::string line;
  for (;;) {
    std::string_view plain;
    if (in.read_plain_line(plain)) {
      count_line(plain, stats);
    } else if (in.read_line_head(line, kLineHeadSize)) {
      count_line(line, stats);
    } else {
      break;
    }
  }
  return !in.failed();
}

}  // namespace caps
