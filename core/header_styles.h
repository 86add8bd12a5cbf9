#ifndef CORE_HEADER_STYLES_H_
#define CORE_HEADER_STYLES_H_

#include <string>

#include "core/header_fields.h"
#include "platform/dos_text.h"

namespace caps {

// The rows of the header style, each ending with LF; the rows that belong to
// the other program are left out as `show_area_flags` says (true in
// LISTCAPS). Empty for a header number outside 1..9.
std::string render_header(int header_number, const HeaderFields& fields,
                          bool show_area_flags);

// Which of the header's fields a style prints, for the program that
// `show_area_flags` names; read from the style's own rows, so that it
// cannot drift from what render_header writes. All false outside 1..9.
struct StyleContents {
  bool area_title = false;
  bool board_name = false;
  bool free_text_1 = false;
  bool free_text_2 = false;
  bool totals = false;
  bool date = false;
  bool time = false;
  bool area_flags = false;
};

StyleContents style_contents(int header_number, bool show_area_flags);

// Writes the rendered header to the new listing (LF becomes CR LF there).
void write_header(DosTextWriter& out, int header_number,
                  const HeaderFields& fields, bool show_area_flags);

}  // namespace caps

#endif  // CORE_HEADER_STYLES_H_
