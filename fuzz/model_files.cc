// The board's files as the rules read them: a listing's lines, kinds and
// totals; the CD-ROM area list's areas; the area records and the paths of
// each area in each mode.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/model.h"

namespace caps {
namespace model {
namespace {

constexpr std::size_t kRecordSize = 256;
constexpr std::size_t kPathLimit = 72;
constexpr std::size_t kDiskNameFrom = 9;
constexpr std::size_t kDiskNameRoom = 21;
// What may follow the end-of-file mark of a listing without being kept.
constexpr char kEndOfFileBytes[] = {kModelCtrlZ, '\r', '\n', '\0'};

// A DOS text file as reading gives it: CR bytes dropped, nothing from the
// first Ctrl-Z on.
std::string dos_text(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == kModelCtrlZ) break;
    if (c != '\r') text.push_back(c);
  }
  return text;
}

struct TextLine {
  std::string text;  // without its LF
  // Stays false only for a last line that the file ends without an LF.
  bool ended = false;
};

std::vector<TextLine> text_lines(const std::string& bytes) {
  std::string text = dos_text(bytes);
  std::vector<TextLine> lines;
  std::size_t at = 0;
  // An LF at the very end opens no further line: "a\n\nb" gives "a", an empty line and an unended
  // "b", while "a\n" gives "a" alone.
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    TextLine line;
    line.ended = lf != std::string::npos;
    std::size_t end = line.ended ? lf : text.size();
    line.text = text.substr(at, end - at);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Columns 13 to 21 without commas and spaces, read as a decimal number.
std::int64_t size_field(const std::string& line) {
  std::string field;
  // Index 12 is column 13. At most nine characters are taken, so the value below cannot overflow;
  // a shorter line gives a shorter field, and an empty field gives 0.
  for (std::size_t i = 12; i < line.size() && i < 21; ++i) {
    if (line[i] != ',' && line[i] != ' ') field.push_back(line[i]);
  }
  std::size_t i = 0;
  // strchr also finds the NUL that ends its list, so a NUL in the field has to be ruled out
  // separately.
  while (i < field.size() && std::strchr("\t\n\v\f\r", field[i]) != nullptr &&
         field[i] != '\0') {
    ++i;
  }
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  // Stops at the first character that is no digit: "1,234 KB" has become "1234KB" and gives 1234.
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

// The top of a listing up to its first line that is not empty and begins
// with none of the bytes every row of the nine styles begins with.
bool in_old_header(const std::string& text) {
  if (text.empty()) return true;
  unsigned char first = static_cast<unsigned char>(text[0]);
  return first == ' ' || first == 0x1F || (first >= 0xB0 && first <= 0xDF);
}

// A kept line, as the new listing holds it, and counted if it is a file
// line.
void keep(const TextLine& line, Lines& lines) {
  lines.copied += line.text;
  if (line.ended) lines.copied += "\r\n";
  unsigned char first =
      line.text.empty() ? '\n' : static_cast<unsigned char>(line.text[0]);
  bool file_line = first != ' ' && first != '\n' && first != 0x1F &&
                   first < 0x80 && first != 0x02;
  if (!file_line) return;
  ++lines.file_count;
  lines.byte_total += size_field(line.text);
}

// The length-prefixed texts of a record; a NUL ends one early.
std::string record_text(const unsigned char* record, std::size_t offset,
                        std::size_t room) {
  std::size_t length = record[offset];
  // The length byte may claim up to 255; cut to the room, the text stays inside its own field and
  // the record.
  if (length > room) length = room;
  std::string text(reinterpret_cast<const char*>(record) + offset + 1, length);
  return text.substr(0, text.find('\0'));
}

}  // namespace

Lines listing_lines(const std::string& listing) {
  Lines lines;
  const std::size_t mark = listing.find(kModelCtrlZ);
  const std::vector<TextLine> read = text_lines(listing.substr(0, mark));
  std::vector<std::string> texts;
  for (const TextLine& line : read) texts.push_back(line.text);
  std::size_t at = 0;
  while (at < read.size() && in_old_header(read[at].text)) ++at;
  lines.dropped_lines = static_cast<std::int64_t>(at);
  while (at < read.size()) {
    std::size_t header_rows = whole_header_at(texts, at);
    if (header_rows > 0) {
      lines.dropped_lines += static_cast<std::int64_t>(header_rows);
      at += header_rows;
      continue;
    }
    keep(read[at], lines);
    ++at;
  }
  if (mark != std::string::npos &&
      listing.find_first_not_of(kEndOfFileBytes, mark) != std::string::npos) {
    lines.text_after_mark = true;
    lines.copied += listing.substr(mark);
  }
  return lines;
}

std::string rewritten(int style, HeaderInput input, const std::string& former,
                      bool listcaps) {
  Lines lines = listing_lines(former);
  // The totals come from the former listing and replace what the caller had set, so they must be
  // in place before the header is made.
  input.file_count = lines.file_count;
  input.byte_total = lines.byte_total;
  return header(style, input, listcaps) + lines.copied;
}

std::vector<CdromListEntry> cdrom_areas(const std::string& list_file) {
  std::vector<CdromListEntry> areas;
  bool in_section = false;
  std::string disk_name;
  for (TextLine line : text_lines(list_file)) {
    // A NUL ends the text of a line.
    std::string text = line.text.substr(0, line.text.find('\0'));
    if (!in_section) {
      // The line that opens the section is itself no area.
      in_section = text.find("Areas") != std::string::npos;
      continue;
    }
    if (!text.empty() && text[0] == ';') continue;
    if (text.find("DiskName ") != std::string::npos) {
      // The name holds for the areas that follow, until the next such line. It is cut to 21 bytes,
      // and is empty when nothing follows column 9.
      disk_name = text.size() > kDiskNameFrom
                      ? text.substr(kDiskNameFrom, kDiskNameRoom)
                      : std::string();
      continue;
    }
    if (text.find("TagChar ") != std::string::npos ||
        text.find("DelChar ") != std::string::npos) {
      continue;
    }
    std::size_t space = text.find(' ');
    if (space == std::string::npos) continue;  // no path: skipped
    std::size_t path = text.find_first_not_of(' ', space);
    CdromListEntry entry;
    entry.area.disk_name = disk_name;
    // "1  D:\X" gives the path "D:\X". A line with only spaces after its first space still makes
    // an entry, with an empty path.
    entry.area.listing_path =
        path == std::string::npos ? std::string() : text.substr(path);
    entry.too_long = entry.area.listing_path.size() > kPathLimit;
    areas.push_back(entry);
  }
  return areas;
}

std::vector<AreaModel> area_records(const std::string& area_file) {
  std::vector<AreaModel> areas;
  // A last piece shorter than a record is ignored.
  for (std::size_t at = 0; at + kRecordSize <= area_file.size();
       at += kRecordSize) {
    const auto* record =
        reinterpret_cast<const unsigned char*>(area_file.data()) + at;
    AreaModel area;
    area.number = static_cast<long long>(areas.size()) + 1;
    area.name = record_text(record, 2, 40);
    area.listing_dir = record_text(record, 43, 60);
    // Only the value 1 sets a flag; other nonzero bytes count as unset.
    area.preview = record[165] == 1;
    area.cdrom = record[167] == 1;
    area.free_download = record[169] == 1;
    areas.push_back(area);
  }
  return areas;
}

bool area_paths(const AreaModel& area, WalkMode mode,
                const std::string& cdrom_dir, AreaPaths& paths) {
  // The reverse does not hold: an ordinary area is also walked in CD-ROM mode, with the files of
  // its own directory.
  if (area.cdrom && mode != WalkMode::kCdrom) return false;
  if (area.cdrom) {
    std::string number = std::to_string(area.number);
    // These areas share one directory, so the number keeps their files apart: area 12 has
    // "qzfiles.12" and the backup "qzfile.12".
    paths.listing = cdrom_dir + "qzfiles." + number;
    paths.backup = cdrom_dir + "qzfile." + number;
    return true;
  }
  paths.listing = mode == WalkMode::kDeleteBackups
                      ? std::string()
                      : area.listing_dir + "qzfiles.bbs";
  paths.backup = area.listing_dir + "qzfiles.bak";
  return true;
}

}  // namespace model
}  // namespace caps
