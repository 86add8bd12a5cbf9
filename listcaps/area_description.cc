/*
 * Parses lines of name, listing directory and optional flags into DescribedArea values, and
 * encodes such values as fixed-size records joined in order. Parsing appends to the caller's
 * vector and stops at the first bad line, so the areas of earlier lines stay in it.
 */
#include "listcaps/area_description.h"

#include <algorithm>

#include "listcaps/area_record.h"

namespace caps {

namespace {

constexpr unsigned char kLargestLengthByte = 255;
constexpr char kFieldSeparator = '|';
constexpr char kCommentMark = '#';

// Writes a length byte at offset and the text after it, cut to room bytes. A negative length_byte
// stores the real length; any other value is written as given, even if it disagrees with the text.
// With room 80, a text of 100 bytes stores 80 bytes and, for -1, the length 80.
void put_text_field(std::string& record, std::size_t offset, std::size_t room,
                    const std::string& text, int length_byte) {
  std::size_t stored = std::min(text.size(), room);
  record[offset] = static_cast<char>(
      length_byte >= 0 ? static_cast<unsigned char>(length_byte)
                       : static_cast<unsigned char>(std::min<std::size_t>(
                             stored, kLargestLengthByte)));
  record.replace(offset + 1, stored, text, 0, stored);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Empty fields are kept: "a||b" gives three fields, and a line without a bar gives one.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t bar = line.find(kFieldSeparator);
    fields.push_back(trim_blanks(line.substr(0, bar)));
    if (bar == std::string_view::npos) return fields;
    line.remove_prefix(bar + 1);
  }
}

// Expects words without leading blanks, as split_fields leaves them, since a leading blank would
// yield an empty word and fail. Empty input succeeds and sets no flag.
bool read_flags(std::string_view words, DescribedArea& described) {
  while (!words.empty()) {
    std::size_t end = 0;
    while (end < words.size() && !is_blank(words[end])) ++end;
    std::string_view word = words.substr(0, end);
    if (word == "preview") {
      described.preview = kFlagSet;
    } else if (word == "cdrom") {
      described.cdrom = kFlagSet;
    } else if (word == "free") {
      described.free_download = kFlagSet;
    } else {
      return false;
    }
    words = trim_blanks(words.substr(end));
  }
  return true;
}

}  // namespace

std::string encode_area_record(const DescribedArea& described) {
  std::string record(kAreaRecordSize, '\0');
  put_text_field(record, kNameOffset, kNameRoom, described.name, described.name_length);
  put_text_field(record, kListingDirOffset, kListingDirRoom, described.listing_dir,
                 described.dir_length);
  record[kPreviewOffset] = static_cast<char>(described.preview);
  record[kCdromOffset] = static_cast<char>(described.cdrom);
  record[kFreeDownloadOffset] = static_cast<char>(described.free_download);
  return record;
}

std::string encode_area_file(const std::vector<DescribedArea>& areas) {
  std::string file;
  for (const DescribedArea& described : areas) file += encode_area_record(described);
  return file;
}

bool parse_area_description(std::string_view text, std::vector<DescribedArea>& areas,
                            std::string& error) {
  int line_number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; npos + 1 would wrap to 0 and the loop would never end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A comment mark counts only in the first column. Skipped lines are still numbered, so errors
    // match the text.
    if (trim_blanks(line).empty() || line.front() == kCommentMark) continue;

    std::vector<std::string_view> fields = split_fields(line);
    DescribedArea described;
    // "a | b |" passes with an empty third field, which means no flags.
    if (fields.size() < 2 || fields.size() > 3) {
      error = "line " + std::to_string(line_number) +
              ": expected \"name | listing directory | flags\"";
      return false;
    }
    described.name = std::string(fields[0]);
    described.listing_dir = std::string(fields[1]);
    if (fields.size() == 3 && !read_flags(fields[2], described)) {
      error = "line " + std::to_string(line_number) +
              ": flags are preview, cdrom and free";
      return false;
    }
    areas.push_back(described);
  }
  return true;
}

}  // namespace caps
