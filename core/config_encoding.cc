/*
 * Turns UTF-8 text into code page 437 and measures text that a bounded read may have cut inside a
 * character. Everything rests on one strict decoder, which tells a whole character from a cut one
 * and from an invalid one, and the other functions walk a text by the lengths it gives. Conversion
 * is all or nothing: one character that fails gives up the whole text, as raw bytes or as an
 * unusable result depending on the encoding. No state is kept between calls.
 */
#include "core/config_encoding.h"

#include "core/screen_text.h"
#include "platform/cp437.h"

namespace caps {

namespace {

constexpr unsigned char kFirstContinuation = 0x80;
constexpr unsigned char kLastContinuation = 0xBF;
constexpr unsigned char kFirstBeyondAscii = 0x80;

enum class Utf8Step {
  kWhole,
  kCut,  // a right start, but the text ends before the character does
  kInvalid,
};

struct Utf8Character {
  Utf8Step step = Utf8Step::kInvalid;
  char32_t code_point = 0;
  // The bytes it takes; for a cut one, the bytes it would take.
  std::size_t length = 1;
};

// The character at `at` by the strict rule: no overlong form, no surrogate,
// nothing above U+10FFFF.
Utf8Character character_at(std::string_view bytes, std::size_t at) {
  Utf8Character c;
  auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < kFirstBeyondAscii) {
    c.step = Utf8Step::kWhole;
    c.code_point = lead;
    return c;
  }
  // The range of the byte after the lead, which rules out what is not a
  // character; every later byte is any continuation byte.
  unsigned char low = kFirstContinuation;
  unsigned char high = kLastContinuation;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    c.length = 2;
    c.code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    c.length = 3;
    c.code_point = lead & 0x0F;
    // After 0xE0 a lower byte would be an overlong form; after 0xED a higher one would be a
    // surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    c.length = 4;
    c.code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return c;
  }
  for (std::size_t i = 1; i < c.length; ++i) {
    // Reached only when the bytes present passed their range checks, so E2 at the end is cut but
    // E2 41 is invalid.
    if (at + i >= bytes.size()) {
      c.step = Utf8Step::kCut;
      return c;
    }
    auto next = static_cast<unsigned char>(bytes[at + i]);
    if (next < low || next > high) return c;
    low = kFirstContinuation;
    high = kLastContinuation;
    // Each later byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    c.code_point = (c.code_point << 6) | (next & 0x3F);
  }
  c.step = Utf8Step::kWhole;
  return c;
}

Cp437Text kept_bytes(std::string_view bytes, std::size_t max_chars) {
  Cp437Text kept;
  kept.text = std::string(bytes.substr(0, max_chars));
  return kept;
}

Cp437Text unusable(TextForm form, char32_t missing = 0) {
  Cp437Text text;
  text.form = form;
  text.missing = missing;
  return text;
}

}  // namespace

Cp437Text text_in_cp437(std::string_view bytes, ConfigEncoding encoding,
                        std::size_t max_chars) {
  if (encoding == ConfigEncoding::kCp437) return kept_bytes(bytes, max_chars);
  const bool required = encoding == ConfigEncoding::kUtf8;
  Cp437Text converted;
  converted.form = TextForm::kConverted;
  bool beyond_ascii = false;
  std::size_t at = 0;
  for (std::size_t chars = 0; at < bytes.size() && chars < max_chars; ++chars) {
    Utf8Character c = character_at(bytes, at);
    // A character cut at the end fails here just as an invalid one does.
    if (c.step != Utf8Step::kWhole) {
      return required ? unusable(TextForm::kNotUtf8)
                      : kept_bytes(bytes, max_chars);
    }
    char byte = static_cast<char>(c.code_point);
    if (c.code_point >= kFirstBeyondAscii) {
      beyond_ascii = true;
      if (!cp437_byte_for(c.code_point, byte)) {
        return required ? unusable(TextForm::kNoCp437Form, c.code_point)
                        : kept_bytes(bytes, max_chars);
      }
    }
    converted.text += byte;
    at += c.length;
  }
  // Plain ASCII is the same in both, and is left as it was read.
  if (!beyond_ascii) return kept_bytes(bytes, max_chars);
  return converted;
}

std::size_t utf8_character_count(std::string_view bytes) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < bytes.size(); ++count) {
    Utf8Character c = character_at(bytes, at);
    if (c.step == Utf8Step::kWhole) {
      at += c.length;
    } else if (c.step == Utf8Step::kCut) {
      at = bytes.size();
    } else {
      // Steps one byte, not `length`, since the byte that broke the sequence may start a character
      // itself: C3 41 counts as two.
      ++at;
    }
  }
  return count;
}

bool may_be_cut_utf8(std::string_view bytes) {
  bool beyond_ascii = false;
  for (std::size_t at = 0; at < bytes.size();) {
    Utf8Character c = character_at(bytes, at);
    if (c.step == Utf8Step::kInvalid) return false;
    // Tested before the cut ends the loop, so that a lone lead byte at the end, such as C3, is
    // enough for true.
    if (c.length > 1) beyond_ascii = true;
    if (c.step == Utf8Step::kCut) break;
    at += c.length;
  }
  return beyond_ascii;
}

std::size_t utf8_bytes_missing(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    Utf8Character c = character_at(bytes, at);
    // For a text ending in E2 82 this is 3 - 2 = 1; it is never 0 for a cut character.
    if (c.step == Utf8Step::kCut) return c.length - (bytes.size() - at);
    at += c.step == Utf8Step::kWhole ? c.length : 1;
  }
  return 0;
}

std::string code_point_name(char32_t code_point) {
  return format_text("U+%04lX", static_cast<unsigned long>(code_point));
}

}  // namespace caps
