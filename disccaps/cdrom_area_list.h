#ifndef DISCCAPS_CDROM_AREA_LIST_H_
#define DISCCAPS_CDROM_AREA_LIST_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos_text.h"

namespace caps {

// The disk name is cut from fixed places of its line, wherever the keyword
// stands: from the tenth character to the thirtieth at most.
constexpr std::size_t kDiskNameStart = 9;
constexpr std::size_t kDiskNameLimit = 21;
// The longest listing path an area line may give; a longer one is refused,
// never cut, since a cut path names another file.
constexpr std::size_t kListingPathLimit = 72;

// One area of the list.
struct CdromArea {
  std::string disk_name;     // in force when the area line was read
  std::string listing_path;  // the listing file itself, not its directory
};

enum class CdromAreaRead {
  kArea,
  // An area line whose path is too long: `listing_path` holds the whole
  // path, for the message, and is not to be rewritten.
  kPathTooLong,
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

// Decides the kind of one line of the Areas section (its LF included).
AreaSectionLine classify_area_section_line(std::string_view line);

// The disk name a disk name line sets.
std::string disk_name_of(std::string_view line);

// The listing path of an area line: what follows its first word and the run
// of spaces after it. False for a line with no space at all, which names no
// listing.
bool listing_path_of(std::string_view line, std::string& path);

// Reads the board's list of CD-ROM areas, one line at a time, in one pass.
// Lines are read whole, whatever their length. The stream is opened and
// closed by the caller.
class CdromAreaList {
 public:
  explicit CdromAreaList(DosTextReader& in) : in_(in) {}

  // Drops the lines up to and including the first that contains "Areas".
  void skip_to_areas();
  // Reads on to the next area line; disk name lines met on the way set the
  // disk name of the areas after them.
  CdromAreaRead next_cdrom_area(CdromArea& area);
  // True when the list ended on a read error rather than at its end.
  bool read_failed() const { return in_.failed(); }

 private:
  bool read_list_line(std::string& line);

  DosTextReader& in_;
  std::string line_;
  std::string disk_name_;
};

}  // namespace caps

#endif  // DISCCAPS_CDROM_AREA_LIST_H_
