#ifndef LISTCAPS_RUN_MODE_H_
#define LISTCAPS_RUN_MODE_H_

#include <string>
#include <vector>

namespace caps {

enum class RunMode {
  all_areas,       // every area in file order; CD-ROM areas skipped
  single_area,     // only the requested area; a CD-ROM area is refused
  delete_backups,  // nothing rewritten; delbak.bat gets a line per area
  include_cdrom,   // every area, CD-ROM areas from the configured directory
};

// The configuration file of a run without arguments. Where the file system
// tells case apart, kFallbackConfigName is tried when this one is missing.
constexpr const char* kDefaultConfigName = "LISTCAPS.CFG";
constexpr const char* kFallbackConfigName = "listcaps.cfg";

// What the command line asks for. The argument count decides: none gives
// the default configuration and all areas; one names the configuration; a
// second one picks the mode by its first letter (D, R, either case) or is
// the area number, read as far as it is a number; with three or more all
// but the first are ignored.
struct CommandLine {
  bool default_config = false;
  std::string config_name;
  RunMode mode = RunMode::all_areas;
  // Read as 64 bits, saturating, so that a request for 65539 cannot come to
  // mean area 3.
  long long requested_area = 0;
  // What the rules did with an argument that the sysop may not have meant
  // so, one report each: an argument ignored, a mode word read by its first
  // letter or as far as it is a number. A single character, a start of
  // DELETE or ROM and a plain number are read as written and get none.
  std::vector<std::string> reports;
};

CommandLine read_command_line(const std::vector<std::string>& args);

}  // namespace caps

#endif  // LISTCAPS_RUN_MODE_H_
