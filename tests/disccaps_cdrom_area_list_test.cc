/*
 * Feeds CD-ROM area lists from memory through DosTextReader into CdromAreaList and checks the
 * areas, disk names and errors that come out. The path is the same throughout: a MemoryFile under
 * the reader, the reader under the list, one call of skip_to_areas, then next_cdrom_area for what
 * follows. read_areas flattens a whole list into strings that can be compared at once, while
 * read_disk_name looks at a single name under one encoding setting. An area carries the disk name
 * in force when its line is read, so the order of the lines decides many of the results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "disccaps/cdrom_area_list.h"
#include "tests/support/encoding_settings.h"

namespace caps {
namespace {

// A list held in memory; a read past `fail_at` bytes reports an error.
class MemoryFile : public ReadableFile {
 public:
  explicit MemoryFile(std::string bytes,
                      std::size_t fail_at = std::string::npos)
      : bytes_(std::move(bytes)), fail_at_(fail_at) {}

  // Stops short at `fail_at_`, so the bytes before the failing point are delivered first and only
  // the next call returns -1. With `fail_at_` at 25 and a large buffer, the first call gives 25
  // bytes and the second gives -1. At the end of the bytes the count is 0, which is the end of the
  // file and not an error.
  long read(char* buffer, std::size_t size) override {
    if (position_ >= fail_at_) return -1;
    std::size_t end = std::min({bytes_.size(), fail_at_, position_ + size});
    std::size_t count = end - position_;
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ = end;
    return static_cast<long>(count);
  }
  bool rewind() override {
    position_ = 0;
    return true;
  }
  bool identity(FileIdentity&) override { return false; }

 private:
  std::string bytes_;
  std::size_t fail_at_;
  std::size_t position_ = 0;
};

// Every area the reader yields, as "disk name|listing path", a refused one
// marked "TOO LONG ".
std::vector<std::string> read_areas(const std::string& list,
                                    std::size_t fail_at = std::string::npos) {
  // Each object is built on the one before it, so this order of declaration also keeps the file
  // and the reader alive until the list is gone.
  MemoryFile file(list, fail_at);
  DosTextReader in(file);
  CdromAreaList areas(in);
  // Has to come before the first next_cdrom_area: it uses up the lines as far as the one with the
  // Areas mark, which would otherwise be left for next_cdrom_area to meet.
  areas.skip_to_areas();
  std::vector<std::string> out;
  CdromArea area;
  for (;;) {
    CdromAreaRead read = areas.next_cdrom_area(area);
    if (read == CdromAreaRead::kEndOfList) break;
    // EXPECT and not ASSERT, because an ASSERT macro returns without a value and this function
    // returns one. The loop goes on after a failure here.
    EXPECT_NE(read, CdromAreaRead::kUnusableDiskName);
    std::string text = area.disk_name + "|" + area.listing_path;
    out.push_back(read == CdromAreaRead::kPathTooLong ? "TOO LONG " + text
                                                      : text);
  }
  return out;
}

using Areas = std::vector<std::string>;

// A literal that may hold NUL bytes.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
  // N counts the NUL that ends the literal, so N - 1 leaves it out. Giving the length keeps the
  // NULs inside, where a conversion from a plain pointer would stop at the first.
  return std::string(text, N - 1);
}

TEST(CdromAreaListTest, SmallListReadsAsItsExampleSays) {
  std::string list =
      "; the board's CD-ROM areas\n"
      "[Areas]\n"
      "DiskName Shareware Disc One\n"
      "TagChar *\n"
      "DelChar -\n"
      "; utilities first\n"
      "1  C:\\CDLIST\\UTILS.BBS\n"
      "2 C:\\CDLIST\\GAMES.BBS\n"
      "DiskName Clip Art\n"
      "3 C:\\CDLIST\\ART.BBS\n";
  EXPECT_EQ(read_areas(list), (Areas{
                                  "Shareware Disc One|C:\\CDLIST\\UTILS.BBS",
                                  "Shareware Disc One|C:\\CDLIST\\GAMES.BBS",
                                  "Clip Art|C:\\CDLIST\\ART.BBS",
                              }));
}

struct LineCase {
  const char* name;
  std::string section;  // the lines after the "Areas" line
  Areas expected;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class AreaSectionLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(AreaSectionLineTest, ReadsTheSection) {
  EXPECT_EQ(read_areas("[Areas]\n" + GetParam().section), GetParam().expected);
}

const std::string k30 = "abcdefghijklmnopqrstuvwxyz0123";
// Exactly the longest listing path accepted; one more character and it is refused.
const std::string k72(72, 'p');

// A disk name is what stands from the 10th character of the line on, at most 21 characters,
// wherever the keyword is. In "  DiskName Foo Bar" the 10th character is the last letter of the
// keyword, hence "e Foo Bar". For the split in the reader's buffer, the Areas line takes 8 bytes
// and "1 " with its 65,523 letters takes 65,525, so the first 65,536 bytes of the list end after
// "Tag".
INSTANTIATE_TEST_SUITE_P(
    Kinds, AreaSectionLineTest,
    testing::Values(
        LineCase{"NoDiskNameBeforeTheFirst", "1 a.bbs\n", {"|a.bbs"}},
        LineCase{"CommentOnlyAsFirstCharacter",
                 ";1 a.bbs\n  ;x b.bbs\n",
                 {"|;x b.bbs"}},
        LineCase{"CommentBeatsDiskName",
                 "DiskName One\n; DiskName Two\n1 a.bbs\n",
                 {"One|a.bbs"}},
        LineCase{"KeywordInOtherCaseIsAnAreaLine",
                 "diskname Foo\nDISKNAME Bar\n",
                 {"|Foo", "|Bar"}},
        LineCase{"KeywordWithoutItsSpaceIsAnAreaLine",
                 "DiskNameFoo x.bbs\n1 C:\\DiskName.bbs\n",
                 {"|x.bbs", "|C:\\DiskName.bbs"}},
        LineCase{"KeywordAnywhereInTheLine",
                 "1 C:\\DiskName X\\a.bbs\n2 b.bbs\n",
                 {"Name X\\a.bbs|b.bbs"}},
        LineCase{"DiskNameCutAtTheThirtiethCharacter",
                 "DiskName " + k30 + "\n1 a.bbs\n",
                 {k30.substr(0, 21) + "|a.bbs"}},
        LineCase{"DiskNameFromTheTenthCharacterWhereverTheKeyword",
                 "  DiskName Foo Bar\n1 a.bbs\n",
                 {"e Foo Bar|a.bbs"}},
        LineCase{"DiskNameKeepsTrailingSpaces",
                 "DiskName Disc  \n1 a.bbs\n",
                 {"Disc  |a.bbs"}},
        LineCase{
            "EmptyDiskName", "DiskName One\nDiskName \n1 a.bbs\n", {"|a.bbs"}},
        LineCase{"TagCharAndDelCharLinesIgnored",
                 "TagChar +\nDelChar -\n1 C:\\TagChar x.bbs\n"
                 "x DelChar \nTagChar-x y.bbs\n",
                 {"|y.bbs"}},
        LineCase{"DiskNameBeatsTagChar",
                 "DiskName TagChar x\n1 a.bbs\n",
                 {"TagChar x|a.bbs"}},
        LineCase{"SecondAreasLineIsAnAreaLine",
                 "Areas C:\\x.bbs\n[Areas]\n",
                 {"|C:\\x.bbs"}},
        LineCase{"FirstWordAndItsSpacesSkipped",
                 "17     C:\\my dir\\a.bbs  \n",
                 {"|C:\\my dir\\a.bbs  "}},
        LineCase{"LeadingSpacesMakeAnEmptyFirstWord",
                 "   C:\\a.bbs\n",
                 {"|C:\\a.bbs"}},
        LineCase{
            "FirstWordAndSpacesOnlyGiveAnEmptyPath", "1   \n2 \n", {"|", "|"}},
        LineCase{
            "LineWithoutSpaceSkipped", "\nC:\\a.bbs\n\n1 b.bbs\n", {"|b.bbs"}},
        LineCase{"LastLineWithoutLineFeedReadWhole",
                 "1 a.bbs\n2 C:\\last.bbs",
                 {"|a.bbs", "|C:\\last.bbs"}},
        LineCase{"PathOf72Accepted", "1 " + k72 + "\n", {"|" + k72}},
        LineCase{"PathOf73Refused",
                 "1 " + k72 + "q\n2 b.bbs\n",
                 {"TOO LONG |" + k72 + "q", "|b.bbs"}},
        // Only one byte past the limit is kept: the path is refused anyway.
        LineCase{"OverLongLineReadWhole",
                 "DiskName Big\n1 " + std::string(300, 'x') +
                     " C:\\tail.bbs\n2 b.bbs\n",
                 {"TOO LONG Big|" + std::string(73, 'x'), "Big|b.bbs"}},
        // Lines longer than the reader's buffer, keywords anywhere in them.
        LineCase{"KeywordFarIntoALongLine",
                 "DiskName Far\n1 " + std::string(200000, 'x') +
                     " TagChar x\n2 " + std::string(70000, 'y') +
                     "DiskName \n3 c.bbs\n",
                 {std::string(21, 'y') + "|c.bbs"}},
        LineCase{"LongFirstWordThenThePath",
                 std::string(150000, 'w') + "   C:\\a.bbs\n" +
                     std::string(70000, 'v') + std::string(70000, ' ') +
                     "b.bbs\n",
                 {"|C:\\a.bbs", "|b.bbs"}},
        // A keyword split by the line's head and by the reader's buffer.
        LineCase{"KeywordAcrossTheLinesHead",
                 std::string(250, 'x') + "DiskName y\n1 a.bbs\n",
                 {std::string(21, 'x') + "|a.bbs"}},
        LineCase{"KeywordAcrossTheReadersBuffer",
                 "1 " + std::string(65523, 'p') + "TagChar \n2 b.bbs\n",
                 {"|b.bbs"}},
        LineCase{"LongDiskNameLineKeepsItsStart",
                 "DiskName Long Name " + std::string(100000, 'n') +
                     "\n1 a.bbs\n",
                 {"Long Name nnnnnnnnnnn|a.bbs"}},
        LineCase{"CtrlZEndsTheList",
                 "1 a.bbs\n2 b.b\x1A"
                 "bs\n3 c.bbs\n",
                 {"|a.bbs", "|b.b"}},
        LineCase{"NulEndsTheLinesText",
                 bytes("1 a.bbs\0 junk\nDiskName X\0Y\n2 b.bbs\n"),
                 {"|a.bbs", "X|b.bbs"}}),
    [](const testing::TestParamInfo<LineCase>& info) {
      return std::string(info.param.name);
    });

TEST(CdromAreaListTest, LinesBeforeTheAreasLineIgnored) {
  // The mark counts anywhere in its line. The DiskName line before it is ignored too, which is why
  // the one area has an empty disk name.
  std::string list =
      "DiskName Early\n"
      "1 C:\\early.bbs\n"
      "; a remark\n"
      "Section [Areas] here\n"
      "2 C:\\late.bbs\n";
  EXPECT_EQ(read_areas(list), (Areas{"|C:\\late.bbs"}));
}

TEST(CdromAreaListTest, AreasMarkIsCaseSensitive) {
  EXPECT_EQ(read_areas("[areas]\n[AREAS]\n1 a.bbs\n"), Areas{});
}

TEST(CdromAreaListTest, NoAreasLineGivesNoAreas) {
  // A missing mark is no error: the search runs to the end of the bytes and the next read says the
  // list has ended. The empty list goes the same way.
  EXPECT_EQ(read_areas("DiskName One\n1 a.bbs\n2 b.bbs"), Areas{});
  EXPECT_EQ(read_areas(""), Areas{});
}

TEST(CdromAreaListTest, CrLfAndLfListsGiveTheSameAreas) {
  std::string lf =
      "[Areas]\nDiskName Disc One\n1 C:\\a.bbs\n;x\nDiskName Two\n2 b.bbs\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  Areas expected{"Disc One|C:\\a.bbs", "Two|b.bbs"};
  EXPECT_EQ(read_areas(lf), expected);
  EXPECT_EQ(read_areas(crlf), expected);
  // A CR anywhere is dropped, not only before a line feed.
  EXPECT_EQ(read_areas("[Areas]\n1 C:\\a\r.bbs\n"), Areas{"|C:\\a.bbs"});
}

TEST(CdromAreaListTest, ReadErrorEndsTheListWithoutItsPartLine) {
  // The Areas line and the first area take 8 bytes each and the second line has 9 before "here",
  // so the bytes stop at 25. What was read of that line is dropped, whereas a last line that
  // merely lacks its line feed is read whole.
  std::string list = "[Areas]\n1 a.bbs\n2 C:\\cut\\here.bbs\n";
  // The error strikes in the middle of the second area line.
  EXPECT_EQ(read_areas(list, list.find("here")), (Areas{"|a.bbs"}));
}

// What the reader makes of one disk name line under a setting: the name of
// the area after it, whether names were converted, or the line it stopped
// at and why.
struct DiskNameRead {
  std::string name;
  bool converted = false;
  long long unusable_line = 0;
  TextForm unusable = TextForm::kBytes;
  // The character that has no form in code page 437, or 0 for the other outcomes.
  char32_t missing = 0;
};

DiskNameRead read_disk_name(const std::string& name_line,
                            ConfigEncoding encoding) {
  MemoryFile file("[Areas]\r\n; remark\r\n" + name_line + "\r\n1 a.bbs\r\n");
  DosTextReader in(file);
  CdromAreaList list(in, encoding);
  list.skip_to_areas();
  CdromArea area;
  DiskNameRead got;
  CdromAreaRead read = list.next_cdrom_area(area);
  if (read == CdromAreaRead::kUnusableDiskName) {
    // On this result area.line_number is the disk name's line, and the list itself says why it
    // stopped. The early return leaves the name empty and `converted` false, as the expected
    // values for a refused name have them.
    got.unusable_line = area.line_number;
    got.unusable = list.unusable_disk_name().form;
    got.missing = list.unusable_disk_name().missing;
    return got;
  }
  EXPECT_EQ(read, CdromAreaRead::kArea);
  got.name = area.disk_name;
  got.converted = list.disk_names_converted();
  return got;
}

TEST(CdromAreaListTest, DiskNamesUnderEachSetting) {
  // 30 characters in 60 bytes, so a cut at 21 characters and a cut at 21 bytes give different
  // names.
  std::string e_acute_30;
  for (int i = 0; i < 30; ++i) e_acute_30 += "\xC3\xA9";
  // 20 characters of three bytes, then one of four.
  std::string blocks_then_emoji;
  for (int i = 0; i < 20; ++i) blocks_then_emoji += "\xE2\x96\x88";
  blocks_then_emoji += "\xF0\x9F\x98\x80";
  struct Expected {
    std::string name;  // empty with an unusable form
    bool converted;
    TextForm unusable;
    char32_t missing;
  };
  auto kept = [](const std::string& name) {
    return Expected{name, false, TextForm::kBytes, 0};
  };
  auto converted = [](const std::string& name) {
    return Expected{name, true, TextForm::kBytes, 0};
  };
  auto no_form = [](char32_t missing) {
    return Expected{"", false, TextForm::kNoCp437Form, missing};
  };
  const Expected not_utf8{"", false, TextForm::kNotUtf8, 0};
  struct Case {
    const char* what;
    std::string line;
    // Under each of kEncodingSettings.
    Expected expected[kEncodingSettingCount];
  };
  // The results stand in the order of kEncodingSettings. As the rows show, the first setting
  // converts a name if it can and otherwise keeps its bytes, the second keeps the bytes whatever
  // they are, and the third converts or refuses. Kept bytes are cut at 21, which for the blocks
  // before the emoji is seven whole characters of three bytes.
  const Case cases[] = {
      {"ASCII", "DiskName Disc One",
       {kept("Disc One"), kept("Disc One"), kept("Disc One")}},
      {"Cafe", "DiskName Caf\xC3\xA9 Tunes",
       {converted("Caf\x82 Tunes"), kept("Caf\xC3\xA9 Tunes"),
        converted("Caf\x82 Tunes")}},
      // Cut to 21 characters once converted: 21 bytes of code page 437
      // from 42 of UTF-8, where the bytes would give 21 bytes, half an é.
      {"cut after conversion", "DiskName " + e_acute_30,
       {converted(std::string(21, '\x82')), kept(e_acute_30.substr(0, 21)),
        converted(std::string(21, '\x82'))}},
      // The 21 characters the name keeps decide; the emoji is the 21st.
      {"emoji as the last character kept", "DiskName " + blocks_then_emoji,
       {kept(blocks_then_emoji.substr(0, 21)),
        kept(blocks_then_emoji.substr(0, 21)), no_form(0x1F600)}},
      {"euro sign", "DiskName 5 \xE2\x82\xAC Disc",
       {kept("5 \xE2\x82\xAC Disc"), kept("5 \xE2\x82\xAC Disc"),
        no_form(0x20AC)}},
      {"a Latin-1 byte alone", "DiskName Caf\xE9",
       {kept("Caf\xE9"), kept("Caf\xE9"), not_utf8}},
      {"code page 437 box bytes", "DiskName \xCD\xCD Disc \xCD\xCD",
       {kept("\xCD\xCD Disc \xCD\xCD"), kept("\xCD\xCD Disc \xCD\xCD"),
        not_utf8}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < kEncodingSettingCount; ++i) {
      const EncodingSetting& setting = kEncodingSettings[i];
      SCOPED_TRACE(std::string(c.what) + ", " + setting.name);
      const Expected& want = c.expected[i];
      DiskNameRead got = read_disk_name(c.line, setting.encoding);
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.converted, want.converted);
      EXPECT_EQ(got.unusable, want.unusable);
      EXPECT_EQ(got.missing, want.missing);
      EXPECT_EQ(got.unusable_line, want.unusable == TextForm::kBytes ? 0 : 3);
    }
  }
}

TEST(CdromAreaListTest, EachDiskNameIsDecidedOnItsOwn) {
  // The middle name is three bytes that cannot begin a UTF-8 character, so it is kept as bytes,
  // though the name before it was converted.
  MemoryFile file(
      "[Areas]\r\nDiskName Caf\xC3\xA9\r\n1 a.bbs\r\nDiskName \xB0\xB1\xB2"
      "\r\n2 b.bbs\r\nDiskName Plain\r\n3 c.bbs\r\n");
  DosTextReader in(file);
  CdromAreaList list(in, ConfigEncoding::kAutomatic);
  list.skip_to_areas();
  CdromArea area;
  std::vector<std::string> names;
  // Ends on anything but an area, so a refused name would show as too short a list of names.
  while (list.next_cdrom_area(area) == CdromAreaRead::kArea) {
    names.push_back(area.disk_name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Caf\x82", "\xB0\xB1\xB2", "Plain"}));
  // Stays true once a name was converted, though the two names after it were not.
  EXPECT_TRUE(list.disk_names_converted());
}

}  // namespace
}  // namespace caps
