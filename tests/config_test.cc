/*
 * Feeds configuration bytes from memory through DosTextReader into load_config and checks the
 * fields filled by line position. A FixedRandom supplies the draw behind a random header number
 * and counts the draws, so a test sees both the result and whether chance was used. The later
 * tests call the length check and the decimal parser directly.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/random.h"
#include "tests/support/memory_files.h"

namespace caps {
namespace {

// The caller keeps the random source, so it can count the draws after loading.
ToolConfig load(const std::string& bytes, Random& random) {
  MemoryReadableFile file(bytes);
  DosTextReader reader(file);
  return load_config(reader, random);
}

ToolConfig load(const std::string& bytes) {
  FixedRandom random(0);
  return load(bytes, random);
}

std::string five_lines(const std::string& line6) {
  return "Board\r\nAREAS.DAT\r\nFree one\r\nFree two\r\nC:\\CD\\\r\n" + line6;
}

TEST(LoadConfig, ReadsSixLinesByPositionWithCrLfOrLf) {
  for (const char* end : {"\r\n", "\n"}) {
    std::string e = end;
    ToolConfig c = load("My Board" + e + "areas.dat" + e + " first " + e +
                        "second" + e + "/cd/" + e + "7" + e);
    EXPECT_EQ(c.board_name, "My Board");
    EXPECT_EQ(c.list_path, "areas.dat");
    EXPECT_EQ(c.free_text_1, " first ");  // blanks are kept
    EXPECT_EQ(c.free_text_2, "second");
    EXPECT_EQ(c.cdrom_dir, "/cd/");
    EXPECT_EQ(c.header_number, 7);
  }
}

// A nonzero number outside 1 to 9 becomes 1 without a draw: both 10 and -3 give 1.
TEST(LoadConfig, HeaderNumberRule) {
  struct Case {
    const char* line6;
    int expected;
  } cases[] = {
      {"7\r\n", 7},   {" 7\r\n", 7},  {"10\r\n", 1}, {"-3\r\n", 1},
      {"9\r\n", 9},   {"+4\r\n", 4},  {"12345\r\n", 1},
      {"   5\r\n", 5},  // the four characters read are the blanks and the 5
      {"5", 5},         // no line end
      {"55", 1},
  };
  for (const Case& c : cases) {
    // A draw of 32767 would give 9, so a draw made by mistake shows in most results as well as in
    // the count.
    FixedRandom random(32767);
    EXPECT_EQ(load(five_lines(c.line6), random).header_number, c.expected)
        << c.line6;
    EXPECT_EQ(random.draws(), 0) << c.line6;
  }
}

// The expected values follow draw * 10 / 32768, with 0 raised to 1: 6553 gives 1, 6554 gives 2 and
// 32767 gives 9.
TEST(LoadConfig, ZeroOrNoDigitsDrawsOnce) {
  struct Case {
    int draw;
    int expected;
  } cases[] = {{0, 1}, {3276, 1}, {3277, 1}, {6553, 1},
               {6554, 2}, {16384, 5}, {32767, 9}};
  for (const char* line6 : {"0\r\n", "abc\r\n", "", "\r\n"}) {
    for (const Case& c : cases) {
      FixedRandom random(c.draw);
      EXPECT_EQ(load(five_lines(line6), random).header_number, c.expected)
          << line6 << " draw " << c.draw;
      EXPECT_EQ(random.draws(), 1);
    }
  }
}

TEST(LoadConfig, ShortFileGivesEmptyLinesAndARandomStyle) {
  FixedRandom random(6554);
  ToolConfig c = load("Board\r\nlist\r\nfree", random);
  EXPECT_EQ(c.free_text_1, "free");
  EXPECT_EQ(c.free_text_2, "");
  EXPECT_EQ(c.cdrom_dir, "");
  EXPECT_EQ(c.header_number, 2);
  EXPECT_EQ(random.draws(), 1);
}

TEST(LoadConfig, LongLineRunsOnIntoTheNextRead) {
  // One read takes at most 74 characters. The other 6 become the second line, which pushes "list"
  // into the third field.
  std::string long_line(80, 'x');
  ToolConfig c = load(long_line + "\r\nlist\r\nA\r\nB\r\nC\r\n3\r\n");
  EXPECT_EQ(c.board_name, std::string(74, 'x'));
  EXPECT_EQ(c.list_path, std::string(6, 'x'));
  EXPECT_EQ(c.free_text_1, "list");
}

// Byte 0x1A ends the text even in mid-line: what precedes it is kept, and the lines after it read
// as empty.
TEST(LoadConfig, CtrlZEndsTheFile) {
  ToolConfig c = load("Board\r\nlist\x1A\r\nA\r\nB\r\nC\r\n3\r\n");
  EXPECT_EQ(c.list_path, "list");
  EXPECT_EQ(c.free_text_1, "");
}

TEST(CheckConfigLengths, SeventyTwoFitsSeventyThreeDoesNot) {
  class NullConsole : public Console {
   public:
    void clear_screen() override {}
    void set_color(int) override {}
    void go_to(int c, int r) override {
      column = c;
      row = r;
    }
    void write(std::string_view b) override { written.append(b); }
    void clear_to_end_of_row() override { cleared = true; }
    int column = 0, row = 0;
    bool cleared = false;
    std::string written;
  };
  for (int line = 0; line < 5; ++line) {
    ToolConfig c;
    // The pointers let each pass lengthen one field while the other four stay empty.
    std::string* members[] = {&c.board_name, &c.list_path, &c.free_text_1,
                              &c.free_text_2, &c.cdrom_dir};
    *members[line] = std::string(72, 'a');
    NullConsole fits;
    EXPECT_TRUE(check_config_lengths(c, fits));
    EXPECT_EQ(fits.written, "");
    *members[line] = std::string(73, 'a');
    NullConsole too_long;
    EXPECT_FALSE(check_config_lengths(c, too_long));
    EXPECT_EQ(too_long.written,
              "Configuration File Line To Long!  Please Run Config!!\a\a");
    EXPECT_EQ(too_long.column, 1);
    EXPECT_EQ(too_long.row, 9);
    EXPECT_TRUE(too_long.cleared);
  }
}

// Leading blanks and one sign are accepted, and parsing stops at the first non-digit, so "- 5"
// gives 0. Values too large stop at the 64-bit limits instead of wrapping.
TEST(ReadDecimal, BehavesLikeAtolAndSaturates) {
  struct Case {
    const char* text;
    long long expected;
  } cases[] = {{"12", 12},
               {"  -7x", -7},
               {"\t+3", 3},
               {"abc", 0},
               {"", 0},
               {"- 5", 0},
               {"65539", 65539},
               {"99999999999999999999999", 9223372036854775807LL},
               {"-99999999999999999999999", -9223372036854775807LL - 1}};
  for (const Case& c : cases) EXPECT_EQ(read_decimal(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace caps
