#include "core/header_styles.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>

namespace caps {
namespace {

using H = HeaderFields;

// LISTCAPS shows the area flags, DISCCAPS does not; a few rows belong to one
// of them only.
enum WrittenBy { kBoth, kListcapsOnly, kDisccapsOnly };

enum class ElementKind {
  kBytes,          // one byte, repeated
  kText,           // literal ASCII text
  kField,          // a text member, whole and unchanged
  kNumber,         // a number member through its printf conversion
  kFormattedText,  // a text member through its printf conversion
};

struct Element {
  ElementKind kind;
  unsigned char byte;
  int count;
  const char* text;  // the literal, or the conversion of a formatted member
  std::string H::*text_member;
  int H::*number_member;
};

constexpr Element rep(int byte, int count) {
  return {ElementKind::kBytes, static_cast<unsigned char>(byte), count,
          nullptr, nullptr, nullptr};
}
constexpr Element byte(int value) { return rep(value, 1); }
constexpr Element text(const char* literal) {
  return {ElementKind::kText, 0, 0, literal, nullptr, nullptr};
}
constexpr Element field(std::string H::*member) {
  return {ElementKind::kField, 0, 0, nullptr, member, nullptr};
}
constexpr Element fmt(const char* conversion, int H::*member) {
  return {ElementKind::kNumber, 0, 0, conversion, nullptr, member};
}
constexpr Element fmt(const char* conversion, std::string H::*member) {
  return {ElementKind::kFormattedText, 0, 0, conversion, member, nullptr};
}

struct Row {
  WrittenBy written_by;
  // The width before the LF with every field at its nominal width; checked
  // against the elements when this file compiles.
  int cols;
  std::initializer_list<Element> elements;
};

// Compile-time checks of the tables below.

constexpr bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Conversions belong in fmt() elements, so a literal holds no '%'; and no
// control byte, so that a row holds none but its final LF.
constexpr int literal_width(const char* literal) {
  int width = 0;
  for (; literal[width] != '\0'; ++width) {
    char c = literal[width];
    if (c < 0x20 || c > 0x7E || c == '%') return -1;
  }
  return width > 0 ? width : -1;
}

// The five conversions the layouts use. Each prints its nominal value (a
// two-digit number, a four-digit year, "YES", "am") in exactly its width.
constexpr int number_conversion_width(const char* conversion) {
  if (same_text(conversion, "%02d")) return 2;
  if (same_text(conversion, "%04d")) return 4;
  return -1;
}
constexpr int text_conversion_width(const char* conversion) {
  if (same_text(conversion, "%2s")) return 2;
  if (same_text(conversion, "%3s") || same_text(conversion, "%-3s")) return 3;
  return -1;
}

constexpr int nominal_field_width(std::string H::*member, int totals_width) {
  if (member == &H::area_title) return kAreaTitleWidth;
  if (member == &H::board_line) return kBoardLineWidth;
  if (member == &H::text_line_1 || member == &H::text_line_2) {
    return kTextLineWidth;
  }
  if (member == &H::totals_line) return totals_width;
  return -1;  // the flags and am/pm are printed through a conversion
}

// -1 for an element that breaks a rule above.
constexpr int nominal_width(const Element& element, int totals_width) {
  switch (element.kind) {
    case ElementKind::kBytes:
      if (element.byte < 0x20 && element.byte != kArrowByte) return -1;
      return element.count > 0 ? element.count : -1;
    case ElementKind::kText:
      return literal_width(element.text);
    case ElementKind::kField:
      return nominal_field_width(element.text_member, totals_width);
    case ElementKind::kNumber:
      return number_conversion_width(element.text);
    case ElementKind::kFormattedText:
      return text_conversion_width(element.text);
  }
  return -1;
}

// The next rewrite copies no line that begins with a space, 0x1F or a byte
// of 0x80 and above, so it drops every row of an earlier header whatever its
// style, and headers never pile up.
constexpr bool begins_with_dropped_byte(const Row& row) {
  if (row.elements.size() == 0) return false;
  const Element& first = *row.elements.begin();
  unsigned char lead = 0;
  if (first.kind == ElementKind::kBytes) lead = first.byte;
  if (first.kind == ElementKind::kText) {
    lead = static_cast<unsigned char>(first.text[0]);
  }
  return lead == 0x20 || lead == kArrowByte || lead >= 0x80;
}

// The number (from 1) of the first row that breaks a rule or whose elements
// do not add up to its Cols; 0 when every row is sound.
template <std::size_t N>
constexpr int first_malformed_row(const Row (&rows)[N], int totals_width) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!begins_with_dropped_byte(rows[i])) return static_cast<int>(i) + 1;
    int width = 0;
    for (const Element& element : rows[i].elements) {
      int element_width = nominal_width(element, totals_width);
      if (element_width < 0) return static_cast<int>(i) + 1;
      width += element_width;
    }
    if (width != rows[i].cols) return static_cast<int>(i) + 1;
  }
  return 0;
}

// The nine styles, row by row. Hex values are code-page-437 bytes: B3 C4 DA
// BF C0 D9 light lines; BA CD C9 BB C8 BC CC B9 double lines; D5 B8 D4 BE C6
// B5 double horizontal with single vertical; DB DC DF full, lower-half and
// upper-half blocks; 1F the down-pointing arrow.

// One double-line box, 79 columns in every row; LISTCAPS adds the flags.
constexpr Row kStyle1[] = {
    {kBoth, 79, {byte(0xC9), rep(0xCD, 77), byte(0xBB)}},
    {kBoth, 79,
     {byte(0xBA), rep(0x20, 9), field(&H::area_title), rep(0x20, 8),
      byte(0xBA)}},
    {kBoth, 79, {byte(0xCC), rep(0xCD, 77), byte(0xB9)}},
    {kBoth, 79,
     {byte(0xBA), rep(0x20, 26), field(&H::board_line), rep(0x20, 26),
      byte(0xBA)}},
    {kBoth, 79, {byte(0xBA), rep(0x20, 77), byte(0xBA)}},
    {kBoth, 79,
     {byte(0xBA), rep(0x20, 3), field(&H::text_line_1), rep(0x20, 2),
      byte(0xBA)}},
    {kBoth, 79,
     {byte(0xBA), rep(0x20, 3), field(&H::text_line_2), rep(0x20, 2),
      byte(0xBA)}},
    {kBoth, 79, {byte(0xBA), rep(0x20, 77), byte(0xBA)}},
    {kBoth, 79, {byte(0xBA), field(&H::totals_line), byte(0xBA)}},
    {kBoth, 79, {byte(0xBA), rep(0x20, 77), byte(0xBA)}},
    {kBoth, 79,
     {byte(0xBA), rep(0x20, 20), text("Last Updated on "),
      fmt("%02d", &H::update_month), text("/"), fmt("%02d", &H::update_day),
      text("/"), fmt("%04d", &H::update_year), text(" at "),
      fmt("%02d", &H::update_hour), text(":"), fmt("%02d", &H::update_minute),
      fmt("%2s", &H::update_ampm), rep(0x20, 20), byte(0xBA)}},
    {kBoth, 79, {byte(0xCC), rep(0xCD, 77), byte(0xB9)}},
    {kListcapsOnly, 79,
     {byte(0xBA), text(" CD-ROM Area: "), fmt("%-3s", &H::cdrom_flag),
      rep(0x20, 10), text("Free Download Area: "), fmt("%-3s", &H::free_flag),
      rep(0x20, 9), text("Preview Area: "), fmt("%-3s", &H::preview_flag),
      text(" "), byte(0xBA)}},
    {kListcapsOnly, 79, {byte(0xCC), rep(0xCD, 77), byte(0xB9)}},
    {kBoth, 79,
     {byte(0xBA), text(" Filename"), rep(0x20, 5), text("Size"), rep(0x20, 6),
      text("Date"), rep(0x20, 17), text("File Description"), rep(0x20, 16),
      byte(0xBA)}},
    {kBoth, 79, {byte(0xC8), rep(0xCD, 77), byte(0xBC)}},
};
static_assert(first_malformed_row(kStyle1, 77) == 0,
              "a row of style 1 is malformed or not as wide as its cols");

// Two single-line boxes in a frame of block characters, 79 columns.
constexpr Row kStyle2[] = {
    {kBoth, 79, {rep(0xDC, 79)}},
    {kBoth, 79,
     {byte(0xDB), byte(0xDA), rep(0xC4, 75), byte(0xBF), byte(0xDB)}},
    {kBoth, 79,
     {byte(0xDB), byte(0xB3), rep(0x20, 8), field(&H::area_title), rep(0x20, 7),
      byte(0xB3), byte(0xDB)}},
    {kBoth, 79,
     {byte(0xDB), byte(0xB3), rep(0x20, 75), byte(0xB3), byte(0xDB)}},
    {kBoth, 79,
     {byte(0xDB), byte(0xB3), rep(0x20, 2), field(&H::text_line_1), text(" "),
      byte(0xB3), byte(0xDB)}},
    {kBoth, 79,
     {byte(0xDB), byte(0xB3), rep(0x20, 75), byte(0xB3), byte(0xDB)}},
    {kBoth, 79,
     {byte(0xDB), byte(0xB3), field(&H::totals_line), byte(0xB3), byte(0xDB)}},
    {kBoth, 79,
     {byte(0xDB), byte(0xC0), rep(0xC4, 75), byte(0xD9), byte(0xDB)}},
    {kBoth, 79, {rep(0xDB, 79)}},
    {kBoth, 79,
     {byte(0xDB), byte(0xDA), rep(0xC4, 75), byte(0xBF), byte(0xDB)}},
    {kBoth, 79,
     {byte(0xDB), byte(0xB3), rep(0x20, 2), text("Filename"), rep(0x20, 5),
      text("Size"), rep(0x20, 6), text("Date"), rep(0x20, 17),
      text("File Description"), rep(0x20, 13), byte(0xB3), byte(0xDB)}},
    {kBoth, 79,
     {byte(0xDB), byte(0xC0), rep(0xC4, 75), byte(0xD9), byte(0xDB)}},
    {kBoth, 79, {rep(0xDF, 79)}},
};
static_assert(first_malformed_row(kStyle2, 75) == 0,
              "a row of style 2 is malformed or not as wide as its cols");

// Two boxes, each with a drop shadow (a full-block column at its right, an
// upper-half row under it shifted two columns right).
constexpr Row kStyle3[] = {
    {kBoth, 77, {byte(0xD5), rep(0xCD, 75), byte(0xB8)}},
    {kBoth, 78,
     {byte(0xB3), rep(0x20, 8), field(&H::area_title), rep(0x20, 7), byte(0xB3),
      byte(0xDB)}},
    {kBoth, 78, {byte(0xB3), rep(0x20, 75), byte(0xB3), byte(0xDB)}},
    {kBoth, 78,
     {byte(0xB3), rep(0x20, 2), field(&H::text_line_1), text(" "), byte(0xB3),
      byte(0xDB)}},
    {kBoth, 78,
     {byte(0xB3), rep(0x20, 2), field(&H::text_line_2), text(" "), byte(0xB3),
      byte(0xDB)}},
    {kBoth, 78, {byte(0xD4), rep(0xCD, 75), byte(0xBE), byte(0xDB)}},
    {kBoth, 78, {rep(0x20, 2), rep(0xDF, 76)}},
    {kBoth, 77, {byte(0xD5), rep(0xCD, 75), byte(0xB8)}},
    {kBoth, 78, {byte(0xB3), field(&H::totals_line), byte(0xB3), byte(0xDB)}},
    {kBoth, 78, {byte(0xC6), rep(0xCD, 75), byte(0xB5), byte(0xDB)}},
    {kBoth, 78,
     {byte(0xB3), rep(0x20, 2), text("Filename"), rep(0x20, 5), text("Size"),
      rep(0x20, 6), text("Date"), rep(0x20, 17), text("File Description"),
      rep(0x20, 13), byte(0xB3), byte(0xDB)}},
    {kBoth, 78, {byte(0xD4), rep(0xCD, 75), byte(0xBE), byte(0xDB)}},
    {kBoth, 78, {rep(0x20, 2), rep(0xDF, 76)}},
};
static_assert(first_malformed_row(kStyle3, 75) == 0,
              "a row of style 3 is malformed or not as wide as its cols");

// One shadowed box: board line, area title and free text lines; the
// totals; the column titles.
constexpr Row kStyle4[] = {
    {kBoth, 77, {byte(0xD5), rep(0xCD, 75), byte(0xB8)}},
    {kBoth, 78,
     {byte(0xB3), rep(0x20, 25), field(&H::board_line), rep(0x20, 25),
      byte(0xB3), byte(0xDB)}},
    {kBoth, 78, {byte(0xB3), rep(0x20, 75), byte(0xB3), byte(0xDB)}},
    {kBoth, 78,
     {byte(0xB3), rep(0x20, 8), field(&H::area_title), rep(0x20, 7), byte(0xB3),
      byte(0xDB)}},
    {kBoth, 78, {byte(0xB3), rep(0x20, 75), byte(0xB3), byte(0xDB)}},
    {kBoth, 78,
     {byte(0xB3), rep(0x20, 2), field(&H::text_line_1), text(" "), byte(0xB3),
      byte(0xDB)}},
    {kBoth, 78,
     {byte(0xB3), rep(0x20, 2), field(&H::text_line_2), text(" "), byte(0xB3),
      byte(0xDB)}},
    {kBoth, 78, {byte(0xC6), rep(0xCD, 75), byte(0xB5), byte(0xDB)}},
    {kBoth, 78, {byte(0xB3), field(&H::totals_line), byte(0xB3), byte(0xDB)}},
    {kBoth, 78, {byte(0xC6), rep(0xCD, 75), byte(0xB5), byte(0xDB)}},
    {kBoth, 78,
     {byte(0xB3), rep(0x20, 2), text("Filename"), rep(0x20, 5), text("Size"),
      rep(0x20, 6), text("Date"), rep(0x20, 17), text("File Description"),
      rep(0x20, 13), byte(0xB3), byte(0xDB)}},
    {kBoth, 78, {byte(0xD4), rep(0xCD, 75), byte(0xBE), byte(0xDB)}},
    {kBoth, 78, {rep(0x20, 2), rep(0xDF, 76)}},
};
static_assert(first_malformed_row(kStyle4, 75) == 0,
              "a row of style 4 is malformed or not as wide as its cols");

// The shortest: one shadowed box with the area title, the totals and the
// column titles.
constexpr Row kStyle5[] = {
    {kBoth, 77, {byte(0xD5), rep(0xCD, 75), byte(0xB8)}},
    {kBoth, 78,
     {byte(0xB3), rep(0x20, 8), field(&H::area_title), rep(0x20, 7), byte(0xB3),
      byte(0xDB)}},
    {kBoth, 78, {byte(0xB3), rep(0x20, 75), byte(0xB3), byte(0xDB)}},
    {kBoth, 78, {byte(0xB3), field(&H::totals_line), byte(0xB3), byte(0xDB)}},
    {kBoth, 78, {byte(0xC6), rep(0xCD, 75), byte(0xB5), byte(0xDB)}},
    {kBoth, 78,
     {byte(0xB3), rep(0x20, 2), text("Filename"), rep(0x20, 5), text("Size"),
      rep(0x20, 6), text("Date"), rep(0x20, 17), text("File Description"),
      rep(0x20, 13), byte(0xB3), byte(0xDB)}},
    {kBoth, 78, {byte(0xD4), rep(0xCD, 75), byte(0xBE), byte(0xDB)}},
    {kBoth, 78, {rep(0x20, 2), rep(0xDF, 76)}},
};
static_assert(first_malformed_row(kStyle5, 75) == 0,
              "a row of style 5 is malformed or not as wide as its cols");

// The box of style 5 without its column titles, then a note on the tag
// letter and a column-title box, tied together by a line down column 1
// that ends in the 0x1F arrow above the first file line.
constexpr Row kStyle6[] = {
    {kBoth, 77, {byte(0xD5), rep(0xCD, 75), byte(0xB8)}},
    {kBoth, 78,
     {byte(0xB3), rep(0x20, 8), field(&H::area_title), rep(0x20, 7), byte(0xB3),
      byte(0xDB)}},
    {kBoth, 78, {byte(0xB3), rep(0x20, 75), byte(0xB3), byte(0xDB)}},
    {kBoth, 78, {byte(0xB3), field(&H::totals_line), byte(0xB3), byte(0xDB)}},
    {kBoth, 78, {byte(0xD4), rep(0xCD, 75), byte(0xBE), byte(0xDB)}},
    {kBoth, 78, {rep(0x20, 2), rep(0xDF, 76)}},
    {kBoth, 74, {rep(0x20, 6), byte(0xD5), rep(0xCD, 66), byte(0xB8)}},
    {kBoth, 75,
     {byte(0xD5), rep(0xCD, 5), byte(0xB5),
      text(" Use This Letter To Tag Files For Download..NO Comma Is Necessary "),
      byte(0xB3), byte(0xDB)}},
    {kBoth, 75,
     {byte(0xB3), rep(0x20, 5), byte(0xD4), rep(0xCD, 66), byte(0xBE),
      byte(0xDB)}},
    {kBoth, 75, {byte(0xB3), rep(0x20, 6), rep(0xDF, 68)}},
    {kBoth, 77, {byte(0xB3), byte(0xD5), rep(0xCD, 74), byte(0xB8)}},
    {kBoth, 78,
     {rep(0xB3, 2), text(" Filename"), rep(0x20, 5), text("Size"), rep(0x20, 6),
      text("Date"), rep(0x20, 17), text("File Description"), rep(0x20, 13),
      byte(0xB3), byte(0xDB)}},
    {kBoth, 78,
     {byte(0xB3), byte(0xD4), rep(0xCD, 74), byte(0xBE), byte(0xDB)}},
    {kBoth, 78, {byte(0x1F), rep(0x20, 2), rep(0xDF, 75)}},
};
static_assert(first_malformed_row(kStyle6, 75) == 0,
              "a row of style 6 is malformed or not as wide as its cols");

// Filled out with double lines on both sides, 79 columns; LISTCAPS adds
// three boxes for the flags.
constexpr Row kStyle7[] = {
    {kBoth, 79, {rep(0xCD, 79)}},
    {kBoth, 79,
     {rep(0xCD, 9), byte(0xDA), rep(0xC4, 60), byte(0xBF), rep(0xCD, 8)}},
    {kBoth, 79,
     {rep(0xCD, 9), byte(0xB3), field(&H::area_title), byte(0xB3), byte(0xC4),
      rep(0xCD, 7)}},
    {kBoth, 79,
     {rep(0xCD, 9), byte(0xB3), rep(0x20, 60), byte(0xB3), byte(0xC4),
      rep(0xCD, 7)}},
    {kBoth, 79,
     {rep(0xCD, 9), byte(0xB3), field(&H::totals_line), byte(0xB3), byte(0xC4),
      rep(0xCD, 7)}},
    {kBoth, 79,
     {rep(0xCD, 9), byte(0xC0), rep(0xC4, 60), byte(0xD9), byte(0xC4),
      rep(0xCD, 7)}},
    {kBoth, 79, {rep(0xCD, 12), rep(0xC4, 61), rep(0xCD, 6)}},
    {kListcapsOnly, 79,
     {rep(0xCD, 5), byte(0xDA), rep(0xC4, 23), byte(0xBF), rep(0xCD, 4),
      byte(0xDA), rep(0xC4, 16), byte(0xBF), rep(0xCD, 4), byte(0xDA),
      rep(0xC4, 17), byte(0xBF), rep(0xCD, 4)}},
    {kListcapsOnly, 79,
     {rep(0xCD, 5), byte(0xB3), text("FREE DOWNLOAD AREA: "),
      fmt("%3s", &H::free_flag), byte(0xB3), byte(0xC4), rep(0xCD, 3),
      byte(0xB3), text("CD-ROM AREA: "), fmt("%3s", &H::cdrom_flag), byte(0xB3),
      byte(0xC4), rep(0xCD, 3), byte(0xB3), text("PREVIEW AREA: "),
      fmt("%3s", &H::preview_flag), byte(0xB3), byte(0xC4), rep(0xCD, 3)}},
    {kListcapsOnly, 79,
     {rep(0xCD, 5), byte(0xC0), rep(0xC4, 23), byte(0xD9), byte(0xC4),
      rep(0xCD, 3), byte(0xC0), rep(0xC4, 16), byte(0xD9), byte(0xC4),
      rep(0xCD, 3), byte(0xC0), rep(0xC4, 17), byte(0xD9), byte(0xC4),
      rep(0xCD, 3)}},
    {kListcapsOnly, 79,
     {rep(0xCD, 6), rep(0xC4, 27), rep(0xCD, 5), rep(0xC4, 16), rep(0xCD, 5),
      rep(0xC4, 17), rep(0xCD, 3)}},
    {kBoth, 79,
     {byte(0xCD), byte(0xDA), rep(0xC4, 10), byte(0xBF), byte(0xCD), byte(0xDA),
      rep(0xC4, 8), byte(0xBF), byte(0xCD), byte(0xDA), rep(0xC4, 6),
      byte(0xBF), byte(0xCD), byte(0xDA), rep(0xC4, 13), byte(0xBF),
      rep(0xCD, 2), byte(0xDA), rep(0xC4, 25), byte(0xBF), byte(0xC4)}},
    {kBoth, 79,
     {byte(0xCD), byte(0xB3), text(" Filename "), byte(0xB3), byte(0xC4),
      byte(0xB3), rep(0x20, 2), text("Size"), rep(0x20, 2), byte(0xB3),
      byte(0xC4), byte(0xB3), text(" Date "), byte(0xB3), byte(0xC4),
      byte(0xB3), text(" Description "), byte(0xB3), byte(0xC4), byte(0xCD),
      byte(0xB3), field(&H::board_line), byte(0xB3), byte(0xC4)}},
    {kBoth, 79,
     {byte(0xCD), byte(0xC0), rep(0xC4, 10), byte(0xD9), byte(0xC4), byte(0xC0),
      rep(0xC4, 8), byte(0xD9), byte(0xC4), byte(0xC0), rep(0xC4, 6),
      byte(0xD9), byte(0xC4), byte(0xC0), rep(0xC4, 13), byte(0xD9), byte(0xC4),
      byte(0xCD), byte(0xC0), rep(0xC4, 25), byte(0xD9), byte(0xC4)}},
};
static_assert(first_malformed_row(kStyle7, 60) == 0,
              "a row of style 7 is malformed or not as wide as its cols");

// One box from column 3 to 78, whose lower edge bends into three flag tabs
// in LISTCAPS and runs on as one empty row in DISCCAPS; then the tag note
// and the column titles with the date, ending in the 0x1F arrow. Every row
// is 78 columns.
constexpr Row kStyle8[] = {
    {kBoth, 78, {rep(0x20, 2), byte(0xD5), rep(0xCD, 74), byte(0xB8)}},
    {kBoth, 78,
     {rep(0x20, 2), byte(0xB3), rep(0x20, 25), field(&H::board_line),
      rep(0x20, 24), byte(0xB3)}},
    {kBoth, 78,
     {rep(0x20, 2), byte(0xB3), rep(0x20, 7), field(&H::area_title),
      rep(0x20, 7), byte(0xB3)}},
    {kBoth, 78, {rep(0x20, 2), byte(0xB3), rep(0x20, 74), byte(0xB3)}},
    {kBoth, 78,
     {rep(0x20, 2), byte(0xB3), text(" "), field(&H::text_line_1), text(" "),
      byte(0xB3)}},
    {kBoth, 78,
     {rep(0x20, 2), byte(0xB3), text(" "), field(&H::text_line_2), text(" "),
      byte(0xB3)}},
    {kBoth, 78, {rep(0x20, 2), byte(0xB3), rep(0x20, 74), byte(0xB3)}},
    {kBoth, 78, {rep(0x20, 2), byte(0xB3), field(&H::totals_line), byte(0xB3)}},
    {kListcapsOnly, 78,
     {rep(0x20, 2), byte(0xD4), rep(0xCD, 18), byte(0xB8), rep(0x20, 4),
      byte(0xD5), rep(0xCD, 19), byte(0xB8), rep(0x20, 4), byte(0xD5),
      rep(0xCD, 25), byte(0xBE)}},
    {kListcapsOnly, 78,
     {rep(0x20, 4), text("CD-ROM AREA: "), fmt("%3s", &H::cdrom_flag),
      text(" "), byte(0xB3), rep(0x20, 4), byte(0xB3), text(" PREVIEW ONLY: "),
      fmt("%3s", &H::preview_flag), text(" "), byte(0xB3), rep(0x20, 4),
      byte(0xB3), text(" FREE DOWNLOAD AREA: "), fmt("%3s", &H::free_flag),
      rep(0x20, 2)}},
    {kListcapsOnly, 78,
     {rep(0x20, 2), byte(0xD5), rep(0xCD, 18), byte(0xBE), rep(0x20, 4),
      byte(0xD4), rep(0xCD, 19), byte(0xBE), rep(0x20, 4), byte(0xD4),
      rep(0xCD, 25), byte(0xB8)}},
    {kDisccapsOnly, 78, {rep(0x20, 2), byte(0xB3), rep(0x20, 74), byte(0xB3)}},
    {kBoth, 78,
     {byte(0xD5), byte(0xCD), byte(0xB5), rep(0x20, 2),
      text("Use This Letter To Tag Files For Download."), rep(0x20, 2),
      text("No Spaces or Commas Needed. "), byte(0xB3)}},
    {kBoth, 78,
     {byte(0xB3), text(" "), byte(0xB3), rep(0x20, 10), byte(0xD5), byte(0xB8),
      rep(0x20, 8), byte(0xD5), byte(0xCD), byte(0xB8), rep(0x20, 6),
      byte(0xD5), byte(0xCD), byte(0xB8), rep(0x20, 13), byte(0xD5),
      rep(0xCD, 2), byte(0xB8), rep(0x20, 25), byte(0xB3)}},
    {kBoth, 78,
     {byte(0xB3), text(" "), byte(0xB3), text(" Filename "), rep(0xB3, 2),
      rep(0x20, 2), text("Size"), rep(0x20, 2), byte(0xB3), text(" "),
      byte(0xB3), text(" Date "), byte(0xB3), text(" "), byte(0xB3),
      text(" Description "), byte(0xB3), rep(0x20, 2), byte(0xB3),
      text(" Last Updated:"), rep(0x20, 2), fmt("%02d", &H::update_month),
      text("-"), fmt("%02d", &H::update_day), text("-"),
      fmt("%02d", &H::update_short_year), text(" "), byte(0xB3)}},
    {kBoth, 78,
     {byte(0x1F), text(" "), byte(0xD4), rep(0xCD, 10), byte(0xBE), byte(0xD4),
      rep(0xCD, 8), byte(0xBE), text(" "), byte(0xD4), rep(0xCD, 6), byte(0xBE),
      text(" "), byte(0xD4), rep(0xCD, 13), byte(0xBE), rep(0x20, 2),
      byte(0xD4), rep(0xCD, 25), byte(0xBE)}},
};
static_assert(first_malformed_row(kStyle8, 74) == 0,
              "a row of style 8 is malformed or not as wide as its cols");

// A shadowed title box, three shadowed flag boxes (LISTCAPS) and a
// shadowed box with the column titles and the date.
constexpr Row kStyle9[] = {
    {kBoth, 70, {rep(0x20, 8), byte(0xD5), rep(0xCD, 60), byte(0xB8)}},
    {kBoth, 71,
     {rep(0x20, 8), byte(0xB3), field(&H::area_title), byte(0xB3), byte(0xDB)}},
    {kBoth, 71,
     {rep(0x20, 8), byte(0xB3), field(&H::totals_line), byte(0xB3),
      byte(0xDB)}},
    {kBoth, 71,
     {rep(0x20, 8), byte(0xD4), rep(0xCD, 60), byte(0xBE), byte(0xDB)}},
    {kBoth, 71, {rep(0x20, 10), rep(0xDF, 61)}},
    {kListcapsOnly, 77,
     {text(" "), byte(0xD5), rep(0xCD, 18), byte(0xB8), rep(0x20, 4),
      byte(0xD5), rep(0xCD, 19), byte(0xB8), rep(0x20, 4), byte(0xD5),
      rep(0xCD, 25), byte(0xB8)}},
    {kListcapsOnly, 78,
     {text(" "), byte(0xB3), text(" CD-ROM AREA: "), fmt("%3s", &H::cdrom_flag),
      text(" "), byte(0xB3), byte(0xDB), rep(0x20, 3), byte(0xB3),
      text(" PREVIEW ONLY: "), fmt("%3s", &H::preview_flag), text(" "),
      byte(0xB3), byte(0xDB), rep(0x20, 3), byte(0xB3),
      text(" FREE DOWNLOAD AREA: "), fmt("%3s", &H::free_flag), text(" "),
      byte(0xB3), byte(0xDB)}},
    {kListcapsOnly, 78,
     {text(" "), byte(0xD4), rep(0xCD, 18), byte(0xBE), byte(0xDB),
      rep(0x20, 3), byte(0xD4), rep(0xCD, 19), byte(0xBE), byte(0xDB),
      rep(0x20, 3), byte(0xD4), rep(0xCD, 25), byte(0xBE), byte(0xDB)}},
    {kListcapsOnly, 78,
     {rep(0x20, 3), rep(0xDF, 19), rep(0x20, 5), rep(0xDF, 20), rep(0x20, 5),
      rep(0xDF, 26)}},
    {kBoth, 77, {byte(0xD5), rep(0xCD, 75), byte(0xB8)}},
    {kBoth, 78,
     {byte(0xB3), text(" Filename"), rep(0x2E, 6), text("Size"), rep(0x2E, 6),
      text("Date"), rep(0x2E, 5), text("Description"), rep(0x2E, 6),
      text("Last Updated:"), rep(0x20, 2), fmt("%02d", &H::update_month),
      text("-"), fmt("%02d", &H::update_day), text("-"),
      fmt("%02d", &H::update_short_year), text(" "), byte(0xB3), byte(0xDB)}},
    {kBoth, 78, {byte(0xD4), rep(0xCD, 75), byte(0xBE), byte(0xDB)}},
    {kBoth, 78, {rep(0x20, 2), rep(0xDF, 76)}},
};
static_assert(first_malformed_row(kStyle9, 60) == 0,
              "a row of style 9 is malformed or not as wide as its cols");

struct Style {
  const Row* rows;
  std::size_t row_count;
};

constexpr Style kStyles[] = {
    {kStyle1, std::size(kStyle1)}, {kStyle2, std::size(kStyle2)},
    {kStyle3, std::size(kStyle3)}, {kStyle4, std::size(kStyle4)},
    {kStyle5, std::size(kStyle5)}, {kStyle6, std::size(kStyle6)},
    {kStyle7, std::size(kStyle7)}, {kStyle8, std::size(kStyle8)},
    {kStyle9, std::size(kStyle9)},
};
static_assert(std::size(kStyles) == kLastHeaderStyle - kFirstHeaderStyle + 1,
              "one table per header number");

constexpr bool is_written(WrittenBy written_by, bool show_area_flags) {
  switch (written_by) {
    case kBoth:
      return true;
    case kListcapsOnly:
      return show_area_flags;
    case kDisccapsOnly:
      return !show_area_flags;
  }
  return false;
}

// The conversion always comes from the tables above, where it is checked to
// be one of the five the layouts use; outside text only ever goes in as the
// value. A value wider than the conversion is written whole.
template <typename Value>
void append_formatted(std::string& out, const char* conversion, Value value) {
  int length = std::snprintf(nullptr, 0, conversion, value);
  if (length <= 0) return;
  std::size_t start = out.size();
  std::size_t room = static_cast<std::size_t>(length) + 1;
  out.resize(start + room);
  std::snprintf(&out[start], room, conversion, value);
  out.resize(start + room - 1);
}

void append_row(std::string& out, const Row& row, const HeaderFields& fields) {
  for (const Element& element : row.elements) {
    switch (element.kind) {
      case ElementKind::kBytes:
        out.append(static_cast<std::size_t>(element.count),
                   static_cast<char>(element.byte));
        break;
      case ElementKind::kText:
        out += element.text;
        break;
      case ElementKind::kField:
        out += fields.*element.text_member;
        break;
      case ElementKind::kNumber:
        append_formatted(out, element.text, fields.*element.number_member);
        break;
      case ElementKind::kFormattedText:
        append_formatted(out, element.text,
                         (fields.*element.text_member).c_str());
        break;
    }
  }
  out += '\n';
}

// Where a listing is read for the rows of old headers. Every element but a
// text field has one width, and no row holds more than one text field, so
// the field's width is what the line leaves it: a row is matched in one
// pass, whatever bytes the line holds.
constexpr int fixed_width(const Element& element) {
  switch (element.kind) {
    case ElementKind::kBytes:
      return element.count;
    case ElementKind::kText:
      return literal_width(element.text);
    case ElementKind::kField:
      return 0;
    case ElementKind::kNumber:
      return number_conversion_width(element.text);
    case ElementKind::kFormattedText:
      return text_conversion_width(element.text);
  }
  return 0;
}

constexpr bool at_most_one_field(const Style& style) {
  for (std::size_t i = 0; i < style.row_count; ++i) {
    int fields = 0;
    for (const Element& element : style.rows[i].elements) {
      fields += element.kind == ElementKind::kField;
    }
    if (fields > 1) return false;
  }
  return true;
}

// A number takes as many digits as it needs (a short year of 2100 has
// three), so a row's numbers are read digit by digit; a row that holds one
// has no text field, whose width is then what the line leaves it.
constexpr bool no_number_beside_a_field(const Style& style) {
  for (std::size_t i = 0; i < style.row_count; ++i) {
    bool field = false;
    bool number = false;
    for (const Element& element : style.rows[i].elements) {
      field = field || element.kind == ElementKind::kField;
      number = number || element.kind == ElementKind::kNumber;
    }
    if (field && number) return false;
  }
  return true;
}

constexpr bool every_style_has_at_most_one_field_a_row() {
  for (const Style& style : kStyles) {
    if (!at_most_one_field(style)) return false;
  }
  return true;
}
static_assert(every_style_has_at_most_one_field_a_row(),
              "a row's text field is found by its width alone");

constexpr bool no_style_has_a_number_beside_a_field() {
  for (const Style& style : kStyles) {
    if (!no_number_beside_a_field(style)) return false;
  }
  return true;
}
static_assert(no_style_has_a_number_beside_a_field(),
              "a row with numbers has no text field");

constexpr std::size_t rows_written(const Style& style, bool show_area_flags) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < style.row_count; ++i) {
    count += is_written(style.rows[i].written_by, show_area_flags);
  }
  return count;
}

constexpr bool no_form_has_more_rows_than_the_most() {
  for (const Style& style : kStyles) {
    if (rows_written(style, true) > kMostHeaderRows ||
        rows_written(style, false) > kMostHeaderRows) {
      return false;
    }
  }
  return true;
}
static_assert(no_form_has_more_rows_than_the_most(),
              "kMostHeaderRows bounds the rows a form has");

int form_style(int form) { return kFirstHeaderStyle + form / 2; }
bool form_shows_area_flags(int form) { return form % 2 == 0; }

constexpr std::size_t kRowLeadSize = 16;

// What a line must be to be a row, worked out once: every row but a text
// field's has one length, and most lines of a listing are told apart from
// every row by their length or their first byte.
struct RowShape {
  const Row* row = nullptr;
  std::size_t fixed = 0;  // the bytes of every element but a text field
  long field_least = -1;  // a text field's width at the least; -1: none
  bool numbers = false;   // it holds numbers, which may be wider
  unsigned char first = 0;
  // The row's first bytes, up to its first field: compared at once, they
  // turn nearly every other line away.
  char lead[kRowLeadSize] = {};
  std::size_t lead_size = 0;
};

RowShape shape_of(const Row& row, int style_totals_width) {
  RowShape shape;
  shape.row = &row;
  for (const Element& element : row.elements) {
    shape.fixed += static_cast<std::size_t>(fixed_width(element));
    if (element.kind == ElementKind::kField) {
      shape.field_least =
          nominal_field_width(element.text_member, style_totals_width);
    }
    shape.numbers = shape.numbers || element.kind == ElementKind::kNumber;
  }
  const Element& lead = *row.elements.begin();
  shape.first = lead.kind == ElementKind::kBytes
                    ? lead.byte
                    : static_cast<unsigned char>(lead.text[0]);
  for (const Element& element : row.elements) {
    if (element.kind != ElementKind::kBytes &&
        element.kind != ElementKind::kText) {
      break;
    }
    const std::string bytes =
        element.kind == ElementKind::kBytes
            ? std::string(static_cast<std::size_t>(element.count),
                          static_cast<char>(element.byte))
            : std::string(element.text);
    for (char c : bytes) {
      if (shape.lead_size == kRowLeadSize) break;
      shape.lead[shape.lead_size++] = c;
    }
  }
  return shape;
}

// The written rows of one form, in order.
struct FormRows {
  RowShape rows[kMostHeaderRows] = {};
  std::size_t count = 0;
};

const FormRows& rows_of_form(int form) {
  static const std::array<FormRows, kHeaderForms> forms = [] {
    std::array<FormRows, kHeaderForms> all{};
    for (int f = 0; f < kHeaderForms; ++f) {
      const Style& style = kStyles[form_style(f) - kFirstHeaderStyle];
      for (std::size_t i = 0; i < style.row_count; ++i) {
        if (is_written(style.rows[i].written_by, form_shows_area_flags(f))) {
          all[f].rows[all[f].count++] =
              shape_of(style.rows[i], totals_width(form_style(f)));
        }
      }
    }
    return all;
  }();
  return forms[form];
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The bytes of one element of a row, `width` of them.
bool element_matches(const Element& element, std::string_view bytes) {
  switch (element.kind) {
    case ElementKind::kBytes:
      for (char c : bytes) {
        if (static_cast<unsigned char>(c) != element.byte) return false;
      }
      return true;
    case ElementKind::kText:
      return bytes == element.text;
    case ElementKind::kNumber:
      for (char c : bytes) {
        if (!is_digit(c)) return false;
      }
      return true;
    case ElementKind::kField:
    case ElementKind::kFormattedText:
      return bytes.find('\n') == std::string_view::npos;
  }
  return false;
}

bool row_matches(const RowShape& shape, std::string_view text) {
  if (text.empty() || text.size() > kLongestHeaderRow ||
      static_cast<unsigned char>(text.front()) != shape.first ||
      text.size() < shape.fixed ||
      text.compare(0, shape.lead_size,
                   std::string_view(shape.lead, shape.lead_size)) != 0) {
    return false;
  }
  const long field_width = static_cast<long>(text.size() - shape.fixed);
  if (shape.field_least >= 0 ? field_width < shape.field_least
                             : field_width != 0 && !shape.numbers) {
    return false;
  }
  std::size_t at = 0;
  for (const Element& element : shape.row->elements) {
    std::size_t width = static_cast<std::size_t>(fixed_width(element));
    if (element.kind == ElementKind::kField) {
      width = static_cast<std::size_t>(field_width);
    } else if (element.kind == ElementKind::kNumber) {
      std::size_t digits = 0;
      while (at + digits < text.size() && is_digit(text[at + digits])) {
        ++digits;
      }
      if (digits < width) return false;
      width = digits;
    }
    if (at + width > text.size() ||
        !element_matches(element, text.substr(at, width))) {
      return false;
    }
    at += width;
  }
  return at == text.size();
}

void note_text_member(StyleContents& contents, std::string H::*member) {
  if (member == &H::area_title) contents.area_title = true;
  if (member == &H::board_line) contents.board_name = true;
  if (member == &H::text_line_1) contents.free_text_1 = true;
  if (member == &H::text_line_2) contents.free_text_2 = true;
  if (member == &H::totals_line) contents.totals = true;
  if (member == &H::update_ampm) contents.time = true;
  if (member == &H::cdrom_flag || member == &H::free_flag ||
      member == &H::preview_flag) {
    contents.area_flags = true;
  }
}

void note_number_member(StyleContents& contents, int H::*member) {
  if (member == &H::update_month || member == &H::update_day ||
      member == &H::update_year || member == &H::update_short_year) {
    contents.date = true;
  }
  if (member == &H::update_hour || member == &H::update_minute) {
    contents.time = true;
  }
}

}  // namespace

std::size_t header_form_rows(int form) {
  if (form < 0 || form >= kHeaderForms) return 0;
  return rows_of_form(form).count;
}

// The first rows of the nine styles by their first byte: nearly every line
// is asked this, and no more than two styles begin with any one byte. Both
// forms of a style begin with the same row.
struct FirstRows {
  const RowShape* rows[kLastHeaderStyle - kFirstHeaderStyle + 1] = {};
  int count = 0;
};

const std::array<FirstRows, 256>& first_rows_by_byte() {
  static const std::array<FirstRows, 256> table = [] {
    std::array<FirstRows, 256> by_byte{};
    for (int form = 0; form < kHeaderForms; form += 2) {
      const RowShape& first = rows_of_form(form).rows[0];
      FirstRows& rows = by_byte[first.first];
      rows.rows[rows.count++] = &first;
    }
    return by_byte;
  }();
  return table;
}

bool is_first_header_row(std::string_view text) {
  if (text.empty()) return false;
  const FirstRows& rows =
      first_rows_by_byte()[static_cast<unsigned char>(text.front())];
  for (int i = 0; i < rows.count; ++i) {
    if (row_matches(*rows.rows[i], text)) return true;
  }
  return false;
}

bool is_header_form_row(int form, std::size_t row, std::string_view text) {
  if (row >= header_form_rows(form)) return false;
  return row_matches(rows_of_form(form).rows[row], text);
}

StyleContents style_contents(int header_number, bool show_area_flags) {
  StyleContents contents;
  if (header_number < kFirstHeaderStyle || header_number > kLastHeaderStyle) {
    return contents;
  }
  const Style& style = kStyles[header_number - kFirstHeaderStyle];
  for (std::size_t i = 0; i < style.row_count; ++i) {
    if (!is_written(style.rows[i].written_by, show_area_flags)) continue;
    for (const Element& element : style.rows[i].elements) {
      if (element.kind == ElementKind::kField ||
          element.kind == ElementKind::kFormattedText) {
        note_text_member(contents, element.text_member);
      }
      if (element.kind == ElementKind::kNumber) {
        note_number_member(contents, element.number_member);
      }
    }
  }
  return contents;
}

std::string render_header(int header_number, const HeaderFields& fields,
                          bool show_area_flags) {
  std::string out;
  if (header_number < kFirstHeaderStyle || header_number > kLastHeaderStyle) {
    return out;
  }
  const Style& style = kStyles[header_number - kFirstHeaderStyle];
  for (std::size_t i = 0; i < style.row_count; ++i) {
    if (is_written(style.rows[i].written_by, show_area_flags)) {
      append_row(out, style.rows[i], fields);
    }
  }
  return out;
}

void write_header(DosTextWriter& out, int header_number,
                  const HeaderFields& fields, bool show_area_flags) {
  out.write(render_header(header_number, fields, show_area_flags));
}

}  // namespace caps
