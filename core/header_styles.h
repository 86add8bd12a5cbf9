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

// Writes the rendered header to the new listing (LF becomes CR LF there).
void write_header(DosTextWriter& out, int header_number,
                  const HeaderFields& fields, bool show_area_flags);

}  // namespace caps

#endif  // CORE_HEADER_STYLES_H_
