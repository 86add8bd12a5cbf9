#include "disccaps/cdrom_area_list.h"

#include <algorithm>
#include <iterator>

namespace caps {

namespace {

constexpr char kCommentMark = ';';
// The Areas mark, then the keywords of the kinds of line in the order they
// are tested; each keyword counts only with the space after it.
constexpr std::string_view kKeys[] = {"Areas", "DiskName ", "TagChar ",
                                      "DelChar "};
constexpr std::size_t kLongestKey = 9;
constexpr std::size_t kLineStartKept =
    kDiskNameStart + kDiskNameLimit * kLongestUtf8Character;
// One byte past the limit, so that a longer path is known to be too long.
constexpr std::size_t kPathKept = kListingPathLimit + 1;
// A list line's head; the rest comes in the reader's chunks.
constexpr std::size_t kListLineHead = 256;

}  // namespace

void AreaListLine::clear() {
  start_.clear();
  tail_.clear();
  std::fill(std::begin(has_key_), std::end(has_key_), false);
  path_state_ = PathState::kFirstWord;
  path_.clear();
  text_ended_ = false;
}

void AreaListLine::take(std::string_view piece) {
  if (text_ended_) return;
  std::size_t nul = piece.find('\0');
  if (nul != std::string_view::npos) {
    piece = piece.substr(0, nul);
    text_ended_ = true;
  }
  // An LF left on would become part of the disk name or the listing path.
  if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
  if (start_.size() < kLineStartKept) {
    start_.append(piece.substr(0, kLineStartKept - start_.size()));
  }
  find_keys(piece);
  follow_path(piece);
}

void AreaListLine::find_keys(std::string_view piece) {
  // A keyword may begin in the tail of the bytes before.
  std::string window = tail_;
  // Eight bytes complete any keyword begun in the tail, as with "Disk" and then "Name X"; one that
  // lies wholly in the piece is found by the second search.
  window.append(piece.substr(0, kLongestKey - 1));
  for (std::size_t k = 0; k < std::size(kKeys); ++k) {
    if (!has_key_[k]) {
      has_key_[k] = window.find(kKeys[k]) != std::string::npos ||
                    piece.find(kKeys[k]) != std::string_view::npos;
    }
  }
  if (piece.size() >= kLongestKey - 1) {
    tail_.assign(piece.substr(piece.size() - (kLongestKey - 1)));
  } else {
    // A short piece is added to the tail instead of replacing it, so a keyword spread over three
    // or more pieces is still found.
    tail_.append(piece);
    if (tail_.size() > kLongestKey - 1) {
      tail_.erase(0, tail_.size() - (kLongestKey - 1));
    }
  }
}

void AreaListLine::follow_path(std::string_view piece) {
  // One piece can pass through several states: "1  C:\A B.TXT" skips "1", then both spaces, and
  // keeps "C:\A B.TXT", since a space inside the path no longer counts as a separator.
  while (!piece.empty()) {
    switch (path_state_) {
      case PathState::kFirstWord: {
        std::size_t space = piece.find(' ');
        if (space == std::string_view::npos) return;
        piece.remove_prefix(space);
        path_state_ = PathState::kSpaces;
        break;
      }
      case PathState::kSpaces: {
        std::size_t path_start = piece.find_first_not_of(' ');
        if (path_start == std::string_view::npos) return;
        piece.remove_prefix(path_start);
        path_state_ = PathState::kPath;
        break;
      }
      case PathState::kPath:
        if (path_.size() < kPathKept) {
          path_.append(piece.substr(0, kPathKept - path_.size()));
        }
        return;
    }
  }
}

AreaSectionLine AreaListLine::kind() const {
  if (!start_.empty() && start_.front() == kCommentMark) {
    return AreaSectionLine::kComment;
  }
  if (has_key_[1]) return AreaSectionLine::kDiskName;
  if (has_key_[2]) return AreaSectionLine::kTagChar;
  if (has_key_[3]) return AreaSectionLine::kDelChar;
  return AreaSectionLine::kArea;
}

std::string AreaListLine::disk_name() const {
  return disk_name_bytes().substr(0, kDiskNameLimit);
}

std::string AreaListLine::disk_name_bytes() const {
  if (start_.size() <= kDiskNameStart) return std::string();
  return start_.substr(kDiskNameStart);
}

bool AreaListLine::listing_path(std::string& path) const {
  if (path_state_ == PathState::kFirstWord) return false;
  path = path_;
  return true;
}

namespace {

AreaListLine summary_of(std::string_view line) {
  AreaListLine summary;
  summary.take(line);
  return summary;
}

}  // namespace

AreaSectionLine classify_area_section_line(std::string_view line) {
  return summary_of(line).kind();
}

std::string disk_name_of(std::string_view line) {
  return summary_of(line).disk_name();
}

bool listing_path_of(std::string_view line, std::string& path) {
  return summary_of(line).listing_path(path);
}

bool CdromAreaList::read_list_line() {
  line_.clear();
  if (!in_.read_line_head(head_, kListLineHead)) return false;
  ++lines_read_;
  line_.take(head_);
  std::string_view chunk;
  while (in_.read_line_chunk(chunk)) line_.take(chunk);
  // A line cut short by a read error could name some other file.
  return !in_.failed();
}

void CdromAreaList::skip_to_areas() {
  while (read_list_line()) {
    if (line_.has_areas_mark()) {
      areas_found_ = true;
      return;
    }
  }
}

bool CdromAreaList::take_disk_name() {
  Cp437Text name =
      text_in_cp437(line_.disk_name_bytes(), encoding_, kDiskNameLimit);
  switch (name.form) {
    case TextForm::kNoCp437Form:
    case TextForm::kNotUtf8:
      unusable_disk_name_ = name;
      return false;
    case TextForm::kConverted:
      disk_names_converted_ = true;
      break;
    case TextForm::kBytes:
      break;
  }
  disk_name_ = name.text;
  return true;
}

CdromAreaRead CdromAreaList::next_cdrom_area(CdromArea& area) {
  while (read_list_line()) {
    switch (line_.kind()) {
      case AreaSectionLine::kDiskName:
        if (!take_disk_name()) {
          area.line_number = lines_read_;
          return CdromAreaRead::kUnusableDiskName;
        }
        break;
      case AreaSectionLine::kArea:
        if (!line_.listing_path(area.listing_path)) break;
        area.disk_name = disk_name_;
        area.line_number = lines_read_;
        ++area_lines_;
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
