#ifndef CORE_HEADER_FIELDS_H_
#define CORE_HEADER_FIELDS_H_

#include <string>
#include <string_view>

#include "core/config.h"
#include "core/listing_lines.h"
#include "platform/clock.h"

namespace caps {

constexpr int kBoardLineWidth = 25;
constexpr int kTextLineWidth = 72;
constexpr int kAreaTitleWidth = 60;
constexpr int kTotalsGap = 13;

// The ready-made texts and numbers a header style prints.
struct HeaderFields {
  // Made once per run.
  std::string board_line;
  std::string text_line_1;
  std::string text_line_2;
  // Made per area.
  std::string area_title;
  std::string totals_line;
  std::string cdrom_flag = "NO";
  std::string free_flag = "NO";
  std::string preview_flag = "NO";
  int update_month = 0;
  int update_day = 0;
  int update_year = 0;
  int update_short_year = 0;
  int update_hour = 0;
  int update_minute = 0;
  std::string update_ampm;
};

// Pads the text with spaces to the width, the odd space in front; a text as
// wide as the width or wider comes back at its own width. Every text of the
// board's files enters a header row through here, so here a CR, LF or
// Ctrl-Z of it becomes a space: such a byte would end the row early (the
// next run would count and copy the rest as a file line) or end the whole
// listing for every reader. The row keeps its width; no other byte changes.
std::string center_in_width(std::string_view text, int width);

// The three texts that are the same for every listing of a run.
void set_run_texts(HeaderFields& fields, const ToolConfig& config);

// "File Area <number> <name>", centred in 60 columns.
std::string area_title(long long area_number, std::string_view area_name);

// "YES" or "NO".
const char* flag_text(bool set);

// The totals width of a header style (77, 75, 60 or 74); 0 outside 1..9.
int totals_width(int header_number);

// "Total Files: <count>", 13 spaces, "Total Bytes: <total>", the numbers
// grouped, centred in the style's totals width.
std::string totals_line(const ListingStats& stats, int header_number);

// The two-digit year a header prints.
int update_short_year(int year);

// Fills the update stamp from a date and a time of the 24-hour clock.
void set_update_stamp(HeaderFields& fields, const Date& date,
                      const TimeOfDay& time);

}  // namespace caps

#endif  // CORE_HEADER_FIELDS_H_
