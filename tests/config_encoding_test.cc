/*
 * Checks the conversion between Unicode and code page 437 that configuration texts go through. The
 * reverse table is tested first, byte by byte, as text_in_cp437() can write no character that
 * lacks a byte there. Then whole texts are converted under the automatic, UTF-8 and code page 437
 * settings, with and without a limit on the characters kept. The last tests cover the helpers that
 * count characters and recognise a UTF-8 character cut short.
 */
#include "core/config_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace caps {
namespace {

TEST(Cp437ReverseTest, EveryPrintingByteComesBackFromItsGlyph) {
  for (int value = 0; value < 256; ++value) {
    char byte = static_cast<char>(value);
    char back = 0;
    bool control = value < 0x20 || value == 0x7F;
    // Control bytes have glyphs too, but those must not convert back. Byte 0x00 is the exception,
    // because its glyph is a blank: the call succeeds and gives 0x20.
    EXPECT_EQ(cp437_byte_for(cp437_code_point(byte), back), !control || value == 0)
        << value;
    // The blank of 0x00 is the space's glyph, and comes back as the space.
    if (!control) {
      EXPECT_EQ(back, byte) << value;
    }
  }
}

TEST(Cp437ReverseTest, NoCharacterBecomesAControlByte) {
  char byte = 'x';
  // ☺ (0x01), • (0x07, the bell), ◙ (0x0A, LF), ♪ (0x0D, CR), → (0x1A,
  // Ctrl-Z), ⌂ (0x7F): a header holding such a byte would ring, break its
  // row or end the listing.
  for (char32_t glyph : {0x263A, 0x2022, 0x25D9, 0x266A, 0x2192, 0x2302}) {
    EXPECT_FALSE(cp437_byte_for(glyph, byte)) << std::hex << glyph;
  }
  EXPECT_TRUE(cp437_byte_for(0x0020, byte));
  EXPECT_EQ(byte, ' ');
  // The no-break space has its own byte, 0xFF, and must not be folded into the ordinary space.
  EXPECT_TRUE(cp437_byte_for(0x00A0, byte));
  EXPECT_EQ(byte, '\xFF');
  for (char32_t missing : {0x20AC, 0x1F600, 0x00C0, 0x0000, 0x10FFFF}) {
    EXPECT_FALSE(cp437_byte_for(missing, byte)) << std::hex << missing;
  }
}

TEST(TextInCp437Test, OnlyStrictUtf8IsConverted) {
  // `automatic` and `utf8` are the forms expected under those two settings. Malformed text is kept
  // as bytes under the first and refused under the second.
  struct Case {
    const char* what;
    std::string bytes;
    TextForm automatic;
    TextForm utf8;
    std::string converted;  // where converted
  } cases[] = {
      {"two-byte", "\xC3\xA9t\xC3\xA9", TextForm::kConverted,
       TextForm::kConverted, "\x82t\x82"},
      {"three-byte box", "\xE2\x95\x94\xE2\x95\x90", TextForm::kConverted,
       TextForm::kConverted, "\xC9\xCD"},
      {"ASCII", "plain", TextForm::kBytes, TextForm::kBytes, ""},
      {"empty", "", TextForm::kBytes, TextForm::kBytes, ""},
      {"overlong slash", "a\xC0\xAF", TextForm::kBytes, TextForm::kNotUtf8, ""},
      {"surrogate", "\xED\xA0\x80", TextForm::kBytes, TextForm::kNotUtf8, ""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", TextForm::kBytes,
       TextForm::kNotUtf8, ""},
      {"cut at the end", "\xC3\xA9\xC3", TextForm::kBytes, TextForm::kNotUtf8,
       ""},
      {"lone continuation", "\xA9", TextForm::kBytes, TextForm::kNotUtf8, ""},
      {"no form", "\xC3\xA9\xC3\x80", TextForm::kBytes, TextForm::kNoCp437Form,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cp437Text automatic = text_in_cp437(c.bytes, ConfigEncoding::kAutomatic);
    EXPECT_EQ(automatic.form, c.automatic);
    // Text that is not converted comes back unchanged. In the "no form" case the leading é could
    // be converted, but the À after it cannot, so the whole text stays as it was.
    EXPECT_EQ(automatic.text,
              c.automatic == TextForm::kConverted ? c.converted : c.bytes);
    Cp437Text required = text_in_cp437(c.bytes, ConfigEncoding::kUtf8);
    EXPECT_EQ(required.form, c.utf8);
    if (c.utf8 == TextForm::kNoCp437Form) {
      // The missing character is À, U+00C0, spelled C3 80 in that case; the é before it has a byte
      // and is not the one named.
      EXPECT_EQ(required.missing, 0xC0u);
    }
    Cp437Text bytes = text_in_cp437(c.bytes, ConfigEncoding::kCp437);
    EXPECT_EQ(bytes.form, TextForm::kBytes);
    EXPECT_EQ(bytes.text, c.bytes);
  }
}

TEST(TextInCp437Test, OnlyTheCharactersKeptDecide) {
  // What follows the fourth character is never looked at.
  Cp437Text cut = text_in_cp437("Caf\xC3\xA9\xE9\xFF", ConfigEncoding::kUtf8, 4);
  // The four characters take five bytes, C a f C3 A9. The stray E9 FF behind them would make the
  // whole text invalid if it were read.
  EXPECT_EQ(cut.form, TextForm::kConverted);
  EXPECT_EQ(cut.text, "Caf\x82");
  // Kept as bytes, the text is cut to as many bytes.
  Cp437Text bytes =
      text_in_cp437("Caf\xE9 \xC3\xA9", ConfigEncoding::kAutomatic, 4);
  EXPECT_EQ(bytes.form, TextForm::kBytes);
  EXPECT_EQ(bytes.text, "Caf\xE9");
  // Four ASCII characters: nothing to convert in what is kept.
  Cp437Text ascii = text_in_cp437("Cafe\xC3\xA9", ConfigEncoding::kAutomatic, 4);
  EXPECT_EQ(ascii.form, TextForm::kBytes);
  EXPECT_EQ(ascii.text, "Cafe");
}

TEST(Utf8ReadTest, CountsAndCutCharacters) {
  EXPECT_EQ(utf8_character_count("Caf\xC3\xA9"), 4u);
  // A character cut short counts as one, and each E9 below counts by itself, since no continuation
  // byte follows it.
  EXPECT_EQ(utf8_character_count("\xE2\x96"), 1u);
  EXPECT_EQ(utf8_character_count("\xE9\xE9"), 2u);
  EXPECT_TRUE(may_be_cut_utf8("Caf\xC3\xA9"));
  EXPECT_TRUE(may_be_cut_utf8("ab\xE2\x96"));
  EXPECT_FALSE(may_be_cut_utf8("plain"));
  // The final E9 could open a three-byte character whose rest was cut off. In the next two cases
  // another byte follows the opening one, which proves the text malformed, not cut.
  EXPECT_TRUE(may_be_cut_utf8("\xC3\xA9\xE9"));
  EXPECT_FALSE(may_be_cut_utf8("\xC3\xA9\xE9x"));
  EXPECT_FALSE(may_be_cut_utf8("\xC3\xA9\xC3 "));
  // E2 opens a character of three bytes and two are present, so one is missing; F0 opens one of
  // four, so three are.
  EXPECT_EQ(utf8_bytes_missing("ab\xE2\x96"), 1u);
  EXPECT_EQ(utf8_bytes_missing("ab\xF0"), 3u);
  EXPECT_EQ(utf8_bytes_missing("ab\xC3\xA9"), 0u);
}

TEST(Utf8ReadTest, CodePointNames) {
  EXPECT_EQ(code_point_name(0x20AC), "U+20AC");
  EXPECT_EQ(code_point_name(0xE9), "U+00E9");
  EXPECT_EQ(code_point_name(0x1F600), "U+1F600");
}

}  // namespace
}  // namespace caps
