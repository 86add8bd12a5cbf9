#ifndef PLATFORM_CP437_H_
#define PLATFORM_CP437_H_

#include <string>
#include <string_view>

namespace caps {

// The Unicode code point of the glyph that the PC text screen shows for a
// code-page-437 byte. Control bytes have glyphs too (0x01 ☺, 0x1F ▼, 0x7F ⌂);
// 0x00 shows as a blank.
char32_t cp437_code_point(char byte);

// Appends the glyph of one byte in UTF-8.
void append_cp437_glyph(std::string& out, char byte);

// The byte whose glyph is `code_point`, looked up in the same table read
// backwards; false where no byte shows it. Control bytes (0x00 to 0x1F and
// 0x7F) are no one's form: written into a text, they would end its line or
// its file, ring a bell or move the cursor, whatever glyph the screen shows
// for them.
bool cp437_byte_for(char32_t code_point, char& byte);

// Every byte through the glyph table: the text as the PC screen shows it,
// in UTF-8. No byte is treated as a control.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace caps

#endif  // PLATFORM_CP437_H_
