#ifndef DISCCAPS_CDROM_AREA_LIST_H_
#define DISCCAPS_CDROM_AREA_LIST_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "core/config_encoding.h"
#include "platform/dos_text.h"

namespace caps {

// The disk name is cut from fixed places of its line, wherever the keyword
// stands: from the tenth byte on, 21 characters at most (of code page 437,
// so that a name converted from UTF-8 is cut after its conversion).
constexpr std::size_t kDiskNameStart = 9;
constexpr std::size_t kDiskNameLimit = 21;
// The longest UTF-8 character, so that the bytes kept of a line hold a
// whole name of UTF-8.
constexpr std::size_t kLongestUtf8Character = 4;
// The longest listing path an area line may give; a longer one is refused,
// never cut, since a cut path names another file.
constexpr std::size_t kListingPathLimit = 72;

// One area of the list.
struct CdromArea {
  std::string disk_name;     // in force when the area line was read
  std::string listing_path;  // the listing file itself, not its directory
  long long line_number = 0;  // of the area line in the list, from 1
};

enum class CdromAreaRead {
  kArea,
  // An area line whose path is too long: `listing_path` holds its first
  // kListingPathLimit + 1 bytes, for the message, and is not to be
  // rewritten.
  kPathTooLong,
  // Under ConfigEncoding::kUtf8, a disk name line whose name cannot be
  // used: `line_number` is its line and unusable_disk_name() says why. The
  // run ends there.
  kUnusableDiskName,
  kEndOfList,  // the end of the file, a Ctrl-Z or a read error
};

// The kinds of line of the Areas section, in the order they are tested.
enum class AreaSectionLine {
  kComment,
  kDiskName,
  kTagChar,
  kDelChar,
  kArea,
};

// What the list reader keeps of one line, which it is given in pieces: as
// much as the line's kind and its uses need, whatever the line's length.
// The keywords count anywhere in the line, so every byte is looked at; the
// line's start is kept for its kind and its disk name, and the listing path
// up to one byte past its limit. The board's tools take a NUL as the end of
// a line's text: nothing after one counts.
class AreaListLine {
 public:
  // Starts the next line.
  void clear();
  // The line's next bytes; the last piece may end with the line's LF.
  void take(std::string_view piece);

  bool has_areas_mark() const { return has_key_[0]; }
  AreaSectionLine kind() const;
  // The disk name a disk name line sets, as bytes.
  std::string disk_name() const;
  // The bytes from where the disk name starts, as many as a name of UTF-8
  // may take, for the conversion that cuts it.
  std::string disk_name_bytes() const;
  // The listing path of an area line: what follows its first word and the
  // run of spaces after it, cut one byte past kListingPathLimit. False for
  // a line with no space at all, which names no listing.
  bool listing_path(std::string& path) const;

 private:
  void find_keys(std::string_view piece);
  void follow_path(std::string_view piece);

  enum class PathState { kFirstWord, kSpaces, kPath };

  std::string start_;
  // The last bytes of the line so far, for a keyword split between pieces.
  std::string tail_;
  bool has_key_[4] = {};
  PathState path_state_ = PathState::kFirstWord;
  std::string path_;
  bool text_ended_ = false;
};

// Decides the kind of one line of the Areas section (its LF included).
AreaSectionLine classify_area_section_line(std::string_view line);

// The disk name a disk name line sets.
std::string disk_name_of(std::string_view line);

// The listing path of an area line, as AreaListLine::listing_path.
bool listing_path_of(std::string_view line, std::string& path);

// Reads the board's list of CD-ROM areas, one line at a time, in one pass.
// A line of any length is read in pieces, in bounded memory. The stream is
// opened and closed by the caller. Disk names are read under `encoding`, as
// the texts of the configuration are.
class CdromAreaList {
 public:
  explicit CdromAreaList(DosTextReader& in,
                         ConfigEncoding encoding = ConfigEncoding::kAutomatic)
      : in_(in), encoding_(encoding) {}

  // Drops the lines up to and including the first that contains "Areas".
  void skip_to_areas();
  // Reads on to the next area line; disk name lines met on the way set the
  // disk name of the areas after them.
  CdromAreaRead next_cdrom_area(CdromArea& area);
  // True when the list ended on a read error rather than at its end.
  bool read_failed() const { return in_.failed(); }
  // What the list held: a line containing "Areas", and how many area lines
  // followed it (those with a path too long included).
  bool areas_found() const { return areas_found_; }
  long area_lines() const { return area_lines_; }
  // True once a disk name was converted from UTF-8.
  bool disk_names_converted() const { return disk_names_converted_; }
  // Why the disk name of a kUnusableDiskName read cannot be used.
  const Cp437Text& unusable_disk_name() const { return unusable_disk_name_; }

 private:
  bool read_list_line();
  // False, with unusable_disk_name_ set, for a name that cannot be used.
  bool take_disk_name();

  DosTextReader& in_;
  ConfigEncoding encoding_;
  std::string head_;
  AreaListLine line_;
  std::string disk_name_;
  long long lines_read_ = 0;
  bool areas_found_ = false;
  long area_lines_ = 0;
  bool disk_names_converted_ = false;
  Cp437Text unusable_disk_name_;
};

}  // namespace caps

#endif  // DISCCAPS_CDROM_AREA_LIST_H_
