#ifndef LISTCAPS_AREA_RECORD_H_
#define LISTCAPS_AREA_RECORD_H_

#include <cstddef>
#include <string>

#include "platform/file_system.h"

namespace caps {

// The area definition file is a plain run of these, with no header and no
// trailer; an area's number is its record's 1-based position.
constexpr std::size_t kAreaRecordSize = 256;

// Where the fields this program reads lie in a record. A text field is a
// length byte followed by room for that many characters.
constexpr std::size_t kNameOffset = 2;
constexpr std::size_t kNameRoom = 40;
constexpr std::size_t kListingDirOffset = 43;
constexpr std::size_t kListingDirRoom = 60;
constexpr std::size_t kPreviewOffset = 165;
constexpr std::size_t kCdromOffset = 167;
constexpr std::size_t kFreeDownloadOffset = 169;
// Only this byte value sets a flag.
constexpr unsigned char kFlagSet = 1;

// What this program takes from one area record.
struct AreaRecord {
  std::string name;
  // Used as a plain prefix: it carries its own trailing separator, and an
  // empty one names the current directory.
  std::string listing_dir;
  bool preview = false;
  bool cdrom = false;
  bool free_download = false;
};

// Decodes one record of kAreaRecordSize bytes. A length byte larger than its
// field's room counts as the room, and a NUL ends a text early: boards pad
// these fields with NULs under a length that counts the padding.
AreaRecord decode_area_record(const unsigned char* bytes);

enum class AreaRead {
  kRecord,
  // The end of the file, or fewer than kAreaRecordSize bytes left: a short
  // last piece is not an area.
  kEnd,
  kFailed,
};

// Reads the next whole record.
AreaRead next_area_record(ReadableFile& file, AreaRecord& record);
// The same, false at the end of the file and on a read error alike.
bool read_area_record(ReadableFile& file, AreaRecord& record);

}  // namespace caps

#endif  // LISTCAPS_AREA_RECORD_H_
