#ifndef CORE_LISTING_LINES_H_
#define CORE_LISTING_LINES_H_

#include <cstdint>
#include <string_view>

#include "platform/dos_text.h"

namespace caps {

constexpr char kCtrlB = 0x02;
constexpr char kArrowByte = 0x1F;
// The size field of a file line: columns 13 to 21.
constexpr std::size_t kSizeFieldColumn = 13;
constexpr std::size_t kSizeFieldWidth = 9;

// Counted in 64 bits, so that an area of more than 2 GiB shows its true total.
struct ListingStats {
  std::int64_t file_count = 0;
  std::int64_t byte_total = 0;
};

// A line is classified by its first byte alone; the line end is part of the
// line, so an empty line is "\n".
bool is_file_line(std::string_view line);
bool is_copied_line(std::string_view line);
std::int64_t read_size_field(std::string_view line);

// Reads the listing to its end and counts its file lines and sizes. False
// when a read failed (the stats then hold what was read before it).
bool scan_listing(DosTextReader& in, ListingStats& stats);

}  // namespace caps

#endif  // CORE_LISTING_LINES_H_
