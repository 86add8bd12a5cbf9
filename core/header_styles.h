#ifndef CORE_HEADER_STYLES_H_
#define CORE_HEADER_STYLES_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "core/config.h"
#include "core/header_fields.h"
#include "platform/dos_text.h"

namespace caps {

// The rows of the header style, each ending with LF; the rows that belong to
// the other program are left out as `show_area_flags` says (true in
// LISTCAPS). Empty for a header number outside 1..9.
std::string render_header(int header_number, const HeaderFields& fields,
                          bool show_area_flags);

// Writes the rendered header to the new listing (LF becomes CR LF there).
void write_header(DosTextWriter& out, int header_number,
                  const HeaderFields& fields, bool show_area_flags);

// The forms a header takes in a listing: every style as LISTCAPS writes it
// (form 2n, with its flag rows) and as DISCCAPS writes it (form 2n + 1).
constexpr int kHeaderForms = 2 * (kLastHeaderStyle - kFirstHeaderStyle + 1);
// No header row is longer than this, its line end not counted: a longer
// line is never taken for one, so that a line looked at as a possible row
// is always small.
constexpr std::size_t kLongestHeaderRow = 255;
// The most rows any form has.
constexpr std::size_t kMostHeaderRows = 16;

// How many rows the form has.
std::size_t header_form_rows(int form);
// True where `text`, a line without its line end, is row `row` (from 0) of
// the form, whatever its fields hold: every byte of the row's own as the
// style writes it, a text field at least as wide as the style makes it, a
// number of digits of its width, a flag or am/pm of any bytes of its width.
bool is_header_form_row(int form, std::size_t row, std::string_view text);

}  // namespace caps

#endif  // CORE_HEADER_STYLES_H_
