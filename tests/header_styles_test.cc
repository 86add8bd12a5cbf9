/*
 * Checks the header renderer against a hand-built table that holds each row of the nine styles as
 * bytes, with the caller's field values filled in. The table covers two programs at once: a row is
 * marked for LISTCAPS, for DISCCAPS or for both, and the show_area_flags argument picks which set
 * is expected. Helpers filter the table down to the written rows and split the rendered text into
 * rows, so the tests can compare them one to one. The later tests build on the same table to check
 * overlong fields, CR LF output, the recognition of old header rows and the list of fields a style
 * claims to show.
 */
#include "core/header_styles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/header_fields.h"
#include "core/listing_lines.h"
#include "platform/dos_text.h"
#include "tests/support/memory_files.h"

namespace caps {
namespace {

using H = HeaderFields;

// Says which program writes a table row. The renderer knows the two programs only by its
// show_area_flags argument: true stands for LISTCAPS and false for DISCCAPS.
enum Program { kBoth, kListcaps, kDisccaps };

// One row of the table, without its line end. The width is stated apart from the bytes so that a
// miscounted run of fill bytes is caught by ExpectedRowsHaveTheirLayoutWidths and is not blamed on
// the renderer.
struct ExpectedRow {
  Program written_by;
  std::size_t cols;  // the width with every field at its nominal width
  std::string bytes;
};

// Takes an int so that codes above 0x7F can be written as plain hex numbers; the cast narrows them
// to the same byte whether char is signed or not.
std::string b(int byte) { return std::string(1, static_cast<char>(byte)); }
// The count must not be negative, because the cast to size_t would turn it into a huge length.
std::string rep(int byte, int count) {
  return std::string(static_cast<std::size_t>(count), static_cast<char>(byte));
}
// Pads with zeros on the left up to a least width and never cuts: 7 at width 2 gives "07", while
// 12345 at width 4 stays "12345". That lets the table also predict rows whose values are too wide.
std::string digits(int value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}
// Right-aligns by putting blanks in front: "NO" at width 3 gives " NO". Text that already fills
// the width comes back unchanged, so an overlong value widens its row.
std::string right(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}
// The left-aligned twin of right, used for the flags of style 1: "NO" at width 3 gives "NO ". It
// does not cut long text either.
std::string left(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text;
  return text + std::string(width - text.size(), ' ');
}

// Every row of every style as the layouts draw it, the fields filled in from
// `f`; the rows of both programs, in table order.
std::vector<ExpectedRow> expected_rows(int style, const HeaderFields& f) {
  // A row's place in these lists is its table row number, counted from 1 and including the rows
  // that only one program writes. Other tests refer to rows by that number, so adding or moving a
  // row also means changing first_bytes and the board_row values below.
  switch (style) {
    // The flag row and the rule under it, rows 13 and 14, belong to LISTCAPS, which makes 16 rows
    // there and 14 in DISCCAPS. The fields fit the 79 columns exactly: the title row is 1 + 9 + 60
    // + 8 + 1, and the board row is 1 + 26 + 25 + 26 + 1.
    case 1:
      return {
        {kBoth, 79, b(0xC9) + rep(0xCD, 77) + b(0xBB)},
        {kBoth, 79,
         b(0xBA) + rep(0x20, 9) + f.area_title + rep(0x20, 8) + b(0xBA)},
        {kBoth, 79, b(0xCC) + rep(0xCD, 77) + b(0xB9)},
        {kBoth, 79,
         b(0xBA) + rep(0x20, 26) + f.board_line + rep(0x20, 26) + b(0xBA)},
        {kBoth, 79, b(0xBA) + rep(0x20, 77) + b(0xBA)},
        {kBoth, 79,
         b(0xBA) + rep(0x20, 3) + f.text_line_1 + rep(0x20, 2) + b(0xBA)},
        {kBoth, 79,
         b(0xBA) + rep(0x20, 3) + f.text_line_2 + rep(0x20, 2) + b(0xBA)},
        {kBoth, 79, b(0xBA) + rep(0x20, 77) + b(0xBA)},
        {kBoth, 79, b(0xBA) + f.totals_line + b(0xBA)},
        {kBoth, 79, b(0xBA) + rep(0x20, 77) + b(0xBA)},
        {kBoth, 79,
         b(0xBA) + rep(0x20, 20) + "Last Updated on " +
         digits(f.update_month, 2) + "/" + digits(f.update_day, 2) + "/" +
         digits(f.update_year, 4) + " at " + digits(f.update_hour, 2) + ":" +
         digits(f.update_minute, 2) + right(f.update_ampm, 2) + rep(0x20, 20) +
         b(0xBA)},
        {kBoth, 79, b(0xCC) + rep(0xCD, 77) + b(0xB9)},
        {kListcaps, 79,
         b(0xBA) + " CD-ROM Area: " + left(f.cdrom_flag, 3) + rep(0x20, 10) +
         "Free Download Area: " + left(f.free_flag, 3) + rep(0x20, 9) +
         "Preview Area: " + left(f.preview_flag, 3) + " " + b(0xBA)},
        {kListcaps, 79, b(0xCC) + rep(0xCD, 77) + b(0xB9)},
        {kBoth, 79,
         b(0xBA) + " Filename" + rep(0x20, 5) + "Size" + rep(0x20, 6) + "Date" +
         rep(0x20, 17) + "File Description" + rep(0x20, 16) + b(0xBA)},
        {kBoth, 79, b(0xC8) + rep(0xCD, 77) + b(0xBC)},
      };
    // Both programs write the same 13 rows. This layout takes the area title, the first text line
    // and the totals, but neither board_line nor text_line_2, so a change to those two must leave
    // it as it is.
    case 2:
      return {
        {kBoth, 79, rep(0xDC, 79)},
        {kBoth, 79, b(0xDB) + b(0xDA) + rep(0xC4, 75) + b(0xBF) + b(0xDB)},
        {kBoth, 79,
         b(0xDB) + b(0xB3) + rep(0x20, 8) + f.area_title + rep(0x20, 7) +
         b(0xB3) + b(0xDB)},
        {kBoth, 79, b(0xDB) + b(0xB3) + rep(0x20, 75) + b(0xB3) + b(0xDB)},
        {kBoth, 79,
         b(0xDB) + b(0xB3) + rep(0x20, 2) + f.text_line_1 + " " + b(0xB3) +
         b(0xDB)},
        {kBoth, 79, b(0xDB) + b(0xB3) + rep(0x20, 75) + b(0xB3) + b(0xDB)},
        {kBoth, 79, b(0xDB) + b(0xB3) + f.totals_line + b(0xB3) + b(0xDB)},
        {kBoth, 79, b(0xDB) + b(0xC0) + rep(0xC4, 75) + b(0xD9) + b(0xDB)},
        {kBoth, 79, rep(0xDB, 79)},
        {kBoth, 79, b(0xDB) + b(0xDA) + rep(0xC4, 75) + b(0xBF) + b(0xDB)},
        {kBoth, 79,
         b(0xDB) + b(0xB3) + rep(0x20, 2) + "Filename" + rep(0x20, 5) + "Size" +
         rep(0x20, 6) + "Date" + rep(0x20, 17) + "File Description" +
         rep(0x20, 13) + b(0xB3) + b(0xDB)},
        {kBoth, 79, b(0xDB) + b(0xC0) + rep(0xC4, 75) + b(0xD9) + b(0xDB)},
        {kBoth, 79, rep(0xDF, 79)},
      };
    // The two top rules are 77 columns wide and the other rows 78, because those rows carry one
    // column more on the right or start two columns further in. A text row adds up as 1 + 2 + 72 +
    // 1 + 1 + 1 = 78.
    case 3:
      return {
        {kBoth, 77, b(0xD5) + rep(0xCD, 75) + b(0xB8)},
        {kBoth, 78,
         b(0xB3) + rep(0x20, 8) + f.area_title + rep(0x20, 7) + b(0xB3) +
         b(0xDB)},
        {kBoth, 78, b(0xB3) + rep(0x20, 75) + b(0xB3) + b(0xDB)},
        {kBoth, 78,
         b(0xB3) + rep(0x20, 2) + f.text_line_1 + " " + b(0xB3) + b(0xDB)},
        {kBoth, 78,
         b(0xB3) + rep(0x20, 2) + f.text_line_2 + " " + b(0xB3) + b(0xDB)},
        {kBoth, 78, b(0xD4) + rep(0xCD, 75) + b(0xBE) + b(0xDB)},
        {kBoth, 78, rep(0x20, 2) + rep(0xDF, 76)},
        {kBoth, 77, b(0xD5) + rep(0xCD, 75) + b(0xB8)},
        {kBoth, 78, b(0xB3) + f.totals_line + b(0xB3) + b(0xDB)},
        {kBoth, 78, b(0xC6) + rep(0xCD, 75) + b(0xB5) + b(0xDB)},
        {kBoth, 78,
         b(0xB3) + rep(0x20, 2) + "Filename" + rep(0x20, 5) + "Size" +
         rep(0x20, 6) + "Date" + rep(0x20, 17) + "File Description" +
         rep(0x20, 13) + b(0xB3) + b(0xDB)},
        {kBoth, 78, b(0xD4) + rep(0xCD, 75) + b(0xBE) + b(0xDB)},
        {kBoth, 78, rep(0x20, 2) + rep(0xDF, 76)},
      };
    // Built like style 3 but with the board line in row 2, where 1 + 25 + 25 + 25 + 1 + 1 gives 78
    // columns, and with everything in one frame divided by rules.
    case 4:
      return {
        {kBoth, 77, b(0xD5) + rep(0xCD, 75) + b(0xB8)},
        {kBoth, 78,
         b(0xB3) + rep(0x20, 25) + f.board_line + rep(0x20, 25) + b(0xB3) +
         b(0xDB)},
        {kBoth, 78, b(0xB3) + rep(0x20, 75) + b(0xB3) + b(0xDB)},
        {kBoth, 78,
         b(0xB3) + rep(0x20, 8) + f.area_title + rep(0x20, 7) + b(0xB3) +
         b(0xDB)},
        {kBoth, 78, b(0xB3) + rep(0x20, 75) + b(0xB3) + b(0xDB)},
        {kBoth, 78,
         b(0xB3) + rep(0x20, 2) + f.text_line_1 + " " + b(0xB3) + b(0xDB)},
        {kBoth, 78,
         b(0xB3) + rep(0x20, 2) + f.text_line_2 + " " + b(0xB3) + b(0xDB)},
        {kBoth, 78, b(0xC6) + rep(0xCD, 75) + b(0xB5) + b(0xDB)},
        {kBoth, 78, b(0xB3) + f.totals_line + b(0xB3) + b(0xDB)},
        {kBoth, 78, b(0xC6) + rep(0xCD, 75) + b(0xB5) + b(0xDB)},
        {kBoth, 78,
         b(0xB3) + rep(0x20, 2) + "Filename" + rep(0x20, 5) + "Size" +
         rep(0x20, 6) + "Date" + rep(0x20, 17) + "File Description" +
         rep(0x20, 13) + b(0xB3) + b(0xDB)},
        {kBoth, 78, b(0xD4) + rep(0xCD, 75) + b(0xBE) + b(0xDB)},
        {kBoth, 78, rep(0x20, 2) + rep(0xDF, 76)},
      };
    // The shortest layout, with eight rows; the area title and the totals are the only fields it
    // prints.
    case 5:
      return {
        {kBoth, 77, b(0xD5) + rep(0xCD, 75) + b(0xB8)},
        {kBoth, 78,
         b(0xB3) + rep(0x20, 8) + f.area_title + rep(0x20, 7) + b(0xB3) +
         b(0xDB)},
        {kBoth, 78, b(0xB3) + rep(0x20, 75) + b(0xB3) + b(0xDB)},
        {kBoth, 78, b(0xB3) + f.totals_line + b(0xB3) + b(0xDB)},
        {kBoth, 78, b(0xC6) + rep(0xCD, 75) + b(0xB5) + b(0xDB)},
        {kBoth, 78,
         b(0xB3) + rep(0x20, 2) + "Filename" + rep(0x20, 5) + "Size" +
         rep(0x20, 6) + "Date" + rep(0x20, 17) + "File Description" +
         rep(0x20, 13) + b(0xB3) + b(0xDB)},
        {kBoth, 78, b(0xD4) + rep(0xCD, 75) + b(0xBE) + b(0xDB)},
        {kBoth, 78, rep(0x20, 2) + rep(0xDF, 76)},
      };
    // The rows here have four widths, 74, 75, 77 and 78, so no single width can be assumed for a
    // style. The sentence about tagging is 66 columns long with its outer blanks, to match the
    // runs of 66 in the rows above and below it. The last row starts with 0x1F, a first byte that
    // the test of first bytes has to allow by itself.
    case 6:
      return {
        {kBoth, 77, b(0xD5) + rep(0xCD, 75) + b(0xB8)},
        {kBoth, 78,
         b(0xB3) + rep(0x20, 8) + f.area_title + rep(0x20, 7) + b(0xB3) +
         b(0xDB)},
        {kBoth, 78, b(0xB3) + rep(0x20, 75) + b(0xB3) + b(0xDB)},
        {kBoth, 78, b(0xB3) + f.totals_line + b(0xB3) + b(0xDB)},
        {kBoth, 78, b(0xD4) + rep(0xCD, 75) + b(0xBE) + b(0xDB)},
        {kBoth, 78, rep(0x20, 2) + rep(0xDF, 76)},
        {kBoth, 74, rep(0x20, 6) + b(0xD5) + rep(0xCD, 66) + b(0xB8)},
        {kBoth, 75,
         b(0xD5) + rep(0xCD, 5) + b(0xB5) +
         " Use This Letter To Tag Files For Download..NO Comma Is Necessary " +
         b(0xB3) + b(0xDB)},
        {kBoth, 75,
         b(0xB3) + rep(0x20, 5) + b(0xD4) + rep(0xCD, 66) + b(0xBE) + b(0xDB)},
        {kBoth, 75, b(0xB3) + rep(0x20, 6) + rep(0xDF, 68)},
        {kBoth, 77, b(0xB3) + b(0xD5) + rep(0xCD, 74) + b(0xB8)},
        {kBoth, 78,
         rep(0xB3, 2) + " Filename" + rep(0x20, 5) + "Size" + rep(0x20, 6) +
         "Date" + rep(0x20, 17) + "File Description" + rep(0x20, 13) + b(0xB3) +
         b(0xDB)},
        {kBoth, 78, b(0xB3) + b(0xD4) + rep(0xCD, 74) + b(0xBE) + b(0xDB)},
        {kBoth, 78, b(0x1F) + rep(0x20, 2) + rep(0xDF, 75)},
      };
    // The title and the totals fill their 60 columns without any padding: 9 + 1 + 60 + 1 + 1 + 7 =
    // 79. The board line stands in row 13, among the column titles. Rows 8 to 11 hold the area
    // flags and are left out in DISCCAPS, so row 13 is then the ninth row written.
    case 7:
      return {
        {kBoth, 79, rep(0xCD, 79)},
        {kBoth, 79,
         rep(0xCD, 9) + b(0xDA) + rep(0xC4, 60) + b(0xBF) + rep(0xCD, 8)},
        {kBoth, 79,
         rep(0xCD, 9) + b(0xB3) + f.area_title + b(0xB3) + b(0xC4) +
         rep(0xCD, 7)},
        {kBoth, 79,
         rep(0xCD, 9) + b(0xB3) + rep(0x20, 60) + b(0xB3) + b(0xC4) +
         rep(0xCD, 7)},
        {kBoth, 79,
         rep(0xCD, 9) + b(0xB3) + f.totals_line + b(0xB3) + b(0xC4) +
         rep(0xCD, 7)},
        {kBoth, 79,
         rep(0xCD, 9) + b(0xC0) + rep(0xC4, 60) + b(0xD9) + b(0xC4) +
         rep(0xCD, 7)},
        {kBoth, 79, rep(0xCD, 12) + rep(0xC4, 61) + rep(0xCD, 6)},
        {kListcaps, 79,
         rep(0xCD, 5) + b(0xDA) + rep(0xC4, 23) + b(0xBF) + rep(0xCD, 4) +
         b(0xDA) + rep(0xC4, 16) + b(0xBF) + rep(0xCD, 4) + b(0xDA) +
         rep(0xC4, 17) + b(0xBF) + rep(0xCD, 4)},
        {kListcaps, 79,
         rep(0xCD, 5) + b(0xB3) + "FREE DOWNLOAD AREA: " +
         right(f.free_flag, 3) + b(0xB3) + b(0xC4) + rep(0xCD, 3) + b(0xB3) +
         "CD-ROM AREA: " + right(f.cdrom_flag, 3) + b(0xB3) + b(0xC4) +
         rep(0xCD, 3) + b(0xB3) + "PREVIEW AREA: " + right(f.preview_flag, 3) +
         b(0xB3) + b(0xC4) + rep(0xCD, 3)},
        {kListcaps, 79,
         rep(0xCD, 5) + b(0xC0) + rep(0xC4, 23) + b(0xD9) + b(0xC4) +
         rep(0xCD, 3) + b(0xC0) + rep(0xC4, 16) + b(0xD9) + b(0xC4) +
         rep(0xCD, 3) + b(0xC0) + rep(0xC4, 17) + b(0xD9) + b(0xC4) +
         rep(0xCD, 3)},
        {kListcaps, 79,
         rep(0xCD, 6) + rep(0xC4, 27) + rep(0xCD, 5) + rep(0xC4, 16) +
         rep(0xCD, 5) + rep(0xC4, 17) + rep(0xCD, 3)},
        {kBoth, 79,
         b(0xCD) + b(0xDA) + rep(0xC4, 10) + b(0xBF) + b(0xCD) + b(0xDA) +
         rep(0xC4, 8) + b(0xBF) + b(0xCD) + b(0xDA) + rep(0xC4, 6) + b(0xBF) +
         b(0xCD) + b(0xDA) + rep(0xC4, 13) + b(0xBF) + rep(0xCD, 2) + b(0xDA) +
         rep(0xC4, 25) + b(0xBF) + b(0xC4)},
        {kBoth, 79,
         b(0xCD) + b(0xB3) + " Filename " + b(0xB3) + b(0xC4) + b(0xB3) +
         rep(0x20, 2) + "Size" + rep(0x20, 2) + b(0xB3) + b(0xC4) + b(0xB3) +
         " Date " + b(0xB3) + b(0xC4) + b(0xB3) + " Description " + b(0xB3) +
         b(0xC4) + b(0xCD) + b(0xB3) + f.board_line + b(0xB3) + b(0xC4)},
        {kBoth, 79,
         b(0xCD) + b(0xC0) + rep(0xC4, 10) + b(0xD9) + b(0xC4) + b(0xC0) +
         rep(0xC4, 8) + b(0xD9) + b(0xC4) + b(0xC0) + rep(0xC4, 6) + b(0xD9) +
         b(0xC4) + b(0xC0) + rep(0xC4, 13) + b(0xD9) + b(0xC4) + b(0xCD) +
         b(0xC0) + rep(0xC4, 25) + b(0xD9) + b(0xC4)},
      };
    // The programs differ here by replacement and not just by omission: LISTCAPS writes rows 9 to
    // 11 with the flags, and DISCCAPS writes the plain row 12 in their place. That gives 15 and 13
    // rows out of a table of 16. The date row prints the short year with at least two digits.
    case 8:
      return {
        {kBoth, 78, rep(0x20, 2) + b(0xD5) + rep(0xCD, 74) + b(0xB8)},
        {kBoth, 78,
         rep(0x20, 2) + b(0xB3) + rep(0x20, 25) + f.board_line + rep(0x20, 24) +
         b(0xB3)},
        {kBoth, 78,
         rep(0x20, 2) + b(0xB3) + rep(0x20, 7) + f.area_title + rep(0x20, 7) +
         b(0xB3)},
        {kBoth, 78, rep(0x20, 2) + b(0xB3) + rep(0x20, 74) + b(0xB3)},
        {kBoth, 78,
         rep(0x20, 2) + b(0xB3) + " " + f.text_line_1 + " " + b(0xB3)},
        {kBoth, 78,
         rep(0x20, 2) + b(0xB3) + " " + f.text_line_2 + " " + b(0xB3)},
        {kBoth, 78, rep(0x20, 2) + b(0xB3) + rep(0x20, 74) + b(0xB3)},
        {kBoth, 78, rep(0x20, 2) + b(0xB3) + f.totals_line + b(0xB3)},
        {kListcaps, 78,
         rep(0x20, 2) + b(0xD4) + rep(0xCD, 18) + b(0xB8) + rep(0x20, 4) +
         b(0xD5) + rep(0xCD, 19) + b(0xB8) + rep(0x20, 4) + b(0xD5) +
         rep(0xCD, 25) + b(0xBE)},
        {kListcaps, 78,
         rep(0x20, 4) + "CD-ROM AREA: " + right(f.cdrom_flag, 3) + " " +
         b(0xB3) + rep(0x20, 4) + b(0xB3) + " PREVIEW ONLY: " +
         right(f.preview_flag, 3) + " " + b(0xB3) + rep(0x20, 4) + b(0xB3) +
         " FREE DOWNLOAD AREA: " + right(f.free_flag, 3) + rep(0x20, 2)},
        {kListcaps, 78,
         rep(0x20, 2) + b(0xD5) + rep(0xCD, 18) + b(0xBE) + rep(0x20, 4) +
         b(0xD4) + rep(0xCD, 19) + b(0xBE) + rep(0x20, 4) + b(0xD4) +
         rep(0xCD, 25) + b(0xB8)},
        {kDisccaps, 78, rep(0x20, 2) + b(0xB3) + rep(0x20, 74) + b(0xB3)},
        {kBoth, 78,
         b(0xD5) + b(0xCD) + b(0xB5) + rep(0x20, 2) +
         "Use This Letter To Tag Files For Download." + rep(0x20, 2) +
         "No Spaces or Commas Needed. " + b(0xB3)},
        {kBoth, 78,
         b(0xB3) + " " + b(0xB3) + rep(0x20, 10) + b(0xD5) + b(0xB8) +
         rep(0x20, 8) + b(0xD5) + b(0xCD) + b(0xB8) + rep(0x20, 6) + b(0xD5) +
         b(0xCD) + b(0xB8) + rep(0x20, 13) + b(0xD5) + rep(0xCD, 2) + b(0xB8) +
         rep(0x20, 25) + b(0xB3)},
        {kBoth, 78,
         b(0xB3) + " " + b(0xB3) + " Filename " + rep(0xB3, 2) + rep(0x20, 2) +
         "Size" + rep(0x20, 2) + b(0xB3) + " " + b(0xB3) + " Date " + b(0xB3) +
         " " + b(0xB3) + " Description " + b(0xB3) + rep(0x20, 2) + b(0xB3) +
         " Last Updated:" + rep(0x20, 2) + digits(f.update_month, 2) + "-" +
         digits(f.update_day, 2) + "-" + digits(f.update_short_year, 2) + " " +
         b(0xB3)},
        {kBoth, 78,
         b(0x1F) + " " + b(0xD4) + rep(0xCD, 10) + b(0xBE) + b(0xD4) +
         rep(0xCD, 8) + b(0xBE) + " " + b(0xD4) + rep(0xCD, 6) + b(0xBE) + " " +
         b(0xD4) + rep(0xCD, 13) + b(0xBE) + rep(0x20, 2) + b(0xD4) +
         rep(0xCD, 25) + b(0xBE)},
      };
    // Rows 6 to 9 hold the flags and are written by LISTCAPS alone, which leaves DISCCAPS with 9
    // of the 13 rows. The date shares row 11 with the column titles, where runs of 0x2E stand
    // between the words instead of blanks.
    case 9:
      return {
        {kBoth, 70, rep(0x20, 8) + b(0xD5) + rep(0xCD, 60) + b(0xB8)},
        {kBoth, 71, rep(0x20, 8) + b(0xB3) + f.area_title + b(0xB3) + b(0xDB)},
        {kBoth, 71, rep(0x20, 8) + b(0xB3) + f.totals_line + b(0xB3) + b(0xDB)},
        {kBoth, 71, rep(0x20, 8) + b(0xD4) + rep(0xCD, 60) + b(0xBE) + b(0xDB)},
        {kBoth, 71, rep(0x20, 10) + rep(0xDF, 61)},
        {kListcaps, 77,
         " " + b(0xD5) + rep(0xCD, 18) + b(0xB8) + rep(0x20, 4) + b(0xD5) +
         rep(0xCD, 19) + b(0xB8) + rep(0x20, 4) + b(0xD5) + rep(0xCD, 25) +
         b(0xB8)},
        {kListcaps, 78,
         " " + b(0xB3) + " CD-ROM AREA: " + right(f.cdrom_flag, 3) + " " +
         b(0xB3) + b(0xDB) + rep(0x20, 3) + b(0xB3) + " PREVIEW ONLY: " +
         right(f.preview_flag, 3) + " " + b(0xB3) + b(0xDB) + rep(0x20, 3) +
         b(0xB3) + " FREE DOWNLOAD AREA: " + right(f.free_flag, 3) + " " +
         b(0xB3) + b(0xDB)},
        {kListcaps, 78,
         " " + b(0xD4) + rep(0xCD, 18) + b(0xBE) + b(0xDB) + rep(0x20, 3) +
         b(0xD4) + rep(0xCD, 19) + b(0xBE) + b(0xDB) + rep(0x20, 3) + b(0xD4) +
         rep(0xCD, 25) + b(0xBE) + b(0xDB)},
        {kListcaps, 78,
         rep(0x20, 3) + rep(0xDF, 19) + rep(0x20, 5) + rep(0xDF, 20) +
         rep(0x20, 5) + rep(0xDF, 26)},
        {kBoth, 77, b(0xD5) + rep(0xCD, 75) + b(0xB8)},
        {kBoth, 78,
         b(0xB3) + " Filename" + rep(0x2E, 6) + "Size" + rep(0x2E, 6) + "Date" +
         rep(0x2E, 5) + "Description" + rep(0x2E, 6) + "Last Updated:" +
         rep(0x20, 2) + digits(f.update_month, 2) + "-" +
         digits(f.update_day, 2) + "-" + digits(f.update_short_year, 2) + " " +
         b(0xB3) + b(0xDB)},
        {kBoth, 78, b(0xD4) + rep(0xCD, 75) + b(0xBE) + b(0xDB)},
        {kBoth, 78, rep(0x20, 2) + rep(0xDF, 76)},
      };
  }
  // A style outside 1 to 9 has no rows; the helpers and tests here call this with styles from
  // kStyles or from their own lists within that range.
  return {};
}

// The two values passed as show_area_flags, LISTCAPS first and DISCCAPS second.
constexpr bool kShowFlags[] = {true, false};
const int kStyles[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// The columns left for the totals line once the frame of its row is taken off. Style 1 has 79 - 2
// = 77, style 2 has 79 - 4 = 75, and style 8 has 78 - 4 = 74. A wrong number here makes the totals
// row miss its stated width.
int totals_width_of(int style) {
  switch (style) {
    case 1:
      return 77;
    case 7:
    case 9:
      return 60;
    case 8:
      return 74;
    default:
      return 75;
  }
}

// The field's name, then dots, then a bar in its last column, so that a
// field in the wrong place or cut short shows in the output.
std::string filler(const std::string& name, int width) {
  std::string text = name;
  // One column is kept back for the bar: "board_line" at width 25 becomes 10 letters, 14 dots and
  // the bar. The width must be at least 1, and a name longer than width - 1 would be cut by the
  // resize.
  text.resize(static_cast<std::size_t>(width) - 1, '.');
  return text + "|";
}

// Every field at its nominal width; 7 March 2026, 21:05.
HeaderFields nominal_fields(int style) {
  HeaderFields f;
  f.area_title = filler("area_title", 60);
  f.board_line = filler("board_line", 25);
  f.text_line_1 = filler("text_line_1", 72);
  f.text_line_2 = filler("text_line_2", 72);
  // The one field whose nominal width depends on the style, which is why this function takes the
  // style at all.
  f.totals_line = filler("totals_line", totals_width_of(style));
  f.cdrom_flag = "YES";
  f.free_flag = "NO";
  f.preview_flag = "YES";
  f.update_month = 3;
  f.update_day = 7;
  f.update_year = 2026;
  f.update_short_year = 26;
  // The hour is set as the 12-hour value, so 21:05 is 9, 5 and "pm". The stamp is filled in by
  // hand so that the rendering tests do not depend on set_update_stamp.
  f.update_hour = 9;
  f.update_minute = 5;
  f.update_ampm = "pm";
  return f;
}

// Exactly one of the two program-specific kinds passes for a given flag, so a row of LISTCAPS and
// a row of DISCCAPS never both end up in one expected header.
bool writes(Program written_by, bool show_area_flags) {
  return written_by == kBoth ||
         (written_by == kListcaps && show_area_flags) ||
         (written_by == kDisccaps && !show_area_flags);
}

// The rows the program writes, each without its LF.
std::vector<std::string> expected_written(int style, const HeaderFields& f,
                                          bool show_area_flags) {
  std::vector<std::string> rows;
  // The filter keeps the table order, which is the order the rows must have in the output.
  for (const ExpectedRow& row : expected_rows(style, f)) {
    if (writes(row.written_by, show_area_flags)) rows.push_back(row.bytes);
  }
  return rows;
}

// The rendered rows, each without its LF; a missing final LF shows as a row
// marked "<no LF>".
std::vector<std::string> rendered_rows(int style, const HeaderFields& f,
                                       bool show_area_flags) {
  std::string text = render_header(style, f, show_area_flags);
  std::vector<std::string> rows;
  std::size_t start = 0;
  // An empty text gives no rows at all, while two LFs in a row give an empty row, so a stray blank
  // line shows up as a wrong row count. For example "a\nb" is split into "a" and "b<no LF>".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      rows.push_back(text.substr(start) + "<no LF>");
      break;
    }
    rows.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

// The table row numbers (from 1) that the program writes.
std::vector<int> written_row_numbers(int style, bool show_area_flags) {
  std::vector<int> numbers;
  // Nominal fields will do for any caller, because the choice of rows depends on the style and the
  // flag and not on what the fields hold.
  std::vector<ExpectedRow> rows = expected_rows(style, nominal_fields(style));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (writes(rows[i].written_by, show_area_flags)) {
      // Numbers are skipped where a row is not written: style 1 in DISCCAPS gives 1 to 12 and then
      // 15 and 16. This list therefore maps an index into rendered_rows back to its table row.
      numbers.push_back(static_cast<int>(i) + 1);
    }
  }
  return numbers;
}

// Names the failing combination in the messages, since the tests run the same checks for many
// styles and both programs.
std::string trace(int style, bool show_area_flags) {
  return "style " + std::to_string(style) +
         (show_area_flags ? " (LISTCAPS)" : " (DISCCAPS)");
}

// Tests the table itself and not the renderer. It goes through all rows, including those of the
// other program, because a slip in the table would otherwise look like a rendering fault in the
// tests that follow.
TEST(HeaderStyles, ExpectedRowsHaveTheirLayoutWidths) {
  for (int style : kStyles) {
    int number = 0;
    for (const ExpectedRow& row : expected_rows(style, nominal_fields(style))) {
      ++number;
      EXPECT_EQ(row.bytes.size(), row.cols)
          << "style " << style << " row " << number;
    }
  }
}

TEST(HeaderStyles, EveryStyleRendersItsRowsExactlyWithNominalFields) {
  for (int style : kStyles) {
    for (bool show : kShowFlags) {
      SCOPED_TRACE(trace(style, show));
      HeaderFields f = nominal_fields(style);
      std::vector<std::string> expected = expected_written(style, f, show);
      std::vector<std::string> actual = rendered_rows(style, f, show);
      // The counts must agree before the loop indexes both lists. A failed ASSERT ends the whole
      // test, so the remaining styles are then not tried.
      ASSERT_EQ(actual.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        // The number in the message counts written rows and not table rows: for style 1 in
        // DISCCAPS, written row 13 is table row 15.
        EXPECT_EQ(actual[i], expected[i]) << "written row " << i + 1;
      }
      // Compares the text in one piece as well, with one LF after each row including the last,
      // independently of how rendered_rows splits it.
      std::string joined;
      for (const std::string& row : expected) joined += row + "\n";
      EXPECT_EQ(render_header(style, f, show), joined);
    }
  }
}

// The counts are written out as numbers instead of being taken from the table, so a row wrongly
// marked for a program is noticed even if the renderer has the same mistake.
TEST(HeaderStyles, RowCountsPerProgram) {
  struct Case {
    int style;
    std::size_t listcaps_rows;
    std::size_t disccaps_rows;
  };
  const Case cases[] = {{1, 16, 14}, {2, 13, 13}, {3, 13, 13},
                        {4, 13, 13}, {5, 8, 8},   {6, 14, 14},
                        {7, 14, 10}, {8, 15, 13}, {9, 13, 9}};
  for (const Case& c : cases) {
    HeaderFields f = nominal_fields(c.style);
    EXPECT_EQ(rendered_rows(c.style, f, true).size(), c.listcaps_rows)
        << "style " << c.style;
    EXPECT_EQ(rendered_rows(c.style, f, false).size(), c.disccaps_rows)
        << "style " << c.style;
  }
}

TEST(HeaderStyles, OverWideBoardLineWidensOnlyItsOwnRows) {
  // The rows that print board_line, by table row number.
  struct Case {
    int style;
    int board_row;  // 0: the style prints no board_line
  };
  const Case cases[] = {{1, 4}, {2, 0}, {3, 0}, {4, 2}, {5, 0},
                        {6, 0}, {7, 13}, {8, 2}, {9, 0}};
  // Wider than the nominal 25 columns by 15, and with its own name and end bar, so a cut or
  // wrongly placed value can be told from the nominal one.
  const std::string wide_board = filler("wide_board_line", 40);
  for (const Case& c : cases) {
    for (bool show : kShowFlags) {
      SCOPED_TRACE(trace(c.style, show));
      HeaderFields nominal = nominal_fields(c.style);
      HeaderFields wide = nominal;
      wide.board_line = wide_board;
      std::vector<std::string> before = rendered_rows(c.style, nominal, show);
      std::vector<std::string> after = rendered_rows(c.style, wide, show);
      // Besides checking the content, this makes sure that after has the expected number of rows
      // before it is indexed below.
      ASSERT_EQ(after, expected_written(c.style, wide, show));
      std::vector<int> numbers = written_row_numbers(c.style, show);
      ASSERT_EQ(before.size(), numbers.size());
      for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Row numbers start at 1, so a board_row of 0 matches none of them and every row of such a
        // style must stay the same.
        if (numbers[i] != c.board_row) {
          EXPECT_EQ(after[i], before[i]) << "row " << numbers[i];
          continue;
        }
        // The field pushes what follows it to the right instead of eating into the padding. Row 4
        // of style 1 grows from 79 to 94 columns.
        EXPECT_EQ(after[i].size(), before[i].size() + 15);
        // The frame around the field is the same bytes in the same order.
        std::size_t at = before[i].find(nominal.board_line);
        // Without this check a missing field would leave npos as the offset, and the substr calls
        // below would throw instead of giving a clear failure.
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(after[i].substr(0, at), before[i].substr(0, at));
        EXPECT_EQ(after[i].substr(at, 40), wide_board);
        // The tail starts after 40 bytes in the wide row and after 25 in the nominal one, and it
        // must be the same in both.
        EXPECT_EQ(after[i].substr(at + 40), before[i].substr(at + 25));
      }
    }
  }
}

// Pins down the first byte of each row, because that byte decides whether a line at the top of a
// listing counts as part of the old header. A layout change that starts a row with any other byte
// would fail the range check even if the table here were changed with it.
TEST(HeaderStyles, FirstBytesOfEveryRowAreDroppedByTheNextRewrite) {
  // First bytes of all rows of each style, in table order.
  const std::vector<int> first_bytes[] = {
      {0xC9, 0xBA, 0xCC, 0xBA, 0xBA, 0xBA, 0xBA, 0xBA, 0xBA, 0xBA, 0xBA, 0xCC,
       0xBA, 0xCC, 0xBA, 0xC8},
      {0xDC, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB,
       0xDF},
      {0xD5, 0xB3, 0xB3, 0xB3, 0xB3, 0xD4, 0x20, 0xD5, 0xB3, 0xC6, 0xB3, 0xD4,
       0x20},
      {0xD5, 0xB3, 0xB3, 0xB3, 0xB3, 0xB3, 0xB3, 0xC6, 0xB3, 0xC6, 0xB3, 0xD4,
       0x20},
      {0xD5, 0xB3, 0xB3, 0xB3, 0xC6, 0xB3, 0xD4, 0x20},
      {0xD5, 0xB3, 0xB3, 0xB3, 0xD4, 0x20, 0x20, 0xD5, 0xB3, 0xB3, 0xB3, 0xB3,
       0xB3, 0x1F},
      {0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD,
       0xCD, 0xCD},
      {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
       0xD5, 0xB3, 0xB3, 0x1F},
      {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xD5, 0xB3, 0xD4,
       0x20},
  };
  for (int style : kStyles) {
    for (bool show : kShowFlags) {
      SCOPED_TRACE(trace(style, show));
      // Needed to look up first_bytes, which is in table order, from the index of a written row.
      std::vector<int> numbers = written_row_numbers(style, show);
      // Empty fields too: no row may begin with a field.
      for (const HeaderFields& f : {nominal_fields(style), HeaderFields{}}) {
        std::vector<std::string> rows = rendered_rows(style, f, show);
        ASSERT_EQ(rows.size(), numbers.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
          int row = numbers[i];
          // Must come before the reads of the first byte, since an empty row has none to judge.
          ASSERT_FALSE(rows[i].empty()) << "row " << row;
          // Where char is signed, a byte such as 0xC9 would compare as a negative number with the
          // int in the table, hence the cast to unsigned char.
          EXPECT_EQ(static_cast<unsigned char>(rows[i][0]),
                    first_bytes[style - 1][row - 1])
              << "row " << row;
          // The bytes that make a line at the top of a listing part of
          // the old header.
          const unsigned char first = static_cast<unsigned char>(rows[i][0]);
          EXPECT_TRUE(first == 0x20 || first == 0x1F ||
                      (first >= 0xB0 && first <= 0xDF))
              << "row " << row;
        }
      }
    }
  }
}

// Sets one flag at a time to "NO" while the other two stay "YES". If the renderer mixed up two
// flags, the "NO" would appear under the wrong label and the search for the right pair would fail.
TEST(HeaderStyles, FlagsPrintInThreeColumnsUnderTheirOwnLabels) {
  struct Label {
    int style;
    const char* label;
    // A pointer to the member, so the table can tie each label to its field and the loop below can
    // compare it with the flag being changed.
    std::string H::*flag;
  };
  const Label labels[] = {
      {1, " CD-ROM Area: ", &H::cdrom_flag},
      {1, "Free Download Area: ", &H::free_flag},
      {1, "Preview Area: ", &H::preview_flag},
      {7, "FREE DOWNLOAD AREA: ", &H::free_flag},
      {7, "CD-ROM AREA: ", &H::cdrom_flag},
      {7, "PREVIEW AREA: ", &H::preview_flag},
      {8, "CD-ROM AREA: ", &H::cdrom_flag},
      {8, " PREVIEW ONLY: ", &H::preview_flag},
      {8, " FREE DOWNLOAD AREA: ", &H::free_flag},
      {9, " CD-ROM AREA: ", &H::cdrom_flag},
      {9, " PREVIEW ONLY: ", &H::preview_flag},
      {9, " FREE DOWNLOAD AREA: ", &H::free_flag},
  };
  std::string H::*const flags[] = {&H::cdrom_flag, &H::free_flag,
                                   &H::preview_flag};
  // The styles whose table has rows with area flags; the others print none in either program.
  for (int style : {1, 7, 8, 9}) {
    HeaderFields all_yes = nominal_fields(style);
    all_yes.cdrom_flag = all_yes.free_flag = all_yes.preview_flag = "YES";
    const std::string all_yes_header = render_header(style, all_yes, true);
    // "NO" is left-aligned in style 1 and right-aligned in the others.
    const std::string no = style == 1 ? "NO " : " NO";
    for (std::string H::*no_flag : flags) {
      HeaderFields f = all_yes;
      f.*no_flag = "NO";
      const std::string header = render_header(style, f, true);
      // A two-letter value must take up the same three columns as "YES", otherwise the frame to
      // its right would shift.
      EXPECT_EQ(header.size(), all_yes_header.size()) << "style " << style;
      for (const Label& label : labels) {
        if (label.style != style) continue;
        std::string shown =
            std::string(label.label) + (label.flag == no_flag ? no : "YES");
        EXPECT_NE(header.find(shown), std::string::npos)
            << "style " << style << ": " << shown;
        // Searches for the bare label without a value, so DISCCAPS fails even if it printed the
        // label with an empty flag.
        EXPECT_EQ(render_header(style, f, false).find(label.label),
                  std::string::npos)
            << "style " << style << " shows a flag in DISCCAPS";
      }
    }
  }
}

// Looks for the finished stamp as text within the header. It covers zero padding of month, day,
// hour and minute, the am and pm ending, and a short year of 5 that must appear as "05".
TEST(HeaderStyles, UpdateStampFormats) {
  HeaderFields evening = nominal_fields(1);  // 7 March 2026, 21:05
  // A time of 00:30, which the 12-hour clock writes as 12:30am and not as 00:30am.
  HeaderFields past_midnight = evening;
  past_midnight.update_hour = 12;
  past_midnight.update_minute = 30;
  past_midnight.update_ampm = "am";
  HeaderFields year_2005 = evening;
  year_2005.update_year = 2005;
  year_2005.update_short_year = 5;
  struct Case {
    int style;
    const HeaderFields* fields;
    const char* shown;
  };
  const Case cases[] = {
      {1, &evening, "Last Updated on 03/07/2026 at 09:05pm"},
      {1, &past_midnight, "Last Updated on 03/07/2026 at 12:30am"},
      {8, &year_2005, " Last Updated:  03-07-05 "},
      {9, &year_2005, "Last Updated:  03-07-05 "},
  };
  for (const Case& c : cases) {
    for (bool show : kShowFlags) {
      EXPECT_NE(render_header(c.style, *c.fields, show).find(c.shown),
                std::string::npos)
          << trace(c.style, show) << ": " << c.shown;
    }
  }
  // Styles 2 to 7 print no date at all.
  for (int style : {2, 3, 4, 5, 6, 7}) {
    // The month of this stamp is 3, so a printed date would contain "03", and none of the filler
    // texts holds that pair of digits.
    EXPECT_EQ(render_header(style, evening, true).find("03"), std::string::npos)
        << "style " << style;
  }
}

// The widths of the columns are least widths. "MAYBE" takes five columns where three are planned
// and the year takes five where four are planned; the row grows, and no byte of the value is lost.
TEST(HeaderStyles, ValuesWiderThanTheirConversionAreWrittenWhole) {
  HeaderFields f = nominal_fields(1);
  f.cdrom_flag = "MAYBE";
  f.update_year = 12345;
  std::string style_1 = render_header(1, f, true);
  // The ten blanks after the flag are part of the search, to show that the longer value does not
  // use up the padding behind it.
  EXPECT_NE(style_1.find(" CD-ROM Area: MAYBE" + rep(0x20, 10)),
            std::string::npos);
  EXPECT_NE(style_1.find("03/07/12345 at"), std::string::npos);
  EXPECT_NE(render_header(7, f, true).find("CD-ROM AREA: MAYBE"),
            std::string::npos);
}

// The expected bytes are the same rows as for render_header, but each ends in CR LF. This ties
// write_header and the text writer together with the rendering checked above.
TEST(HeaderStyles, WriteHeaderEndsEveryRowWithCrLf) {
  for (int style : kStyles) {
    for (bool show : kShowFlags) {
      SCOPED_TRACE(trace(style, show));
      HeaderFields f = nominal_fields(style);
      MemoryWritableFile file;
      {
        DosTextWriter out(file);
        write_header(out, style, f, show);
        // The bytes are compared only after a successful flush and after the writer's block has
        // ended, so text still held in the writer cannot make the comparison fail.
        ASSERT_TRUE(out.flush());
      }
      std::string expected;
      for (const std::string& row : expected_written(style, f, show)) {
        expected += row + "\r\n";
      }
      EXPECT_EQ(file.bytes, expected);
    }
  }
  // Style 1 of LISTCAPS: 16 rows of 79 columns and CR LF.
  MemoryWritableFile file;
  {
    DosTextWriter out(file);
    write_header(out, 1, nominal_fields(1), true);
    ASSERT_TRUE(out.flush());
  }
  // A check by plain arithmetic that does not use the table: 16 rows of 79 columns plus 2 bytes of
  // line end make 1296 bytes.
  EXPECT_EQ(file.bytes.size(), 16u * 81u);
}

// Tries the neighbours of the valid range, 0 and 10, and a negative number. An invalid style must
// give empty output from both functions, and writing nothing must still flush successfully.
TEST(HeaderStyles, HeaderNumbersOutsideOneToNineGiveNothing) {
  for (int number : {0, 10, -1}) {
    for (bool show : kShowFlags) {
      HeaderFields f = nominal_fields(1);
      EXPECT_EQ(render_header(number, f, show), "") << number;
      MemoryWritableFile file;
      {
        DosTextWriter out(file);
        write_header(out, number, f, show);
        ASSERT_TRUE(out.flush());
      }
      EXPECT_EQ(file.bytes, "") << number;
    }
  }
}

}  // namespace
}  // namespace caps

namespace caps {
namespace {

// An earlier run's header is known by its rows, whatever its fields held:
// every row of every form is recognised as itself, with its fields at
// their nominal width or wider, and no longer once a byte of its own is
// changed or it grows past a header row's length.
TEST(HeaderStyles, RowsAreRecognisedWhateverTheirFieldsHold) {
  for (int style : kStyles) {
    for (bool show : kShowFlags) {
      SCOPED_TRACE(trace(style, show));
      // Forms are numbered in pairs, with LISTCAPS first and DISCCAPS second for each style.
      // Counting styles from 1, style 1 has forms 0 and 1, and style 8 in DISCCAPS is 2 * 7 + 1 =
      // 15.
      const int form = 2 * (style - kFirstHeaderStyle) + (show ? 0 : 1);
      // Each text here is longer than its nominal width, and the flag is given with its blank in
      // front, so recognition may not rely on fixed columns behind a field or on one way of
      // aligning a flag.
      HeaderFields wide = nominal_fields(style);
      wide.area_title += " and more";
      wide.board_line += " and more";
      wide.totals_line += " and more";
      wide.cdrom_flag = " NO";
      // A date of the next century: styles 8 and 9 then write a short year
      // of three digits.
      set_update_stamp(wide, Date{2103, 12, 31}, TimeOfDay{23, 59, 0});
      // The nominal rows come from the table and the wide ones from the renderer, so the
      // recogniser is checked against both sources.
      const std::vector<std::string> rows =
          expected_written(style, nominal_fields(style), show);
      const std::vector<std::string> wide_rows =
          rendered_rows(style, wide, show);
      // Both counts are settled first because the loop uses one index for the two lists and for
      // the rows of the form.
      ASSERT_EQ(header_form_rows(form), rows.size());
      ASSERT_EQ(wide_rows.size(), rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(is_header_form_row(form, i, rows[i])) << "row " << i;
        EXPECT_TRUE(is_header_form_row(form, i, wide_rows[i])) << "row " << i;
        // Changes the last byte, which in these layouts belongs to the frame or the padding and
        // never to a field. The choice between 'x' and 'y' makes sure that the byte really
        // differs.
        std::string changed = rows[i];
        changed.back() = changed.back() == 'x' ? 'y' : 'x';
        EXPECT_FALSE(is_header_form_row(form, i, changed)) << "row " << i;
        EXPECT_FALSE(is_header_form_row(form, i, rows[i] + " "))
            << "row " << i;
        // Drops the first byte, so a row that has lost its left edge must not pass by letting a
        // field absorb the difference.
        EXPECT_FALSE(is_header_form_row(form, i, rows[i].substr(1)))
            << "row " << i;
      }
      // The index just past the last row must be refused, even with bytes that fit the last row.
      EXPECT_FALSE(is_header_form_row(form, rows.size(), rows.back()));
    }
  }
  // A text field's row that a long text made longer than a header row can
  // be is taken for a line of the board's.
  HeaderFields long_title = nominal_fields(1);
  // The title alone already has the greatest length allowed, and the frame and padding of its row
  // add 1 + 9 + 8 + 1 = 19 bytes, so the row is over the limit. Form 0 with row index 1 is the
  // title row of style 1 in LISTCAPS.
  long_title.area_title = std::string(kLongestHeaderRow, 'x');
  EXPECT_FALSE(is_header_form_row(0, 1, rendered_rows(1, long_title, true)[1]));
}

// What style_contents says a style shows is what changes its header: each
// field is changed alone, and the header must change exactly where the
// style is said to show that field.
TEST(StyleContentsTest, NamesExactlyTheFieldsThatChangeTheHeader) {
  // One change to a single field, paired with the StyleContents member that must be true exactly
  // when that change is visible. The lambdas capture nothing, so they convert to the plain
  // function pointer kept here.
  struct FieldChange {
    const char* name;
    bool StyleContents::*shown;
    void (*change)(HeaderFields&);
  };
  // The text changes are centred to the nominal widths, and the totals change replaces one
  // character in the middle. The date change keeps the time at 15:41, and the time change keeps
  // the date. On a 12-hour clock 15:41 and 3:41 differ only in am and pm, so that ending alone has
  // to make the difference.
  const FieldChange changes[] = {
      {"area title", &StyleContents::area_title,
       [](HeaderFields& f) { f.area_title = center_in_width("Other", 60); }},
      {"board name", &StyleContents::board_name,
       [](HeaderFields& f) { f.board_line = center_in_width("Other", 25); }},
      {"free text 1", &StyleContents::free_text_1,
       [](HeaderFields& f) { f.text_line_1 = center_in_width("Other", 72); }},
      {"free text 2", &StyleContents::free_text_2,
       [](HeaderFields& f) { f.text_line_2 = center_in_width("Other", 72); }},
      {"totals", &StyleContents::totals,
       [](HeaderFields& f) { f.totals_line[f.totals_line.size() / 2] = '#'; }},
      {"date", &StyleContents::date,
       [](HeaderFields& f) {
         set_update_stamp(f, Date{2031, 7, 4}, TimeOfDay{15, 41, 0});
       }},
      {"time", &StyleContents::time,
       [](HeaderFields& f) {
         set_update_stamp(f, Date{2024, 3, 9}, TimeOfDay{3, 41, 0});
       }},
      {"area flags", &StyleContents::area_flags,
       [](HeaderFields& f) {
         f.cdrom_flag = f.free_flag = f.preview_flag = "YES";
       }},
  };
  for (int style = kFirstHeaderStyle; style <= kLastHeaderStyle; ++style) {
    for (bool show_area_flags : {true, false}) {
      // The flags are not set here and keep their default values, so the change to "YES" has to be
      // the first time they hold it. The other fields get real contents, which differ from those
      // the changes put in.
      HeaderFields base;
      ToolConfig config;
      config.board_name = "Board";
      config.free_text_1 = "Text one";
      config.free_text_2 = "Text two";
      set_run_texts(base, config);
      base.area_title = area_title(1, "Area");
      base.totals_line = totals_line(ListingStats{3, 4000}, style);
      set_update_stamp(base, Date{2024, 3, 9}, TimeOfDay{15, 41, 0});
      const std::string header = render_header(style, base, show_area_flags);
      const StyleContents contents = style_contents(style, show_area_flags);
      for (const FieldChange& change : changes) {
        // Starts again from base for each change, so the effects of earlier changes cannot add up
        // and hide which field mattered.
        HeaderFields changed = base;
        change.change(changed);
        // Compares two truth values, which checks both directions: a field said to be shown must
        // alter the header, and a field said to be absent must leave every byte as it was.
        EXPECT_EQ(render_header(style, changed, show_area_flags) != header,
                  contents.*change.shown)
            << "style " << style << (show_area_flags ? " listcaps " : " disccaps ")
            << change.name;
      }
    }
  }
  // Style numbers just outside the range are accepted and report the queried field as not shown,
  // in line with the empty header that such numbers give.
  EXPECT_FALSE(style_contents(0, true).area_title);
  EXPECT_FALSE(style_contents(10, true).totals);
}

}  // namespace
}  // namespace caps
