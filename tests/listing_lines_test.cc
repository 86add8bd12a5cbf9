/*
 * Checks how listing lines are judged and totalled, from one line up to a whole listing. Literal
 * lines go straight to the first-byte test and to the size parser, while the scan tests feed raw
 * bytes through a DOS text reader and compare the file count and byte total. The scan cases thus
 * depend on both rules at once: a line must count as a file line before its size is added.
 */
#include "core/listing_lines.h"

#include <gtest/gtest.h>

#include "tests/support/memory_files.h"

namespace caps {
namespace {

// Whether a line is kept is not the line's own business (see the old
// header filter); whether it counts is.
TEST(LineKinds, FileLinesAreDecidedByTheFirstByteAlone) {
  // The NUL case passes its length because a plain C string would end at the first byte and give
  // an empty line. The \x90 literal is split since C would otherwise be read as another hex digit.
  struct Case {
    std::string line;
    bool file;
  } cases[] = {
      {"GAME.ZIP     12,345 01-01-96 A game\n", true},
      {"\tTabbed\n", true},
      {" GAME.ZIP    12,345 looks like a file\n", false},
      {"\n", false},
      {"\x1F  arrow\n", false},
      {"\xC9\xCD\xCD\n", false},
      {"\x80 lowest high byte\n", false},
      {"\x90" "COLE.ZIP    1,000 an accented name\n", false},
      {"\xFF\n", false},
      {"\x02 Ctrl-B line\n", false},
      {std::string("\x00 nul first\n", 13), true},
      {"\x7F del\n", true},
      {"x", true},  // a last line without a line end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_file_line(c.line), c.file) << c.line;
  }
}

TEST(SizeField, ColumnsThirteenToTwentyOne) {
  // The field is indexes 12 to 20. Spaces, tabs and commas between digits are passed over, so "12
  // 34 5 6" gives 123456, while the point in "1.2 MB" ends the number at 1.
  struct Case {
    const char* line;
    std::int64_t size;
  } cases[] = {
      {"GAME.ZIP       12,345 01-01-96 A game\n", 12345},
      {"BIG.ZIP     1,234,567 01-01-96\n", 1234567},
      {"SHORT.ZIP\n", 0},
      {"ABCDEFGHIJK\n", 0},
      {"ABCDEFGHIJKL5\n", 5},
      {"DISK.ZIP     1.2 MB   x\n", 1},
      {"NONE.ZIP        N/A   x\n", 0},
      {"NEG.ZIP       -1,234 x\n", -1234},
      {"PLUS.ZIP        +77   x\n", 77},
      {"WIDE.ZIP    12345678901234\n", 123456789},  // nine characters only
      {"GAP.ZIP     12 34 5 6\n", 123456},
      {"TAB.ZIP     \t1,234   x\n", 1234},
      {"CR.ZIP      12\r\n", 12},
      {"END.ZIP       ,,9", 9},
  };
  for (const Case& c : cases) EXPECT_EQ(read_size_field(c.line), c.size) << c.line;
}

ListingStats scan(const std::string& bytes) {
  MemoryReadableFile file(bytes, 7);  // small chunks cross every boundary
  DosTextReader reader(file);
  ListingStats stats;
  EXPECT_TRUE(scan_listing(reader, stats));
  return stats;
}

TEST(ScanListing, CountsFileLinesAndSumsTheirSizes) {
  ListingStats empty = scan("");
  EXPECT_EQ(empty.file_count, 0);
  EXPECT_EQ(empty.byte_total, 0);

  ListingStats headers = scan("\xC9\xCD\r\n \xBA title\r\n\r\n\x1F\r\n");
  EXPECT_EQ(headers.file_count, 0);

  ListingStats mixed = scan(
      "\xC9\xCD\xBB\r\n"
      "A.ZIP          1,000 01-01-96 one\r\n"
      "\x02 a Ctrl-B line     999\r\n"
      "B.ZIP          2,000 01-01-96 two\n"
      " C.ZIP         4,000 skipped\r\n"
      "D.ZIP            N/A\r\n"
      "E.ZIP            -10\r\n");
  // A, B, D and E count: 1000 + 2000 + 0 - 10 = 2990. An unreadable size still counts its file,
  // and a negative one lowers the total.
  EXPECT_EQ(mixed.file_count, 4);
  EXPECT_EQ(mixed.byte_total, 2990);
}

TEST(ScanListing, TotalsBeyondThirtyTwoBits) {
  std::string listing;
  // Nine digits fill the whole field; five such sizes pass 4294967295, the unsigned 32-bit limit.
  for (int i = 0; i < 5; ++i) listing += "HUGE.ISO    999999999 01-01-96\r\n";
  ListingStats stats = scan(listing);
  EXPECT_EQ(stats.file_count, 5);
  EXPECT_EQ(stats.byte_total, 4999999995LL);
}

TEST(ScanListing, LongLineCountsOnce) {
  // Were the line handed over in pieces, each piece starting with d would count as another file.
  std::string line = "LONG.ZIP        100 " + std::string(10000, 'd') + "\r\n";
  ListingStats stats = scan(line + line);
  EXPECT_EQ(stats.file_count, 2);
  EXPECT_EQ(stats.byte_total, 200);
}

}  // namespace
}  // namespace caps
