/*
 * Prepares the values that header rows print: centred texts, grouped totals, flag words and a
 * 12-hour update stamp. The board line, free texts, area title and totals all pass through
 * center_in_width, which pads them and blanks row-breaking bytes. The two set functions fill
 * separate members of the caller's HeaderFields, so either may run first; the other functions
 * return their result for the caller to store.
 */
#include "core/header_fields.h"

#include "core/number_grouping.h"

namespace caps {

namespace {

constexpr int kNoonHour = 12;
constexpr int kCenturyStart = 1900;
constexpr int kMillennium = 2000;

bool is_row_breaking(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

}  // namespace

std::string center_in_width(std::string_view text, int width) {
  // Signed arithmetic lets a text wider than the width give a negative number, which means no
  // padding, instead of wrapping round. Ten characters in 25 columns leave 15 free: 7 behind, 8 in
  // front.
  long free = static_cast<long>(width) - static_cast<long>(text.size());
  long behind = free > 0 ? free / 2 : 0;
  long in_front = free > 0 ? free - behind : 0;
  std::string out(static_cast<std::size_t>(in_front), ' ');
  for (char c : text) out.push_back(is_row_breaking(c) ? ' ' : c);
  out.append(static_cast<std::size_t>(behind), ' ');
  return out;
}

void set_run_texts(HeaderFields& fields, const ToolConfig& config) {
  fields.board_line = center_in_width(config.board_name, kBoardLineWidth);
  fields.text_line_1 = center_in_width(config.free_text_1, kTextLineWidth);
  fields.text_line_2 = center_in_width(config.free_text_2, kTextLineWidth);
}

std::string area_title(long long area_number, std::string_view area_name) {
  std::string title = "File Area " + std::to_string(area_number) + " ";
  title.append(area_name);
  return center_in_width(title, kAreaTitleWidth);
}

const char* flag_text(bool set) { return set ? "YES" : "NO"; }

// These widths must match the ones the static_asserts in header_styles.cc pass for each style, or
// the totals row no longer fits its box.
int totals_width(int header_number) {
  switch (header_number) {
    case 1:
      return 77;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      return 75;
    case 7:
    case 9:
      return 60;
    case 8:
      return 74;
    default:
      return 0;
  }
}

std::string totals_line(const ListingStats& stats, int header_number) {
  std::string bytes = group_thousands(std::to_string(stats.byte_total));
  std::string files = group_thousands(std::to_string(stats.file_count));
  std::string line = "Total Files: " + files + std::string(kTotalsGap, ' ') +
                     "Total Bytes: " + bytes;
  // For a number outside 1..9 the width is 0, so the line comes back unpadded.
  return center_in_width(line, totals_width(header_number));
}

int update_short_year(int year) {
  // 1999 gives 99 here; 1900 itself falls through to the remainder and gives 0.
  if (year > kCenturyStart && year < kMillennium) return year - kCenturyStart;
  if (year >= kMillennium) return year - kMillennium;
  return year % 100;
}

void set_update_stamp(HeaderFields& fields, const Date& date,
                      const TimeOfDay& time) {
  fields.update_month = date.month;
  fields.update_day = date.day;
  fields.update_year = date.year;
  fields.update_short_year = update_short_year(date.year);
  fields.update_minute = time.minute;
  // Hour 0 prints as 12 am, 12 stays 12 pm and 13 becomes 1 pm.
  if (time.hour == 0) {
    fields.update_hour = kNoonHour;
  } else if (time.hour > kNoonHour) {
    fields.update_hour = time.hour - kNoonHour;
  } else {
    fields.update_hour = time.hour;
  }
  fields.update_ampm = time.hour < kNoonHour ? "am" : "pm";
}

}  // namespace caps
