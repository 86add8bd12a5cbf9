/*
 * Checks how a configuration file of six lines is read by position, converted to code page 437 and
 * judged fit to use. The load() helpers run load_config() on bytes in memory with a fixed random
 * source, for the rules on line ends, overlong lines and the header number. settle() goes a step
 * further and passes the loaded file to check_config(), collecting the texts, notes and fatal
 * message so that each file can be compared under every encoding setting. Widths matter
 * throughout: a read takes at most 74 characters, and a text may have 72.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/random.h"
#include "platform/screen_buffer.h"
#include "tests/support/encoding_settings.h"
#include "tests/support/memory_files.h"

namespace caps {
namespace {

// The random source belongs to the caller, who can ask it afterwards how many numbers were drawn.
ToolConfig load(const std::string& bytes, Random& random) {
  MemoryReadableFile file(bytes);
  DosTextReader reader(file);
  return load_config(reader, random);
}

ToolConfig load(const std::string& bytes) {
  FixedRandom random(0);
  return load(bytes, random);
}

std::string five_lines(const std::string& line6) {
  return "Board\r\nAREAS.DAT\r\nFree one\r\nFree two\r\nC:\\CD\\\r\n" + line6;
}

TEST(LoadConfig, ReadsSixLinesByPositionWithCrLfOrLf) {
  for (const char* end : {"\r\n", "\n"}) {
    std::string e = end;
    ToolConfig c = load("My Board" + e + "areas.dat" + e + " first " + e +
                        "second" + e + "/cd/" + e + "7" + e);
    EXPECT_EQ(c.board_name, "My Board");
    EXPECT_EQ(c.list_path, "areas.dat");
    EXPECT_EQ(c.free_text_1, " first ");  // blanks are kept
    EXPECT_EQ(c.free_text_2, "second");
    EXPECT_EQ(c.cdrom_dir, "/cd/");
    EXPECT_EQ(c.header_number, 7);
  }
}

TEST(LoadConfig, HeaderNumberRule) {
  struct Case {
    const char* line6;
    int expected;
  } cases[] = {
      {"7\r\n", 7},   {" 7\r\n", 7},  {"10\r\n", 1}, {"-3\r\n", 1},
      {"9\r\n", 9},   {"+4\r\n", 4},  {"12345\r\n", 1},
      {"   5\r\n", 5},  // the four characters read are the blanks and the 5
      {"5", 5},         // no line end
      {"55", 1},
  };
  for (const Case& c : cases) {
    FixedRandom random(32767);
    EXPECT_EQ(load(five_lines(c.line6), random).header_number, c.expected)
        << c.line6;
    EXPECT_EQ(random.draws(), 0) << c.line6;
  }
}

TEST(LoadConfig, ZeroOrNoDigitsDrawsOnce) {
  // The results fit draw * 10 / 32768 rounded down, with 0 raised to 1: 6553 gives 1, 6554 gives 2
  // and 32767 gives 9. Style 1 therefore takes two tenths of the range, as 3276 and 3277 show on
  // either side of the first step.
  struct Case {
    int draw;
    int expected;
  } cases[] = {{0, 1}, {3276, 1}, {3277, 1}, {6553, 1},
               {6554, 2}, {16384, 5}, {32767, 9}};
  for (const char* line6 : {"0\r\n", "abc\r\n", "", "\r\n"}) {
    for (const Case& c : cases) {
      FixedRandom random(c.draw);
      EXPECT_EQ(load(five_lines(line6), random).header_number, c.expected)
          << line6 << " draw " << c.draw;
      // A result of 0 is turned into 1 and not drawn again, so even a draw of 0 uses up one
      // number.
      EXPECT_EQ(random.draws(), 1);
    }
  }
}

TEST(LoadConfig, ShortFileGivesEmptyLinesAndARandomStyle) {
  FixedRandom random(6554);
  ToolConfig c = load("Board\r\nlist\r\nfree", random);
  // The last line has no line end and still counts; the lines after it are empty, and the empty
  // header number is what causes the draw.
  EXPECT_EQ(c.free_text_1, "free");
  EXPECT_EQ(c.free_text_2, "");
  EXPECT_EQ(c.cdrom_dir, "");
  EXPECT_EQ(c.header_number, 2);
  EXPECT_EQ(random.draws(), 1);
}

TEST(LoadConfig, LongLineRunsOnIntoTheNextRead) {
  std::string long_line(80, 'x');
  ToolConfig c = load(long_line + "\r\nlist\r\nA\r\nB\r\nC\r\n3\r\n");
  // The first read stops after 74 of the 80 characters, the second takes the six left up to the
  // line end, and every later line moves down by one: "list" lands in the first free text.
  EXPECT_EQ(c.board_name, std::string(74, 'x'));
  EXPECT_EQ(c.list_path, std::string(6, 'x'));
  EXPECT_EQ(c.free_text_1, "list");
}

TEST(LoadConfig, CtrlZEndsTheFile) {
  ToolConfig c = load("Board\r\nlist\x1A\r\nA\r\nB\r\nC\r\n3\r\n");
  // What stands before the Ctrl-Z on its line is kept, and the rest of the file, though present,
  // is not read.
  EXPECT_EQ(c.list_path, "list");
  EXPECT_EQ(c.free_text_1, "");
}

TEST(CheckConfigLengths, SeventyTwoFitsSeventyThreeDoesNot) {
  class NullConsole : public Console {
   public:
    void clear_screen() override {}
    void set_color(int) override {}
    void go_to(int c, int r) override {
      column = c;
      row = r;
    }
    void write(std::string_view b) override { written.append(b); }
    void clear_to_end_of_row() override { cleared = true; }
    int column = 0, row = 0;
    bool cleared = false;
    std::string written;
  };
  for (int line = 0; line < 5; ++line) {
    // Both the config and the pointers into it are made anew for each line, so the other four
    // texts are empty and a failure can come from this one alone.
    ToolConfig c;
    std::string* members[] = {&c.board_name, &c.list_path, &c.free_text_1,
                              &c.free_text_2, &c.cdrom_dir};
    *members[line] = std::string(72, 'a');
    NullConsole fits;
    EXPECT_TRUE(check_config_lengths(c, fits));
    EXPECT_EQ(fits.written, "");
    *members[line] = std::string(73, 'a');
    // A second console starts empty, so the message and cursor position checked below come from
    // the 73-character text.
    NullConsole too_long;
    EXPECT_FALSE(check_config_lengths(c, too_long));
    EXPECT_EQ(too_long.written,
              "Configuration File Line To Long!  Please Run Config!!\a\a");
    EXPECT_EQ(too_long.column, 1);
    EXPECT_EQ(too_long.row, 9);
    EXPECT_TRUE(too_long.cleared);
  }
}

// What a run makes of a configuration file under one setting.
struct Settled {
  bool usable = true;
  std::string board_name;
  std::string free_text_1;
  std::vector<std::string> notes;
  std::string fatal;  // row 9, for a file that ends the run
};

constexpr const char* kFileName = "BOARD.CFG";
const std::string kBomNote =
    "The UTF-8 byte order mark at the start of BOARD.CFG was dropped";
const std::string kConvertedNote =
    "The texts of BOARD.CFG were read as UTF-8 and written in code page 437";
// Messages are compared byte for byte, so the spelling and the two bells at the end must match
// what the program writes.
const std::string kTooLong =
    "Configuration File Line To Long!  Please Run Config!!\a\a";

// Follows the order of a real run: load_config() first, then check_config() on its result, with
// the screen gathering notes and reports. A file that ends the run must give exactly one report,
// and a usable one must give none.
Settled settle(const std::string& bytes, ConfigEncoding encoding) {
  MemoryReadableFile file(bytes);
  DosTextReader reader(file);
  FixedRandom random(0);
  ConfigLoad loaded = load_config(reader, random, encoding);
  ScreenBuffer screen;
  Settled settled;
  settled.usable = check_config(loaded, kFileName, screen);
  settled.board_name = loaded.config.board_name;
  settled.free_text_1 = loaded.config.free_text_1;
  settled.notes = screen.notes();
  if (!settled.usable) {
    EXPECT_EQ(screen.reported_messages().size(), 1u);
    // EXPECT_EQ lets the test go on after a failure, so the first message is read only if there is
    // one.
    if (!screen.reported_messages().empty()) {
      settled.fatal = screen.reported_messages()[0];
    }
    // The screen shows the same text, bells aside.
    std::string shown = settled.fatal;
    // A bell sounds without taking a cell of the screen, so it has to go before the row is
    // compared.
    shown.erase(std::remove(shown.begin(), shown.end(), '\a'), shown.end());
    EXPECT_EQ(screen.text_at(1, 9, static_cast<int>(shown.size())), shown);
  } else {
    EXPECT_TRUE(screen.reported_messages().empty());
  }
  return settled;
}

std::string config_with(const std::string& line1,
                        const std::string& line3 = "Free one") {
  return line1 + "\r\nAREAS.DAT\r\n" + line3 + "\r\nFree two\r\nC:\\CD\\\r\n3\r\n";
}

Settled usable(const std::string& name, std::vector<std::string> notes = {},
               const std::string& free_text_1 = "Free one") {
  Settled s;
  s.board_name = name;
  s.free_text_1 = free_text_1;
  s.notes = std::move(notes);
  return s;
}

// The texts stay empty here because the table test compares them for usable files alone; notes are
// still compared, as some are given before the run ends.
Settled fatal(const std::string& message, std::vector<std::string> notes = {}) {
  Settled s;
  s.usable = false;
  s.fatal = message;
  s.notes = std::move(notes);
  return s;
}

const std::string kCafe = "Caf\xC3\xA9";  // "Café" in UTF-8
const std::string kCafe437 = "Caf\x82";
const std::string kBom = "\xEF\xBB\xBF";

TEST(ConfigEncodingTest, EachTextUnderEachSetting) {
  // These are 72 characters in 144 bytes, which fit the limit when converted and exceed it when
  // each byte counts as a character.
  const std::string e_acute_72 = [] {
    std::string s;
    for (int i = 0; i < 72; ++i) s += "\xC3\xA9";
    return s;
  }();
  // Four characters in five bytes and 68 more make 72 characters in 73 bytes, the narrowest case
  // in which counting bytes and counting characters disagree.
  const std::string cafe_72_chars = kCafe + std::string(68, 'x');
  // The order of `expected` must follow kEncodingSettings: the results below are for automatic,
  // then code page 437, then UTF-8.
  struct Case {
    const char* what;
    std::string file;
    // Under each of kEncodingSettings.
    Settled expected[kEncodingSettingCount];
  };
  const Case cases[] = {
      {"ASCII only", config_with("My Board"), usable("My Board"),
       usable("My Board"), usable("My Board")},
      {"Cafe in UTF-8", config_with(kCafe), usable(kCafe437, {kConvertedNote}),
       usable(kCafe), usable(kCafe437, {kConvertedNote})},
      {"euro sign, which code page 437 lacks",
       config_with("Price \xE2\x82\xAC"), usable("Price \xE2\x82\xAC"),
       usable("Price \xE2\x82\xAC"),
       fatal("Configuration File Line 1: U+20AC Not In Code Page 437!  "
             "Please Run Config!!\a\a")},
      {"emoji of four bytes", config_with("Hi \xF0\x9F\x98\x80"),
       usable("Hi \xF0\x9F\x98\x80"), usable("Hi \xF0\x9F\x98\x80"),
       fatal("Configuration File Line 1: U+1F600 Not In Code Page 437!  "
             "Please Run Config!!\a\a")},
      {"a Latin-1 byte alone", config_with("Caf\xE9"), usable("Caf\xE9"),
       usable("Caf\xE9"),
       fatal("Configuration File Line 1 Is Not UTF-8!  Please Run "
             "Config!!\a\a")},
      {"code page 437 box bytes, not UTF-8",
       config_with("\xC9\xCD\xCD\xBB Board \xC8\xBC"),
       usable("\xC9\xCD\xCD\xBB Board \xC8\xBC"),
       usable("\xC9\xCD\xCD\xBB Board \xC8\xBC"),
       fatal("Configuration File Line 1 Is Not UTF-8!  Please Run "
             "Config!!\a\a")},
      {"each line on its own: UTF-8 name, box-byte free text",
       config_with(kCafe, "\xB0\xB1\xB2 Files"),
       usable(kCafe437, {kConvertedNote}, "\xB0\xB1\xB2 Files"),
       usable(kCafe, {}, "\xB0\xB1\xB2 Files"),
       fatal("Configuration File Line 3 Is Not UTF-8!  Please Run "
             "Config!!\a\a",
             {kConvertedNote})},
      {"a free text in UTF-8", config_with("Board", "Gr\xC3\xBC\xC3\x9F" "e"),
       usable("Board", {kConvertedNote}, "Gr\x81\xE1" "e"),
       usable("Board", {}, "Gr\xC3\xBC\xC3\x9F" "e"),
       usable("Board", {kConvertedNote}, "Gr\x81\xE1" "e")},
      {"72 characters in 144 bytes", config_with(e_acute_72),
       usable(std::string(72, '\x82'), {kConvertedNote}), fatal(kTooLong),
       usable(std::string(72, '\x82'), {kConvertedNote})},
      {"72 characters in 73 bytes", config_with(cafe_72_chars),
       usable(kCafe437 + std::string(68, 'x'), {kConvertedNote}),
       fatal(kTooLong),
       usable(kCafe437 + std::string(68, 'x'), {kConvertedNote})},
      {"73 characters are too many converted too",
       config_with(cafe_72_chars + "x"), fatal(kTooLong, {kConvertedNote}),
       fatal(kTooLong), fatal(kTooLong, {kConvertedNote})},
      {"byte order mark alone", kBom, usable("", {kBomNote}, ""),
       usable(kBom, {}, ""), usable("", {kBomNote}, "")},
      {"byte order mark, then a UTF-8 name", kBom + config_with(kCafe),
       usable(kCafe437, {kBomNote, kConvertedNote}), usable(kBom + kCafe),
       usable(kCafe437, {kBomNote, kConvertedNote})},
      {"byte order mark, then 72 characters", kBom + config_with(
                                                  std::string(72, 'n')),
       usable(std::string(72, 'n'), {kBomNote}), fatal(kTooLong),
       usable(std::string(72, 'n'), {kBomNote})},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < kEncodingSettingCount; ++i) {
      const EncodingSetting& setting = kEncodingSettings[i];
      SCOPED_TRACE(std::string(c.what) + ", " + setting.name);
      const Settled& want = c.expected[i];
      Settled got = settle(c.file, setting.encoding);
      EXPECT_EQ(got.usable, want.usable);
      EXPECT_EQ(got.fatal, want.fatal);
      EXPECT_EQ(got.notes, want.notes);
      // An unusable file has no expected texts, so comparing them would fail for no reason.
      if (want.usable) {
        EXPECT_EQ(got.board_name, want.board_name);
        EXPECT_EQ(got.free_text_1, want.free_text_1);
      }
    }
  }
}

TEST(ConfigEncodingTest, PathsAndHeaderNumberStayAsTheyAreRead) {
  // Lines 2 and 5 name files: their bytes are the names, UTF-8 or not.
  const std::string file = kBom + kCafe + "\r\n" + kCafe + ".dat\r\n" +
                           "Caf\xE9\r\n" + "x\r\n" + "/cd/\xE9t\xC3\xA9/\r\n" +
                           "4\r\n";
  for (ConfigEncoding encoding :
       {ConfigEncoding::kAutomatic, ConfigEncoding::kUtf8}) {
    MemoryReadableFile input(file);
    DosTextReader reader(input);
    FixedRandom random(0);
    ConfigLoad loaded = load_config(reader, random, encoding);
    EXPECT_EQ(loaded.config.list_path, kCafe + ".dat");
    EXPECT_EQ(loaded.config.cdrom_dir, "/cd/\xE9t\xC3\xA9/");
    EXPECT_EQ(loaded.config.header_number, 4);
    EXPECT_EQ(random.draws(), 0);
  }
}

TEST(ConfigEncodingTest, UtfEightLineIsReadToItsCharactersNotItsBytes) {
  // 80 characters of two bytes: the read that takes 74 characters leaves
  // six, with the LF, to run on into line 2, as 80 bytes of code page 437
  // would.
  std::string long_name;
  for (int i = 0; i < 80; ++i) long_name += "\xC3\xA9";
  std::string file = long_name + "\r\nlist\r\nA\r\nB\r\nC\r\n3\r\n";
  for (ConfigEncoding encoding :
       {ConfigEncoding::kAutomatic, ConfigEncoding::kUtf8}) {
    MemoryReadableFile input(file, 5);
    DosTextReader reader(input);
    FixedRandom random(0);
    ConfigLoad loaded = load_config(reader, random, encoding);
    EXPECT_EQ(loaded.config.board_name, std::string(74, '\x82'));
    // The first read took 74 characters of two bytes, so the rest starts at byte 148. These 12
    // bytes, six characters, fall to the line that holds a path and are therefore left in UTF-8.
    EXPECT_EQ(loaded.config.list_path, long_name.substr(148));
    EXPECT_EQ(loaded.config.free_text_1, "list");
  }
  // A character cut by the read of 74 is read whole.
  std::string cut = std::string(73, 'x') + "\xE2\x96\x91" + "\r\nlist\r\n";
  MemoryReadableFile input(cut);
  DosTextReader reader(input);
  FixedRandom random(0);
  ConfigLoad loaded = load_config(reader, random, ConfigEncoding::kAutomatic);
  // The 73 letters and the three-byte shade character make 74 characters in 76 bytes. A read that
  // stopped at 74 bytes would split the last character and prevent its conversion to B0.
  EXPECT_EQ(loaded.config.board_name, std::string(73, 'x') + "\xB0");
  // The first read was full before it reached the line end, so the second finds nothing but that
  // line end and "list" moves to the third line.
  EXPECT_EQ(loaded.config.list_path, "");
  EXPECT_EQ(loaded.config.free_text_1, "list");
}

TEST(ReadDecimal, BehavesLikeAtolAndSaturates) {
  // Blanks and a sign may come before the digits, and reading stops at the first other character,
  // so "  -7x" gives -7. In "- 5" the blank after the sign leaves no digits, which gives 0. A
  // number too large stops at the limit of long long; the lowest one is written as a subtraction
  // because its digits alone do not fit the type.
  struct Case {
    const char* text;
    long long expected;
  } cases[] = {{"12", 12},
               {"  -7x", -7},
               {"\t+3", 3},
               {"abc", 0},
               {"", 0},
               {"- 5", 0},
               {"65539", 65539},
               {"99999999999999999999999", 9223372036854775807LL},
               {"-99999999999999999999999", -9223372036854775807LL - 1}};
  for (const Case& c : cases) EXPECT_EQ(read_decimal(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace caps
