/*
 * Turns the bytes of an area definition file into records, one a call. Each call fills a local
 * buffer before decoding it, so the only place kept between calls is the file object's own read
 * position.
 */
#include "listcaps/area_record.h"

#include <cstring>

namespace caps {

namespace {

std::string read_text_field(const unsigned char* bytes, std::size_t offset,
                            std::size_t room) {
  std::size_t length = bytes[offset];
  // Keeps the copy inside its field: a name length of 200 becomes 40, so bytes 3 to 42 are read
  // and the directory's length byte at 43 is not.
  if (length > room) length = room;
  const char* start = reinterpret_cast<const char*>(bytes + offset + 1);
  const void* nul = std::memchr(start, '\0', length);
  if (nul != nullptr) length = static_cast<const char*>(nul) - start;
  return std::string(start, length);
}

bool read_flag(const unsigned char* bytes, std::size_t offset) {
  return bytes[offset] == kFlagSet;
}

}  // namespace

AreaRecord decode_area_record(const unsigned char* bytes) {
  AreaRecord record;
  record.name = read_text_field(bytes, kNameOffset, kNameRoom);
  record.listing_dir =
      read_text_field(bytes, kListingDirOffset, kListingDirRoom);
  record.preview = read_flag(bytes, kPreviewOffset);
  record.cdrom = read_flag(bytes, kCdromOffset);
  record.free_download = read_flag(bytes, kFreeDownloadOffset);
  return record;
}

AreaRead next_area_record(ReadableFile& file, AreaRecord& record) {
  unsigned char buffer[kAreaRecordSize];
  std::size_t filled = 0;
  // A read may return less than asked for before the end of the file.
  while (filled < kAreaRecordSize) {
    long got = file.read(reinterpret_cast<char*>(buffer) + filled,
                         kAreaRecordSize - filled);
    if (got < 0) return AreaRead::kFailed;
    // With 300 bytes in the file, the second call gathers 44, then gets 0 and ends here.
    if (got == 0) return AreaRead::kEnd;
    filled += static_cast<std::size_t>(got);
  }
  // Assigned only once the buffer is full, so on kEnd or kFailed the caller's record keeps its
  // former contents.
  record = decode_area_record(buffer);
  return AreaRead::kRecord;
}

bool read_area_record(ReadableFile& file, AreaRecord& record) {
  return next_area_record(file, record) == AreaRead::kRecord;
}

}  // namespace caps
