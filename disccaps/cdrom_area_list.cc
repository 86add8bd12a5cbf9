#include "disccaps/cdrom_area_list.h"

namespace caps {

namespace {

constexpr std::string_view kAreasMark = "Areas";
constexpr char kCommentMark = ';';
// Each keyword counts only with the space after it.
constexpr std::string_view kDiskNameKey = "DiskName ";
constexpr std::string_view kTagCharKey = "TagChar ";
constexpr std::string_view kDelCharKey = "DelChar ";

bool contains(std::string_view line, std::string_view key) {
  return line.find(key) != std::string_view::npos;
}

std::string_view without_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

}  // namespace

AreaSectionLine classify_area_section_line(std::string_view line) {
  if (!line.empty() && line.front() == kCommentMark) {
    return AreaSectionLine::kComment;
  }
  if (contains(line, kDiskNameKey)) return AreaSectionLine::kDiskName;
  if (contains(line, kTagCharKey)) return AreaSectionLine::kTagChar;
  if (contains(line, kDelCharKey)) return AreaSectionLine::kDelChar;
  return AreaSectionLine::kArea;
}

std::string disk_name_of(std::string_view line) {
  if (line.size() <= kDiskNameStart) return std::string();
  std::string_view name = line.substr(kDiskNameStart, kDiskNameLimit);
  std::size_t line_end = name.find('\n');
  if (line_end != std::string_view::npos) name = name.substr(0, line_end);
  return std::string(name);
}

bool listing_path_of(std::string_view line, std::string& path) {
  std::string_view text = without_line_end(line);
  std::size_t first_space = text.find(' ');
  if (first_space == std::string_view::npos) return false;
  std::size_t path_start = text.find_first_not_of(' ', first_space);
  if (path_start == std::string_view::npos) path_start = text.size();
  path.assign(text.substr(path_start));
  return true;
}

bool CdromAreaList::read_list_line(std::string& line) {
  if (!in_.read_line(line)) return false;
  // A line cut short by a read error could name some other file.
  if (in_.failed()) return false;
  // The board's tools treat a NUL as the end of the line's text, and no
  // path can hold one.
  std::size_t nul = line.find('\0');
  if (nul != std::string::npos) line.erase(nul);
  return true;
}

void CdromAreaList::skip_to_areas() {
  while (read_list_line(line_)) {
    if (contains(line_, kAreasMark)) return;
  }
}

CdromAreaRead CdromAreaList::next_cdrom_area(CdromArea& area) {
  while (read_list_line(line_)) {
    switch (classify_area_section_line(line_)) {
      case AreaSectionLine::kDiskName:
        disk_name_ = disk_name_of(line_);
        break;
      case AreaSectionLine::kArea:
        if (!listing_path_of(line_, area.listing_path)) break;
        area.disk_name = disk_name_;
        return area.listing_path.size() > kListingPathLimit
                   ? CdromAreaRead::kPathTooLong
                   : CdromAreaRead::kArea;
      case AreaSectionLine::kComment:
      case AreaSectionLine::kTagChar:
      case AreaSectionLine::kDelChar:
        break;
    }
  }
  return CdromAreaRead::kEndOfList;
}

}  // namespace caps
