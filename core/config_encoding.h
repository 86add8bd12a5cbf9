#ifndef CORE_CONFIG_ENCODING_H_
#define CORE_CONFIG_ENCODING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace caps {

// How the texts a sysop types (the board's name, the free texts, the disk
// names of the CD-ROM area list) are taken from their files.
enum class ConfigEncoding {
  // A text that is UTF-8 and can be shown in code page 437 is converted;
  // any other stays as its bytes.
  kAutomatic,
  // Every text is its bytes, as DOS read them.
  kCp437,
  // Every text must be UTF-8 that code page 437 can show.
  kUtf8,
};

// The UTF-8 byte order mark an editor may put before a file's first line.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// What became of one text.
enum class TextForm {
  // Kept as its bytes: plain ASCII, read under kCp437, or, under
  // kAutomatic, not UTF-8 or holding a character code page 437 lacks.
  kBytes,
  kConverted,
  // Under kUtf8 only, and the text is unusable: `missing` is its first
  // character without a code-page-437 form.
  kNoCp437Form,
  // Under kUtf8 only, and the text is unusable: it is not UTF-8.
  kNotUtf8,
};

struct Cp437Text {
  TextForm form = TextForm::kBytes;
  std::string text;  // in code page 437; empty for an unusable text
  char32_t missing = 0;
};

// The text in code page 437, from at most its first `max_chars` characters:
// UTF-8 characters where it is converted, bytes where it is kept. Only those
// characters count for the decision; the bytes after them are never looked
// at. A text is converted where those characters are UTF-8, at least one
// of them takes two bytes or more, and each has a code-page-437 form.
Cp437Text text_in_cp437(std::string_view bytes, ConfigEncoding encoding,
                        std::size_t max_chars = std::string_view::npos);

// How many characters of UTF-8 the text holds, a byte that starts none
// counted as one; and whether it might be UTF-8 cut short: every character
// it holds is whole except perhaps the last, and some character takes two
// bytes or more.
std::size_t utf8_character_count(std::string_view bytes);
bool may_be_cut_utf8(std::string_view bytes);
// The bytes the last character of a text that may be cut UTF-8 still lacks;
// 0 where it is whole.
std::size_t utf8_bytes_missing(std::string_view bytes);

// The name a fatal message gives a character: "U+20AC".
std::string code_point_name(char32_t code_point);

}  // namespace caps

#endif  // CORE_CONFIG_ENCODING_H_
