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
// How much of a line is held at once: enough for its kind and its size
// field; the rest of a longer line streams through in chunks.
constexpr std::size_t kLineHeadSize = 256;
static_assert(kLineHeadSize >= kSizeFieldColumn - 1 + kSizeFieldWidth,
              "a line's head holds its size field");

// Counted in 64 bits, so that an area of more than 2 GiB shows its true total.
struct ListingStats {
  std::int64_t file_count = 0;
  std::int64_t byte_total = 0;
};

// A file line is told by its first byte alone: not a space, 0x1F, a byte
// from 0x80 or Ctrl-B. The line end is part of the line, so an empty line
// is "\n". A line's head is enough for both, and so is a line's text
// without its end (an empty line is then empty). Which lines a rewrite
// keeps is another matter: see OldHeaderFilter.
bool is_file_line(std::string_view line);
std::int64_t read_size_field(std::string_view line);

// Counts the line whose head this is, if it is a file line.
void count_line(std::string_view head, ListingStats& stats);

// Reads the listing to its end and counts its file lines and sizes. False
// when a read failed (the stats then hold what was read before it).
bool scan_listing(DosTextReader& in, ListingStats& stats);

}  // namespace caps

#endif  // CORE_LISTING_LINES_H_
