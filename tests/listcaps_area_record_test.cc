/*
 * Checks the binary area record from both sides and the text form that describes areas. Hand-made
 * records go through decode_area_record to pin the text fields and flags, and records from
 * encode_area_record are read back through read_area_record or the decoder. The encoder test also
 * compares raw bytes at fixed offsets, so that encoder and decoder cannot drift together
 * unnoticed. The last tests feed parse_area_description good and malformed lines; the
 * DescribedArea it fills is the type the encoder takes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listcaps/area_description.h"
#include "listcaps/area_record.h"
#include "tests/support/memory_files.h"

namespace caps {
namespace {

// A record of zero bytes with the given bytes laid over it at the offset. The same number of bytes
// goes out as comes in, so the size stays kAreaRecordSize as long as they fit.
std::string record_with(std::size_t offset, const std::string& bytes) {
  std::string record(kAreaRecordSize, '\0');
  record.replace(offset, bytes.size(), bytes);
  return record;
}

// The decoder gets a bare pointer and no length, so the string must hold a whole record.
AreaRecord decode(const std::string& record) {
  return decode_area_record(
      reinterpret_cast<const unsigned char*>(record.data()));
}

struct TextCase {
  const char* what;
  // Needs an explicit length when it holds a NUL, since a string made from a plain literal stops
  // there.
  std::string field;  // length byte and the bytes after it
  std::string name;   // what the name reads as
};

// The text ends at whichever comes first: the length byte, the 40 bytes of room or a NUL. A length
// of 0xC8 is 200 and counts as 40, while 0x0A is 10 but "Game" ends at its NUL after four.
TEST(AreaRecordTest, NameFieldReadsAsLengthPrefixedText) {
  const std::string forty(40, 'N');
  const TextCase cases[] = {
      {"empty", std::string("\0", 1), ""},
      {"plain",
       "\x05"
       "Games",
       "Games"},
      {"bytes after the length are ignored",
       "\x03"
       "GamesXYZ",
       "Gam"},
      {"length above the room counts as the room", "\xC8" + forty + "overflow",
       forty},
      {"length of exactly the room", "\x28" + forty + "x", forty},
      {"a NUL ends the text",
       std::string("\x0A"
                   "Game\0\0\0\0\0\0",
                   11),
       "Game"},
      {"blanks and high bytes kept", "\x06 \xB0x y ", " \xB0x y "},
  };
  for (const TextCase& c : cases) {
    AreaRecord area = decode(record_with(kNameOffset, c.field));
    EXPECT_EQ(area.name, c.name) << c.what;
  }
}

// The same reading as for names with room for 60: 0xFF is cut to 60, and 0x3C, which is 60, still
// stops at the NUL after nine characters.
TEST(AreaRecordTest, ListingDirectoryIsCappedAtSixtyAndEndsAtNul) {
  const std::string sixty(60, 'd');
  EXPECT_EQ(
      decode(record_with(kListingDirOffset, "\xFF" + sixty + "zz")).listing_dir,
      sixty);
  EXPECT_EQ(
      decode(record_with(kListingDirOffset, std::string("\x3C"
                                                        "c:\\files\\\0junk",
                                                        15)))
          .listing_dir,
      "c:\\files\\");
  // The name field ends where the directory's length byte stands.
  AreaRecord area =
      decode(record_with(kNameOffset, "\x28" + std::string(40, 'n') +
                                          "\x03"
                                          "ab/"));
  // The name's length byte is at 2 and its text at 3 to 42, so the next byte, 43, is the
  // directory's length. A full name must not run into it.
  EXPECT_EQ(area.name, std::string(40, 'n'));
  EXPECT_EQ(area.listing_dir, "ab/");
}

// A flag byte counts as set when it is exactly 1; other nonzero values read as false. Each case
// sets one byte, which also shows that no flag reads its neighbour's.
TEST(AreaRecordTest, FlagsAreSetByTheValueOneOnly) {
  struct FlagCase {
    std::size_t offset;
    unsigned char value;
    bool preview, cdrom, free_download;
  };
  const FlagCase cases[] = {
      {kPreviewOffset, 1, true, false, false},
      {kCdromOffset, 1, false, true, false},
      {kFreeDownloadOffset, 1, false, false, true},
      {kCdromOffset, 2, false, false, false},
      {kCdromOffset, 0xFF, false, false, false},
      {kFreeDownloadOffset, 0x31, false, false, false},  // the digit 1
      {166, 1, false, false, false},  // the unused bytes between the flags
      {168, 1, false, false, false},
  };
  for (const FlagCase& c : cases) {
    AreaRecord area = decode(
        record_with(c.offset, std::string(1, static_cast<char>(c.value))));
    EXPECT_EQ(area.preview, c.preview) << c.offset << " " << int(c.value);
    EXPECT_EQ(area.cdrom, c.cdrom) << c.offset << " " << int(c.value);
    EXPECT_EQ(area.free_download, c.free_download)
        << c.offset << " " << int(c.value);
  }
}

// A record may arrive in several reads: in chunks of 7 bytes, one of 256 takes at least 37. A file
// of 700 bytes holds two records and 188 bytes over, which are dropped without a record.
TEST(AreaRecordTest, ReaderYieldsWholeRecordsAndIgnoresAShortLastPiece) {
  struct ReadCase {
    std::size_t file_size;
    std::size_t chunk;  // the most one read returns
    int records;
  };
  const ReadCase cases[] = {
      {0, 1 << 20, 0},   {255, 1 << 20, 0}, {256, 1 << 20, 1},
      {700, 1 << 20, 2}, {768, 1 << 20, 3}, {768, 7, 3},
      {700, 100, 2},
  };
  for (const ReadCase& c : cases) {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < c.file_size; ++i) {
      DescribedArea described;
      described.name = "Area " + std::to_string(i + 1);
      bytes += encode_area_record(described);
    }
    // The loop above stops at or past the wanted size, and this cuts the last record short: 768
    // bytes become 700.
    bytes.resize(c.file_size);
    MemoryReadableFile file(bytes, c.chunk);
    AreaRecord area;
    int count = 0;
    while (read_area_record(file, area)) {
      ++count;
      // The same AreaRecord is reused, so this also shows that each call replaces the name and
      // that records come in file order.
      EXPECT_EQ(area.name, "Area " + std::to_string(count));
    }
    EXPECT_EQ(count, c.records) << c.file_size << " bytes, chunk " << c.chunk;
  }
}

// Fails at the first read; the other two methods are there to complete the interface.
class FailingFile : public ReadableFile {
 public:
  long read(char*, std::size_t) override { return -1; }
  bool rewind() override { return true; }
  bool identity(FileIdentity&) override { return false; }
};

TEST(AreaRecordTest, AReadErrorEndsTheFile) {
  FailingFile file;
  AreaRecord area;
  // An error and the end of the file both give false, so a caller cannot tell them apart by the
  // result.
  EXPECT_FALSE(read_area_record(file, area));
}

TEST(AreaRecordTest, EncoderWritesTheOffsetsTheReaderReads) {
  DescribedArea described;
  described.name = "Sysop's Picks";
  described.listing_dir = "files/picks/";
  described.preview = 1;
  described.free_download = 1;
  std::string record = encode_area_record(described);
  ASSERT_EQ(record.size(), kAreaRecordSize);
  EXPECT_EQ(record.substr(2, 14),
            "\x0D"
            "Sysop's Picks");
  // The length byte is a literal of its own because the f of "files" is a hex digit and would be
  // drawn into the escape.
  EXPECT_EQ(record.substr(43, 13),
            "\x0C"
            "files/picks/");
  // The flags stand two bytes apart, at 165, 167 and 169.
  EXPECT_EQ(record[165], 1);
  EXPECT_EQ(record[167], 0);
  EXPECT_EQ(record[169], 1);
  AreaRecord area = decode(record);
  EXPECT_EQ(area.name, described.name);
  EXPECT_EQ(area.listing_dir, described.listing_dir);
  EXPECT_TRUE(area.preview);
  EXPECT_FALSE(area.cdrom);
  EXPECT_TRUE(area.free_download);
}

// Covers both line ends, blanks around fields, two flags in one field, an empty name and a line
// with no flags field.
TEST(AreaDescriptionTest, ReadsAreasFlagsAndSkipsComments) {
  std::vector<DescribedArea> areas;
  std::string error;
  ASSERT_TRUE(
      parse_area_description("# name | directory | flags\r\n"
                             "General Files | files/general/ | free\n"
                             "\n"
                             "  Disc One|cdrom/one/|cdrom preview  \n"
                             " | files/misc/\n",
                             areas, error))
      << error;
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areas[0].name, "General Files");
  EXPECT_EQ(areas[0].listing_dir, "files/general/");
  EXPECT_EQ(areas[0].free_download, 1);
  EXPECT_EQ(areas[0].cdrom, 0);
  EXPECT_EQ(areas[1].name, "Disc One");
  EXPECT_EQ(areas[1].cdrom, 1);
  EXPECT_EQ(areas[1].preview, 1);
  EXPECT_EQ(areas[2].name, "");
  EXPECT_EQ(areas[2].listing_dir, "files/misc/");
}

// One field is too few, four are too many, and an unknown flag word is an error rather than
// ignored.
TEST(AreaDescriptionTest, RejectsMalformedLinesNamingThem) {
  const char* bad[] = {
      "only a name\n",
      "a | b | c | d\n",
      "Games | files/ | freebie\n",
  };
  for (const char* text : bad) {
    std::vector<DescribedArea> areas;
    std::string error;
    EXPECT_FALSE(
        parse_area_description(std::string("# ok\n") + text, areas, error))
        << text;
    // The comment line counts, so the malformed line is number 2.
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
  }
}

}  // namespace
}  // namespace caps
