/*
 * Checks the texts and numbers that fill a listing's header: commas in numbers, texts centred in
 * fixed widths, and the date and time split into the values a header prints. Expected strings are
 * built from counted runs of spaces, so a shift of one column fails. Some functions return a
 * string; the others fill part of a HeaderFields handed to them.
 */
#include "core/header_fields.h"

#include <gtest/gtest.h>

#include "core/number_grouping.h"

namespace caps {
namespace {

// A minus sign must not count as a digit: "-123456" gives "-123,456", with no comma right after
// the sign.
TEST(GroupThousands, CommasEveryThreeDigitsFromTheRight) {
  struct Case {
    const char* digits;
    const char* grouped;
  } cases[] = {
      {"0", "0"},
      {"12", "12"},
      {"999", "999"},
      {"1000", "1,000"},
      {"12345", "12,345"},
      {"123456", "123,456"},
      {"1234567", "1,234,567"},
      {"1000000000", "1,000,000,000"},
      {"2147483647", "2,147,483,647"},
      {"9223372036854775807", "9,223,372,036,854,775,807"},
      {"-7", "-7"},
      {"-1234", "-1,234"},
      {"-123456", "-123,456"},
  };
  for (const Case& c : cases) EXPECT_EQ(group_thousands(c.digits), c.grouped);
}

TEST(CenterInWidth, OddSpaceGoesInFront) {
  // 25 - 10 leaves 15 spaces, 8 in front and 7 behind.
  EXPECT_EQ(center_in_width("0123456789", 25),
            std::string(8, ' ') + "0123456789" + std::string(7, ' '));
  EXPECT_EQ(center_in_width("", 72), std::string(72, ' '));
  EXPECT_EQ(center_in_width(std::string(71, 'x'), 72), " " + std::string(71, 'x'));
  // A text that fills the width or exceeds it comes back whole, neither padded nor cut.
  EXPECT_EQ(center_in_width(std::string(25, 'b'), 25), std::string(25, 'b'));
  EXPECT_EQ(center_in_width(std::string(40, 'b'), 25), std::string(40, 'b'));
}

TEST(RunTexts, CentredInTheirWidths) {
  ToolConfig config;
  config.board_name = "The Board";
  config.free_text_1 = "";
  config.free_text_2 = std::string(72, 'z');
  HeaderFields fields;
  set_run_texts(fields, config);
  EXPECT_EQ(fields.board_line, std::string(8, ' ') + "The Board" + std::string(8, ' '));
  EXPECT_EQ(fields.text_line_1, std::string(72, ' '));
  EXPECT_EQ(fields.text_line_2, std::string(72, 'z'));
}

TEST(RunTexts, LineBreakingBytesBecomeSpacesInPlace) {
  // A CR, LF or Ctrl-Z would end the header's row or the listing; each is
  // a space, so the row keeps its width and its centring.
  ToolConfig config;
  // The literal is in two parts because B is a hex digit and "\x1AB" would be read as one escape.
  // Its 7 bytes leave 18 of 25, 9 on each side.
  config.board_name = "\x1A" "Board\r";
  config.free_text_1 = "one\ntwo";
  config.free_text_2 = std::string(72, '\n');
  HeaderFields fields;
  set_run_texts(fields, config);
  EXPECT_EQ(fields.board_line, std::string(9, ' ') + " Board " + std::string(9, ' '));
  EXPECT_EQ(fields.text_line_1, std::string(33, ' ') + "one two" + std::string(32, ' '));
  EXPECT_EQ(fields.text_line_2, std::string(72, ' '));
  // The length is given because a C string would end at the zero byte.
  EXPECT_EQ(center_in_width(std::string("\xFF\0\x1B\x1A\x1F", 5), 5),
            std::string("\xFF\0\x1B \x1F", 5))
      << "every other byte stays";
}

TEST(AreaTitle, NumberAndNameCentredInSixty) {
  EXPECT_EQ(area_title(3, "Utilities"),
            std::string(20, ' ') + "File Area 3 Utilities" + std::string(19, ' '));
  std::string empty_name = area_title(12, "");
  EXPECT_EQ(empty_name.size(), 60u);
  // The space before the name stays when the name is empty: 13 characters leave 47 of 60, 24 in
  // front and 23 behind.
  EXPECT_EQ(empty_name, std::string(24, ' ') + "File Area 12 " + std::string(23, ' '));
}

TEST(TotalsLine, GroupedAndCentredInTheStyleWidth) {
  ListingStats none;
  EXPECT_EQ(totals_line(none, 1), std::string(18, ' ') + "Total Files: 0" +
                                      std::string(13, ' ') + "Total Bytes: 0" +
                                      std::string(18, ' '));
  ListingStats some{12, 1234567};
  // The gap of 13 spaces is part of the text that is centred. Its 50 characters leave 27 of 77,
  // split 14 and 13, and 10 of 60, split evenly.
  std::string text = "Total Files: 12" + std::string(13, ' ') + "Total Bytes: 1,234,567";
  ASSERT_EQ(text.size(), 50u);
  EXPECT_EQ(totals_line(some, 1), std::string(14, ' ') + text + std::string(13, ' '));
  EXPECT_EQ(totals_line(some, 7), std::string(5, ' ') + text + std::string(5, ' '));
  int widths[] = {77, 75, 75, 75, 75, 75, 60, 74, 60};
  for (int style = 1; style <= 9; ++style) {
    EXPECT_EQ(totals_width(style), widths[style - 1]);
    EXPECT_EQ(totals_line(some, style).size(), static_cast<std::size_t>(widths[style - 1]));
  }
  // Both totals are outside the 32-bit range, and the negative one keeps its sign.
  ListingStats huge{3000000000LL, -5000000000LL};
  EXPECT_NE(totals_line(huge, 1).find("Total Files: 3,000,000,000"), std::string::npos);
  EXPECT_NE(totals_line(huge, 1).find("Total Bytes: -5,000,000,000"), std::string::npos);
}

TEST(UpdateStamp, TwelveHourClock) {
  struct Case {
    int hour;
    int expected_hour;
    const char* ampm;
  } cases[] = {{0, 12, "am"}, {1, 1, "am"}, {11, 11, "am"}, {12, 12, "pm"},
               {13, 1, "pm"}, {21, 9, "pm"}, {23, 11, "pm"}};
  for (const Case& c : cases) {
    HeaderFields fields;
    set_update_stamp(fields, Date{2026, 3, 7}, TimeOfDay{c.hour, 59, 1});
    EXPECT_EQ(fields.update_hour, c.expected_hour) << c.hour;
    EXPECT_EQ(fields.update_ampm, c.ampm) << c.hour;
    EXPECT_EQ(fields.update_minute, 59);
    EXPECT_EQ(fields.update_month, 3);
    EXPECT_EQ(fields.update_day, 7);
    EXPECT_EQ(fields.update_year, 2026);
  }
}

// The result is the last two digits in any century: 1899 gives 99, where subtracting 1900 would
// give -1.
TEST(UpdateStamp, TwoDigitYear) {
  struct Case {
    int year;
    int short_year;
  } cases[] = {{1999, 99}, {2000, 0}, {2001, 1}, {2005, 5}, {2026, 26},
               {1901, 1},  {1900, 0}, {1899, 99}, {1850, 50}};
  for (const Case& c : cases) EXPECT_EQ(update_short_year(c.year), c.short_year) << c.year;
}

}  // namespace
}  // namespace caps
