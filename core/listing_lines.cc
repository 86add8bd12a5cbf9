#include "core/listing_lines.h"

#include <string>

#include "core/config.h"

namespace caps {

namespace {

unsigned char first_byte(std::string_view line) {
  return line.empty() ? '\n' : static_cast<unsigned char>(line.front());
}

bool is_header_byte(unsigned char c) {
  return c == ' ' || c == '\n' || c == kArrowByte || c >= 0x80;
}

}  // namespace

bool is_file_line(std::string_view line) {
  unsigned char c = first_byte(line);
  return !is_header_byte(c) && c != kCtrlB;
}

bool is_copied_line(std::string_view line) {
  return !is_header_byte(first_byte(line));
}

std::int64_t read_size_field(std::string_view line) {
  std::string field;
  for (std::size_t i = kSizeFieldColumn - 1;
       i < line.size() && i < kSizeFieldColumn - 1 + kSizeFieldWidth; ++i) {
    char c = line[i];
    if (c == '\n') break;
    if (c != ',' && c != ' ') field.push_back(c);
  }
  return read_decimal(field);
}

bool scan_listing(DosTextReader& in, ListingStats& stats) {
  stats = ListingStats{};
  std::string line;
  while (in.read_line(line)) {
    if (!is_file_line(line)) continue;
    stats.byte_total += read_size_field(line);
    ++stats.file_count;
  }
  return !in.failed();
}

}  // namespace caps
