/*
 * Feeds lists held in memory through DosTextReader and CdromAreaList and compares the areas that
 * come out with flat strings. read_areas drives the sequence: skip to the Areas line, then ask for
 * one area after another until the end of the list. The disk name travels with each area because a
 * DiskName line holds for the area lines after it until the next one replaces it. The table of
 * LineCase values covers the line rules one by one, and the plain tests cover the Areas mark, line
 * ends and a read error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "disccaps/cdrom_area_list.h"

namespace caps {
namespace {

// A list held in memory; a read past `fail_at` bytes reports an error.
class MemoryFile : public ReadableFile {
 public:
  // The default npos lies beyond the length of the list, so no read fails unless a test asks for
  // it.
  explicit MemoryFile(std::string bytes,
                      std::size_t fail_at = std::string::npos)
      : bytes_(std::move(bytes)), fail_at_(fail_at) {}

  long read(char* buffer, std::size_t size) override {
    // The bytes before fail_at_ are handed out first and the error comes on the following call.
    // With 10 bytes, fail_at 6 and a size of 4, the calls return 4, 2 and then -1.
    if (position_ >= fail_at_) return -1;
    // The end never falls behind position_, which was itself cut to the same limits, so count
    // cannot wrap. Once all bytes are read, count is 0, which tells the reader that the file has
    // ended.
    std::size_t end = std::min({bytes_.size(), fail_at_, position_ + size});
    std::size_t count = end - position_;
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ = end;
    return static_cast<long>(count);
  }
  // The failure point stays in force after a rewind, since only the position is reset.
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
  // The file comes first because the reader is built on it and the list on the reader; locals are
  // destroyed in reverse order, so neither outlives what it was built on.
  MemoryFile file(list, fail_at);
  DosTextReader in(file);
  CdromAreaList areas(in);
  // This must precede the first request for an area. If there is no Areas line it uses up the
  // list, and the loop below ends on its first pass.
  areas.skip_to_areas();
  std::vector<std::string> out;
  CdromArea area;
  for (;;) {
    CdromAreaRead read = areas.next_cdrom_area(area);
    // A path that is too long does not end the loop: the area is recorded with its mark and
    // reading goes on, so a test can see that the lines after it are still read.
    if (read == CdromAreaRead::kEndOfList) break;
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
  // N counts the terminating NUL the compiler adds, so N - 1 keeps the embedded NULs and drops
  // just that one. The plain constructor from a pointer would stop at the first NUL.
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

// One section and the areas it must yield. The name becomes part of the test's name, where
// GoogleTest takes only letters, digits and underscores.
struct LineCase {
  const char* name;
  std::string section;  // the lines after the "Areas" line
  Areas expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the object's bytes.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class AreaSectionLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(AreaSectionLineTest, ReadsTheSection) {
  EXPECT_EQ(read_areas("[Areas]\n" + GetParam().section), GetParam().expected);
}

// Exactly 30 and 72 characters, the lengths the cases below cut at or go one past.
const std::string k30 = "abcdefghijklmnopqrstuvwxyz0123";
const std::string k72(72, 'p');

// Several lengths are chosen to hit a boundary. "DiskName " takes 9 of the 30 characters kept, so
// 21 are left for the name. With two spaces in front of the keyword, the tenth character is its
// final "e", hence "e Foo Bar". In the buffer case the mark line (8 bytes), "1 " and 65523 filler
// bytes put "TagChar " at offset 65533, across 65536. The Ctrl-Z literal is split in two because
// the "b" after it would be read as another hex digit.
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

// The early DiskName must not leak into the section, so the late area has an empty disk name. The
// mark counts although other text stands around it in its line.
TEST(CdromAreaListTest, LinesBeforeTheAreasLineIgnored) {
  std::string list =
      "DiskName Early\n"
      "1 C:\\early.bbs\n"
      "; a remark\n"
      "Section [Areas] here\n"
      "2 C:\\late.bbs\n";
  EXPECT_EQ(read_areas(list), (Areas{"|C:\\late.bbs"}));
}

// The area line would be valid after a real mark, so an empty result shows that neither spelling
// opened the section.
TEST(CdromAreaListTest, AreasMarkIsCaseSensitive) {
  EXPECT_EQ(read_areas("[areas]\n[AREAS]\n1 a.bbs\n"), Areas{});
}

TEST(CdromAreaListTest, NoAreasLineGivesNoAreas) {
  EXPECT_EQ(read_areas("DiskName One\n1 a.bbs\n2 b.bbs"), Areas{});
  EXPECT_EQ(read_areas(""), Areas{});
}

TEST(CdromAreaListTest, CrLfAndLfListsGiveTheSameAreas) {
  std::string lf =
      "[Areas]\nDiskName Disc One\n1 C:\\a.bbs\n;x\nDiskName Two\n2 b.bbs\n";
  std::string crlf;
  // Derives the second list from the first, so the two differ in nothing but the carriage returns.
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
  // The failure point is offset 25, after "2 C:\cut\". Those bytes already look like an area line
  // with a shorter path, and a last line without a line feed is otherwise accepted, so the reader
  // has to tell an error from the end of the file.
  std::string list = "[Areas]\n1 a.bbs\n2 C:\\cut\\here.bbs\n";
  // The error strikes in the middle of the second area line.
  EXPECT_EQ(read_areas(list, list.find("here")), (Areas{"|a.bbs"}));
}

}  // namespace
}  // namespace caps
