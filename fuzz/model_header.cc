// The header rows, from the style tables as the rules give them: each row
// is a list of elements, "XX" one byte in hex, "XX*n" n of them, "'text" the
// text as it stands, "{member}" a member whole, "{member:conv}" a member
// through a printf conversion. Each row carries its width at nominal field
// widths, which the model checks against its elements once.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/model.h"

namespace caps {
namespace model {
namespace {

// One printed row of a header. The elements are joined in order with nothing between them, and
// line ends are added later by header(). cols holds only at nominal widths: center() and pad()
// fill short texts but don't cut long ones, so a longer board name or title makes the real row
// wider.
struct Row {
  char who;  // 'B' both programs, 'L' LISTCAPS only, 'D' DISCCAPS only
  // Width in bytes, not counting CR LF. Any edit to the elements must keep this sum right, or
  // check_tables_once aborts.
  int cols;
  // Parsed anew by element() on each use. The first character picks the kind, so fixed text needs
  // its leading quote even when it starts with a space.
  std::vector<const char*> elements;
};
using Style = std::vector<Row>;

// Built on the first call and kept for the whole run. The outer index is the style number less
// one, and rows stand in print order, with the one-program rows at the place where they appear. A
// tenth style would also need an entry in kTotalsWidth, wider range checks in header_rows and
// header_form, and a higher kStyles in fuzz/model_header_forms.cc.
const std::vector<Style>& styles() {
  static const std::vector<Style> all = {
      // Style 1.
      {
          {'B', 79, {"C9", "CD*77", "BB"}},
          {'B', 79, {"BA", "20*9", "{area_title}", "20*8", "BA"}},
          {'B', 79, {"CC", "CD*77", "B9"}},
          {'B', 79, {"BA", "20*26", "{board_line}", "20*26", "BA"}},
          {'B', 79, {"BA", "20*77", "BA"}},
          {'B', 79, {"BA", "20*3", "{text_line_1}", "20*2", "BA"}},
          {'B', 79, {"BA", "20*3", "{text_line_2}", "20*2", "BA"}},
          {'B', 79, {"BA", "20*77", "BA"}},
          {'B', 79, {"BA", "{totals_line}", "BA"}},
          {'B', 79, {"BA", "20*77", "BA"}},
          {'B', 79, {"BA", "20*20", "'Last Updated on ", "{month:%02d}", "'/",
                     "{day:%02d}", "'/", "{year:%04d}", "' at ", "{hour:%02d}",
                     "':", "{minute:%02d}", "{ampm:%2s}", "20*20", "BA"}},
          {'B', 79, {"CC", "CD*77", "B9"}},
          {'L', 79, {"BA", "' CD-ROM Area: ", "{cdrom:%-3s}", "20*10",
                     "'Free Download Area: ", "{free:%-3s}", "20*9",
                     "'Preview Area: ", "{preview:%-3s}", "' ", "BA"}},
          {'L', 79, {"CC", "CD*77", "B9"}},
          {'B', 79, {"BA", "' Filename", "20*5", "'Size", "20*6", "'Date",
                     "20*17", "'File Description", "20*16", "BA"}},
          {'B', 79, {"C8", "CD*77", "BC"}},
      },
      // Style 2.
      {
          {'B', 79, {"DC*79"}},
          {'B', 79, {"DB", "DA", "C4*75", "BF", "DB"}},
          {'B', 79, {"DB", "B3", "20*8", "{area_title}", "20*7", "B3", "DB"}},
          {'B', 79, {"DB", "B3", "20*75", "B3", "DB"}},
          {'B', 79, {"DB", "B3", "20*2", "{text_line_1}", "' ", "B3", "DB"}},
          {'B', 79, {"DB", "B3", "20*75", "B3", "DB"}},
          {'B', 79, {"DB", "B3", "{totals_line}", "B3", "DB"}},
          {'B', 79, {"DB", "C0", "C4*75", "D9", "DB"}},
          {'B', 79, {"DB*79"}},
          {'B', 79, {"DB", "DA", "C4*75", "BF", "DB"}},
          {'B', 79, {"DB", "B3", "20*2", "'Filename", "20*5", "'Size", "20*6",
                     "'Date", "20*17", "'File Description", "20*13", "B3",
                     "DB"}},
          {'B', 79, {"DB", "C0", "C4*75", "D9", "DB"}},
          {'B', 79, {"DF*79"}},
      },
      // Style 3.
      {
          {'B', 77, {"D5", "CD*75", "B8"}},
          {'B', 78, {"B3", "20*8", "{area_title}", "20*7", "B3", "DB"}},
          {'B', 78, {"B3", "20*75", "B3", "DB"}},
          {'B', 78, {"B3", "20*2", "{text_line_1}", "' ", "B3", "DB"}},
          {'B', 78, {"B3", "20*2", "{text_line_2}", "' ", "B3", "DB"}},
          {'B', 78, {"D4", "CD*75", "BE", "DB"}},
          {'B', 78, {"20*2", "DF*76"}},
          {'B', 77, {"D5", "CD*75", "B8"}},
          {'B', 78, {"B3", "{totals_line}", "B3", "DB"}},
          {'B', 78, {"C6", "CD*75", "B5", "DB"}},
          {'B', 78, {"B3", "20*2", "'Filename", "20*5", "'Size", "20*6",
                     "'Date", "20*17", "'File Description", "20*13", "B3",
                     "DB"}},
          {'B', 78, {"D4", "CD*75", "BE", "DB"}},
          {'B', 78, {"20*2", "DF*76"}},
      },
      // Style 4.
      {
          {'B', 77, {"D5", "CD*75", "B8"}},
          {'B', 78, {"B3", "20*25", "{board_line}", "20*25", "B3", "DB"}},
          {'B', 78, {"B3", "20*75", "B3", "DB"}},
          {'B', 78, {"B3", "20*8", "{area_title}", "20*7", "B3", "DB"}},
          {'B', 78, {"B3", "20*75", "B3", "DB"}},
          {'B', 78, {"B3", "20*2", "{text_line_1}", "' ", "B3", "DB"}},
          {'B', 78, {"B3", "20*2", "{text_line_2}", "' ", "B3", "DB"}},
          {'B', 78, {"C6", "CD*75", "B5", "DB"}},
          {'B', 78, {"B3", "{totals_line}", "B3", "DB"}},
          {'B', 78, {"C6", "CD*75", "B5", "DB"}},
          {'B', 78, {"B3", "20*2", "'Filename", "20*5", "'Size", "20*6",
                     "'Date", "20*17", "'File Description", "20*13", "B3",
                     "DB"}},
          {'B', 78, {"D4", "CD*75", "BE", "DB"}},
          {'B', 78, {"20*2", "DF*76"}},
      },
      // Style 5.
      {
          {'B', 77, {"D5", "CD*75", "B8"}},
          {'B', 78, {"B3", "20*8", "{area_title}", "20*7", "B3", "DB"}},
          {'B', 78, {"B3", "20*75", "B3", "DB"}},
          {'B', 78, {"B3", "{totals_line}", "B3", "DB"}},
          {'B', 78, {"C6", "CD*75", "B5", "DB"}},
          {'B', 78, {"B3", "20*2", "'Filename", "20*5", "'Size", "20*6",
                     "'Date", "20*17", "'File Description", "20*13", "B3",
                     "DB"}},
          {'B', 78, {"D4", "CD*75", "BE", "DB"}},
          {'B', 78, {"20*2", "DF*76"}},
      },
      // Style 6.
      {
          {'B', 77, {"D5", "CD*75", "B8"}},
          {'B', 78, {"B3", "20*8", "{area_title}", "20*7", "B3", "DB"}},
          {'B', 78, {"B3", "20*75", "B3", "DB"}},
          {'B', 78, {"B3", "{totals_line}", "B3", "DB"}},
          {'B', 78, {"D4", "CD*75", "BE", "DB"}},
          {'B', 78, {"20*2", "DF*76"}},
          {'B', 74, {"20*6", "D5", "CD*66", "B8"}},
          {'B', 75, {"D5", "CD*5", "B5",
                     "' Use This Letter To Tag Files For Download..NO Comma "
                     "Is Necessary ",
                     "B3", "DB"}},
          {'B', 75, {"B3", "20*5", "D4", "CD*66", "BE", "DB"}},
          {'B', 75, {"B3", "20*6", "DF*68"}},
          {'B', 77, {"B3", "D5", "CD*74", "B8"}},
          {'B', 78, {"B3*2", "' Filename", "20*5", "'Size", "20*6", "'Date",
                     "20*17", "'File Description", "20*13", "B3", "DB"}},
          {'B', 78, {"B3", "D4", "CD*74", "BE", "DB"}},
          {'B', 78, {"1F", "20*2", "DF*75"}},
      },
      // Style 7.
      {
          {'B', 79, {"CD*79"}},
          {'B', 79, {"CD*9", "DA", "C4*60", "BF", "CD*8"}},
          {'B', 79, {"CD*9", "B3", "{area_title}", "B3", "C4", "CD*7"}},
          {'B', 79, {"CD*9", "B3", "20*60", "B3", "C4", "CD*7"}},
          {'B', 79, {"CD*9", "B3", "{totals_line}", "B3", "C4", "CD*7"}},
          {'B', 79, {"CD*9", "C0", "C4*60", "D9", "C4", "CD*7"}},
          {'B', 79, {"CD*12", "C4*61", "CD*6"}},
          {'L', 79, {"CD*5", "DA", "C4*23", "BF", "CD*4", "DA", "C4*16", "BF",
                     "CD*4", "DA", "C4*17", "BF", "CD*4"}},
          {'L', 79, {"CD*5", "B3", "'FREE DOWNLOAD AREA: ", "{free:%3s}", "B3",
                     "C4", "CD*3", "B3", "'CD-ROM AREA: ", "{cdrom:%3s}", "B3",
                     "C4", "CD*3", "B3", "'PREVIEW AREA: ", "{preview:%3s}",
                     "B3", "C4", "CD*3"}},
          {'L', 79, {"CD*5", "C0", "C4*23", "D9", "C4", "CD*3", "C0", "C4*16",
                     "D9", "C4", "CD*3", "C0", "C4*17", "D9", "C4", "CD*3"}},
          {'L', 79, {"CD*6", "C4*27", "CD*5", "C4*16", "CD*5", "C4*17",
                     "CD*3"}},
          {'B', 79, {"CD", "DA", "C4*10", "BF", "CD", "DA", "C4*8", "BF", "CD",
                     "DA", "C4*6", "BF", "CD", "DA", "C4*13", "BF", "CD*2",
                     "DA", "C4*25", "BF", "C4"}},
          {'B', 79, {"CD", "B3", "' Filename ", "B3", "C4", "B3", "20*2",
                     "'Size", "20*2", "B3", "C4", "B3", "' Date ", "B3", "C4",
                     "B3", "' Description ", "B3", "C4", "CD", "B3",
                     "{board_line}", "B3", "C4"}},
          {'B', 79, {"CD", "C0", "C4*10", "D9", "C4", "C0", "C4*8", "D9", "C4",
                     "C0", "C4*6", "D9", "C4", "C0", "C4*13", "D9", "C4", "CD",
                     "C0", "C4*25", "D9", "C4"}},
      },
      // Style 8.
      {
          {'B', 78, {"20*2", "D5", "CD*74", "B8"}},
          {'B', 78, {"20*2", "B3", "20*25", "{board_line}", "20*24", "B3"}},
          {'B', 78, {"20*2", "B3", "20*7", "{area_title}", "20*7", "B3"}},
          {'B', 78, {"20*2", "B3", "20*74", "B3"}},
          {'B', 78, {"20*2", "B3", "' ", "{text_line_1}", "' ", "B3"}},
          {'B', 78, {"20*2", "B3", "' ", "{text_line_2}", "' ", "B3"}},
          {'B', 78, {"20*2", "B3", "20*74", "B3"}},
          {'B', 78, {"20*2", "B3", "{totals_line}", "B3"}},
          {'L', 78, {"20*2", "D4", "CD*18", "B8", "20*4", "D5", "CD*19", "B8",
                     "20*4", "D5", "CD*25", "BE"}},
          {'L', 78, {"20*4", "'CD-ROM AREA: ", "{cdrom:%3s}", "' ", "B3",
                     "20*4", "B3", "' PREVIEW ONLY: ", "{preview:%3s}", "' ",
                     "B3", "20*4", "B3", "' FREE DOWNLOAD AREA: ",
                     "{free:%3s}", "20*2"}},
          {'L', 78, {"20*2", "D5", "CD*18", "BE", "20*4", "D4", "CD*19", "BE",
                     "20*4", "D4", "CD*25", "B8"}},
          {'D', 78, {"20*2", "B3", "20*74", "B3"}},
          {'B', 78, {"D5", "CD", "B5", "20*2",
                     "'Use This Letter To Tag Files For Download.", "20*2",
                     "'No Spaces or Commas Needed. ", "B3"}},
          {'B', 78, {"B3", "' ", "B3", "20*10", "D5", "B8", "20*8", "D5", "CD",
                     "B8", "20*6", "D5", "CD", "B8", "20*13", "D5", "CD*2",
                     "B8", "20*25", "B3"}},
          {'B', 78, {"B3", "' ", "B3", "' Filename ", "B3*2", "20*2", "'Size",
                     "20*2", "B3", "' ", "B3", "' Date ", "B3", "' ", "B3",
                     "' Description ", "B3", "20*2", "B3", "' Last Updated:",
                     "20*2", "{month:%02d}", "'-", "{day:%02d}", "'-",
                     "{short_year:%02d}", "' ", "B3"}},
          {'B', 78, {"1F", "' ", "D4", "CD*10", "BE", "D4", "CD*8", "BE", "' ",
                     "D4", "CD*6", "BE", "' ", "D4", "CD*13", "BE", "20*2",
                     "D4", "CD*25", "BE"}},
      },
      // Style 9.
      {
          {'B', 70, {"20*8", "D5", "CD*60", "B8"}},
          {'B', 71, {"20*8", "B3", "{area_title}", "B3", "DB"}},
          {'B', 71, {"20*8", "B3", "{totals_line}", "B3", "DB"}},
          {'B', 71, {"20*8", "D4", "CD*60", "BE", "DB"}},
          {'B', 71, {"20*10", "DF*61"}},
          {'L', 77, {"' ", "D5", "CD*18", "B8", "20*4", "D5", "CD*19", "B8",
                     "20*4", "D5", "CD*25", "B8"}},
          {'L', 78, {"' ", "B3", "' CD-ROM AREA: ", "{cdrom:%3s}", "' ", "B3",
                     "DB", "20*3", "B3", "' PREVIEW ONLY: ", "{preview:%3s}",
                     "' ", "B3", "DB", "20*3", "B3", "' FREE DOWNLOAD AREA: ",
                     "{free:%3s}", "' ", "B3", "DB"}},
          {'L', 78, {"' ", "D4", "CD*18", "BE", "DB", "20*3", "D4", "CD*19",
                     "BE", "DB", "20*3", "D4", "CD*25", "BE", "DB"}},
          {'L', 78, {"20*3", "DF*19", "20*5", "DF*20", "20*5", "DF*26"}},
          {'B', 77, {"D5", "CD*75", "B8"}},
          {'B', 78, {"B3", "' Filename", "2E*6", "'Size", "2E*6", "'Date",
                     "2E*5", "'Description", "2E*6", "'Last Updated:", "20*2",
                     "{month:%02d}", "'-", "{day:%02d}", "'-",
                     "{short_year:%02d}", "' ", "B3", "DB"}},
          {'B', 78, {"D4", "CD*75", "BE", "DB"}},
          {'B', 78, {"20*2", "DF*76"}},
      },
  };
  return all;
}

// Room between the borders for the totals line, indexed by style less one. It must agree with the
// style's totals row: style 8 has two spaces, B3, 74 and B3, which makes its 78 columns.
const int kTotalsWidth[] = {77, 75, 75, 75, 75, 75, 60, 74, 60};

// The members as a style prints them.
struct Fields {
  // The first five texts are already centered when stored, so the tables print them whole, without
  // a conversion.
  std::string board_line;
  std::string text_line_1;
  std::string text_line_2;
  std::string area_title;
  // Unlike the other texts, its width depends on the style.
  std::string totals_line;
  // YES or NO, not yet padded; the conversion in the table decides on which side the space goes.
  std::string cdrom;
  std::string free;
  std::string preview;
  int month = 0;
  int day = 0;
  int year = 0;
  int short_year = 0;
  // On the twelve-hour clock, 1 to 12 for an input hour of 0 to 23, and to be read with ampm.
  int hour = 0;
  int minute = 0;
  std::string ampm;
};

// A text from the board's files never breaks a row: CR, LF and Ctrl-Z are
// written as spaces.
std::string as_written(std::string text) {
  // One byte replaces one byte, so the length stays and a text that is already centered keeps its
  // width.
  for (char& c : text) {
    if (c == '\r' || c == '\n' || c == kModelCtrlZ) c = ' ';
  }
  return text;
}

// Turns the input into what the rows print. The style must be 1 to 9, because it indexes
// kTotalsWidth unchecked; header_rows and header_form test it first, and check_tables_once counts
// through the tables.
Fields fields_of(int style, const HeaderInput& in) {
  Fields f;
  // The widths 25, 72 and 60 here must equal those in kTexts below. The table check measures with
  // the kTexts widths, so it would not notice a change made only here.
  f.board_line = as_written(center(in.board_name, 25));
  f.text_line_1 = as_written(center(in.free_text_1, 72));
  f.text_line_2 = as_written(center(in.free_text_2, 72));
  f.area_title = as_written(center(in.title, 60));
  // The fixed parts take 39 characters, 13 for each label and 13 between them. In the 60 columns
  // of styles 7 and 9 that leaves 21 for both numbers with their commas; beyond that the row
  // grows.
  std::string totals = "Total Files: " + grouped(in.file_count) +
                       std::string(13, ' ') + "Total Bytes: " +
                       grouped(in.byte_total);
  // No as_written is needed, as the line holds only fixed labels, digits, commas, signs and
  // spaces.
  f.totals_line = center(totals, kTotalsWidth[style - 1]);
  f.cdrom = in.cdrom ? "YES" : "NO";
  f.free = in.free_download ? "YES" : "NO";
  f.preview = in.preview ? "YES" : "NO";
  f.month = in.month;
  f.day = in.day;
  f.year = in.year;
  // 1995 gives 95 and 2024 gives 24. 1900 itself falls to the last case and gives 0, printed as
  // 00.
  f.short_year = in.year >= 2000 ? in.year - 2000
                 : in.year > 1900 ? in.year - 1900
                                  : in.year % 100;
  // Midnight and noon both print as 12, and only ampm tells them apart: hour 0 is 12 am, 12 is 12
  // pm, 13 is 1 pm.
  f.hour = in.hour == 0 ? 12 : in.hour > 12 ? in.hour - 12 : in.hour;
  f.minute = in.minute;
  f.ampm = in.hour < 12 ? "am" : "pm";
  return f;
}

// Finds a text by its name in the tables. The result refers either into f or to scratch, so both
// must outlive its use; that is why the caller supplies scratch instead of this function keeping a
// local. With nominal set, the field's content is replaced by filler of the nominal width.
const std::string& text_member(const Fields& f, const std::string& name,
                               bool nominal, std::string& scratch) {
  struct Named {
    const char* name;
    // Pointer to member, so that one static table serves whichever Fields is passed in.
    const std::string Fields::*member;
    // Nominal width, or -1 where it depends on the style.
    int width;
  };
  static const Named kTexts[] = {
      {"board_line", &Fields::board_line, 25},
      {"text_line_1", &Fields::text_line_1, 72},
      {"text_line_2", &Fields::text_line_2, 72},
      {"area_title", &Fields::area_title, 60},
      {"totals_line", &Fields::totals_line, -1},
      {"cdrom", &Fields::cdrom, 3},
      {"free", &Fields::free, 3},
      {"preview", &Fields::preview, 3},
      {"ampm", &Fields::ampm, 2},
  };
  for (const Named& text : kTexts) {
    if (name != text.name) continue;
    // The real text, at whatever length it has.
    if (!nominal) return f.*(text.member);
    // The nominal width: the totals line's is its style's.
    scratch.assign(text.width < 0 ? f.totals_line.size()
                                  : static_cast<std::size_t>(text.width),
                   'x');
    return scratch;
  }
  // An unknown name can only come from a slip in the tables, so the run stops instead of printing
  // a wrong header.
  std::fprintf(stderr, "model: no text member %s\n", name.c_str());
  std::abort();
}

// The counterpart of text_member for the %02d and %04d conversions. A text name used with one of
// those ends in the abort below.
int number_member(const Fields& f, const std::string& name) {
  if (name == "month") return f.month;
  if (name == "day") return f.day;
  if (name == "year") return f.year;
  if (name == "short_year") return f.short_year;
  if (name == "hour") return f.hour;
  if (name == "minute") return f.minute;
  std::fprintf(stderr, "model: no number member %s\n", name.c_str());
  std::abort();
}

// As with printf, the width is a minimum and longer text passes whole. NO at width 3 becomes a
// space and NO when right-aligned, or NO and a space when left-aligned.
std::string pad(const std::string& text, int width, bool left_aligned) {
  if (static_cast<int>(text.size()) >= width) return text;
  std::string fill(static_cast<std::size_t>(width) - text.size(), ' ');
  return left_aligned ? text + fill : fill + text;
}

// digits is a minimum too: 7 at two digits gives 07, while 2024 at two digits would stay 2024.
std::string zero_filled(int value, int digits) {
  std::string text = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(text.size()) < digits) {
    text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
  }
  return value < 0 ? "-" + text : text;
}

// One element; `nominal` gives the widths the tables count with.
std::string element(const std::string& e, const Fields& f, bool nominal) {
  // Fixed text is tested first, so braces, colons or asterisks after the quote are plain
  // characters.
  if (e[0] == '\'') return e.substr(1);
  if (e[0] == '{') {
    // Without its braces, {free:%3s} splits at the colon into the name free and the conversion
    // %3s.
    std::string inner = e.substr(1, e.size() - 2);
    std::size_t colon = inner.find(':');
    // Without a colon, find gives npos and substr takes the whole of inner as the name.
    std::string name = inner.substr(0, colon);
    std::string scratch;
    if (colon == std::string::npos) {
      // Returned by value, so the text is copied before scratch goes out of scope.
      return text_member(f, name, nominal, scratch);
    }
    std::string conversion = inner.substr(colon + 1);
    // Only the conversions the tables use are known here; a new one must be added or the run
    // aborts below.
    if (conversion == "%02d") return zero_filled(number_member(f, name), 2);
    if (conversion == "%04d") return zero_filled(number_member(f, name), 4);
    // The real value is used even for a nominal row. The conversion itself fixes the width, since
    // YES, NO, am and pm never exceed it.
    const std::string& text = text_member(f, name, false, scratch);
    if (conversion == "%2s") return pad(text, 2, false);
    if (conversion == "%3s") return pad(text, 3, false);
    if (conversion == "%-3s") return pad(text, 3, true);
    std::fprintf(stderr, "model: no conversion %s\n", conversion.c_str());
    std::abort();
  }
  // A byte element: CD*77 reads CD as hex, then the count from the fourth character on, after the
  // asterisk. A bare CD is one byte.
  int byte = static_cast<int>(std::strtol(e.substr(0, 2).c_str(), nullptr, 16));
  int count = e.size() > 2 ? std::atoi(e.c_str() + 3) : 1;
  return std::string(static_cast<std::size_t>(count), static_cast<char>(byte));
}

// For the rows that are not 'B', the comparison covers both programs: 'L' is wanted when listcaps
// is true, and 'D', for which the left side is false, when listcaps is false.
bool row_wanted(const Row& row, bool listcaps) {
  return row.who == 'B' || (row.who == 'L') == listcaps;
}

// Gives the row without a line end, so its size can be compared directly with cols.
std::string row_text(const Row& row, const Fields& f, bool nominal) {
  std::string text;
  for (const char* e : row.elements) text += element(e, f, nominal);
  return text;
}

// The tables are transcribed by hand: every row must come out as wide as
// the rules say, with every field at its nominal width.
void check_tables_once() {
  static bool checked = false;
  if (checked) return;
  checked = true;
  for (std::size_t s = 0; s < styles().size(); ++s) {
    // The default input keeps the totals short, so that the totals line comes out at its style's
    // width.
    HeaderInput input;
    Fields f = fields_of(static_cast<int>(s) + 1, input);
    for (std::size_t r = 0; r < styles()[s].size(); ++r) {
      const Row& row = styles()[s][r];
      // The second row of style 1 counts 1 + 9 + 60 + 8 + 1 = 79. Building every row also runs
      // every element, so a misspelt member or conversion stops here too, whichever style was
      // asked for.
      int width = static_cast<int>(row_text(row, f, true).size());
      if (width != row.cols) {
        std::fprintf(stderr, "model: style %zu row %zu is %d wide, not %d\n",
                     s + 1, r + 1, width, row.cols);
        std::abort();
      }
    }
  }
}

}  // namespace

// Spaces go on both sides, and an odd one goes in front: 10 characters in 25 leave 15, of which 8
// stand before and 7 behind. Text as wide as the field or wider comes back unchanged.
std::string center(const std::string& text, int width) {
  // Signed, so that a text longer than the width gives a negative number and not a huge unsigned
  // one.
  long free = static_cast<long>(width) - static_cast<long>(text.size());
  if (free <= 0) return text;
  long behind = free / 2;
  long front = free - behind;
  return std::string(static_cast<std::size_t>(front), ' ') + text +
         std::string(static_cast<std::size_t>(behind), ' ');
}

std::string grouped(std::int64_t value) {
  // The sign is removed in unsigned arithmetic, because the lowest int64 has no positive
  // counterpart in its own type.
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  if (value < 0) magnitude = 0ULL - magnitude;
  std::string digits = std::to_string(magnitude);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    std::size_t left = digits.size() - i;
    out.push_back(digits[i]);
    // left counts this digit and those after it. A comma follows when the digits after it are a
    // nonzero multiple of three: in 1234567 that is after the 1 (six to come) and after the 4
    // (three to come), giving 1,234,567.
    if (left > 1 && (left - 1) % 3 == 0) out.push_back(',');
  }
  return value < 0 ? "-" + out : out;
}

// Area 12 named Games gives "File Area 12 Games". With a name of at most 40 characters, as
// area_records reads it, the title stays within its 60 columns for numbers of up to nine digits.
std::string listcaps_title(long long area_number, const std::string& name) {
  return "File Area " + std::to_string(area_number) + " " + name;
}

// Adds 7 characters, so a disk name cut to 21 by cdrom_areas gives at most 28.
std::string disccaps_title(const std::string& disk_name) {
  return disk_name + " Cd-Rom";
}

std::vector<std::string> header_rows(int style, const HeaderInput& input,
                                     bool listcaps) {
  // Runs before the style is tested, so a bad table is found even by a call with an unknown style.
  check_tables_once();
  std::vector<std::string> rows;
  // An unknown style has no rows, so header() gives an empty text and rewritten() gives only the
  // kept lines.
  if (style < 1 || style > 9) return rows;
  Fields f = fields_of(style, input);
  for (const Row& row : styles()[static_cast<std::size_t>(style) - 1]) {
    if (row_wanted(row, listcaps)) rows.push_back(row_text(row, f, false));
  }
  return rows;
}

// The same rows as header_rows, but as patterns for recognising a header that was printed earlier
// with other values. One pattern is made per wanted row, and whole_header_at relies on that: it
// compares row by row and prefers the form with the most rows. Style 1 has 16 rows with listcaps
// and 14 without.
std::vector<RowPattern> header_form(int style, bool listcaps) {
  check_tables_once();
  std::vector<RowPattern> form;
  if (style < 1 || style > 9) return form;
  // The nominal widths do not depend on what the fields hold.
  Fields f = fields_of(style, HeaderInput());
  for (const Row& row : styles()[static_cast<std::size_t>(style) - 1]) {
    if (!row_wanted(row, listcaps)) continue;
    RowPattern pattern;
    for (const char* e : row.elements) {
      // Serves both kinds of piece: for fixed elements it is the very bytes to match, for a member
      // only its length counts.
      std::string nominal = element(e, f, true);
      if (e[0] == '{') {
        RowPiece slot;
        slot.slot = true;
        // A lower bound, as longer texts are printed whole: 60 for the title, 2 for a month.
        slot.least = nominal.size();
        const std::string conversion(e);
        // Told by the end of the conversion, so {month:%02d} takes digits only. A member without a
        // conversion may hold any text; one whose name ended in d or s would be mistaken for a
        // conversion here.
        slot.digits = conversion.find("d}") != std::string::npos;
        // The matcher then tries only the least length, so {free:%3s} always spans three bytes.
        slot.exact = conversion.find("s}") != std::string::npos;
        pattern.push_back(slot);
      } else if (!pattern.empty() && !pattern.back().slot) {
        // Neighbouring fixed elements become one literal. In the second row of style 1, BA and
        // nine spaces form a first piece of 10 bytes, which row_matches compares before it starts
        // the slower search.
        pattern.back().literal += nominal;
      } else {
        RowPiece literal;
        literal.literal = nominal;
        pattern.push_back(literal);
      }
    }
    form.push_back(pattern);
  }
  return form;
}

std::string header(int style, const HeaderInput& input, bool listcaps) {
  std::string text;
  for (const std::string& row : header_rows(style, input, listcaps)) {
    // The last row gets its CR LF as well, so rewritten() can append the kept lines directly.
    text += row + "\r\n";
  }
  return text;
}

}  // namespace model
}  // namespace caps
