#ifndef FUZZ_MODEL_H_
#define FUZZ_MODEL_H_

// The oracle of the fuzz targets: a small model of what the programs must
// write, made from the rules of the board's files and of the nine header
// styles alone. It calls nothing of the code it checks (core/, listcaps/,
// disccaps/); the style tables below are its own data, in the notation the
// rules are written in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace caps {
namespace model {

constexpr char kModelCtrlZ = 0x1A;

// What a header shows, before any centring.
struct HeaderInput {
  std::string board_name;
  std::string free_text_1;
  std::string free_text_2;
  // LISTCAPS: "File Area <n> <name>"; DISCCAPS: "<disk name> Cd-Rom".
  std::string title;
  std::int64_t file_count = 0;
  std::int64_t byte_total = 0;
  int year = 2024;
  int month = 1;
  int day = 1;
  int hour = 0;  // 0 to 23
  int minute = 0;
  bool cdrom = false;
  bool free_download = false;
  bool preview = false;
};

std::string center(const std::string& text, int width);
// Commas between groups of three digits; a minus sign in front.
std::string grouped(std::int64_t value);
std::string listcaps_title(long long area_number, const std::string& name);
std::string disccaps_title(const std::string& disk_name);

// The header rows of a style as they stand in the file, each ending CR LF.
// `listcaps` picks the rows of that program.
std::string header(int style, const HeaderInput& input, bool listcaps);
// The rows one by one, without their line ends.
std::vector<std::string> header_rows(int style, const HeaderInput& input,
                                     bool listcaps);

// A header row as something to recognise: its literal bytes, and the slots
// of its fields, which hold any bytes but an LF, at least as many as the
// field's nominal width.
struct RowPiece {
  std::string literal;
  bool slot = false;
  std::size_t least = 0;  // a slot's nominal width
  // A number ("%02d") holds digits alone, as many as it needs, at least
  // its width; a flag or am/pm ("%3s") is exactly its width, as the
  // programs always write it. A text field is anything at least as wide.
  bool digits = false;
  bool exact = false;
};
using RowPattern = std::vector<RowPiece>;
// The rows a style writes in one program's form, whatever its fields hold.
std::vector<RowPattern> header_form(int style, bool listcaps);
// The number of lines from `from` on that make one whole header of any of
// the 18 forms, the longest where several do; 0 where none does.
std::size_t whole_header_at(const std::vector<std::string>& lines,
                            std::size_t from);

// A listing as the rewrite reads it, and what it makes of it.
struct Lines {
  // The kept lines as the new listing holds them, then the text after the
  // end-of-file mark where it is kept.
  std::string copied;
  std::int64_t file_count = 0;
  std::int64_t byte_total = 0;
  // Lines of old headers taken out: the one at the top, and whole ones
  // further down.
  std::int64_t dropped_lines = 0;
  bool text_after_mark = false;
};
Lines listing_lines(const std::string& listing);
// The new listing: header then copied lines.
std::string rewritten(int style, HeaderInput input, const std::string& former,
                      bool listcaps);

// One area of the CD-ROM area list, as DISCCAPS must see it.
struct CdromArea {
  std::string disk_name;
  std::string listing_path;
  bool operator==(const CdromArea& other) const {
    return disk_name == other.disk_name && listing_path == other.listing_path;
  }
};
// Areas whose path is longer than the limit are refused by the program
// (reported, not rewritten): they are listed with `too_long` set.
struct CdromListEntry {
  CdromArea area;
  bool too_long = false;
  bool operator==(const CdromListEntry& other) const {
    return area == other.area && too_long == other.too_long;
  }
};
std::vector<CdromListEntry> cdrom_areas(const std::string& list_file);

// One record of the area definition file.
struct AreaModel {
  long long number = 0;
  std::string name;
  std::string listing_dir;
  bool preview = false;
  bool cdrom = false;
  bool free_download = false;
};
std::vector<AreaModel> area_records(const std::string& area_file);

// The files of one area in a mode of LISTCAPS.
struct AreaPaths {
  std::string listing;
  std::string backup;
};
enum class WalkMode { kAllAreas, kCdrom, kSingle, kDeleteBackups };
// False when the mode leaves the area alone (a CD-ROM area outside CD-ROM
// mode); delete-backup mode names the backup only.
bool area_paths(const AreaModel& area, WalkMode mode,
                const std::string& cdrom_dir, AreaPaths& paths);

}  // namespace model
}  // namespace caps

#endif  // FUZZ_MODEL_H_
