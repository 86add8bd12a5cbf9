#ifndef CORE_BOARD_PATH_H_
#define CORE_BOARD_PATH_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_options.h"
#include "core/screen_text.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace caps {

// How this machine reads the paths of a board's files.
enum class PathRules {
  // "\" separates directories as "/" does; a path in DOS form (one with a
  // drive letter or a "\") goes through the drive map and is matched to the
  // directories' entries ignoring ASCII letter case.
  kLinux,
  // The system reads DOS paths itself; only a path on a drive of the drive
  // map is translated (and matched, so that a rewritten file keeps its
  // name's spelling).
  kWindows,
};

#ifdef _WIN32
constexpr PathRules kNativePathRules = PathRules::kWindows;
#else
constexpr PathRules kNativePathRules = PathRules::kLinux;
#endif

// Why a board path names no file on this machine.
enum class PathProblem {
  kNone,
  kUnmappedDrive,        // "X:" with no entry in the drive map
  kNoCurrentDrive,       // rooted with no letter, and no current drive
  kNetworkPath,          // "\\HOST\SHARE\..."
  kUnholdableName,       // a byte no DOS name could hold
  kAmbiguousName,        // two or more entries match ignoring case, none exactly
  kUnreadableDirectory,  // a directory on the way could not be listed
};

struct ResolvedPath {
  PathProblem problem = PathProblem::kNone;
  // The file on this machine; empty unless the problem is kNone.
  std::string system;
  // True when a drive letter was translated through the drive map.
  bool mapped = false;
  // For the log, where the path names no file: why, and what to do.
  std::string reason;

  bool ok() const { return problem == PathProblem::kNone; }
};

// True for a byte that no DOS file name could hold: a control byte (0x01 to
// 0x1F), 0x7F, or one of < > " | * ?.
bool is_unholdable_byte(unsigned char c);

// Turns the paths of the board's files into the files they name here. The
// board's text is never changed.
class BoardPathResolver {
 public:
  BoardPathResolver(FileSystem& fs, const RunOptions& options,
                    PathRules rules = kNativePathRules);

  // A path in plain Linux form (no drive letter, no "\") and, on Windows,
  // every path without a mapped drive letter, is the system path unchanged;
  // only a NUL ends it, as it ends it for the system. In DOS form, each
  // component has its trailing spaces and dots dropped and is matched to an
  // entry of its directory: the one spelled exactly, else the only one equal
  // ignoring ASCII letter case, else, with none, the component as written.
  // ".." never climbs above a drive's root.
  ResolvedPath resolve(std::string_view board_path);

  // The board's text and what it names, for messages: the system side is
  // the text itself where the path names no file.
  BoardPath named(std::string_view board_path, const ResolvedPath& resolved);
  BoardPath named(std::string_view board_path) {
    return named(board_path, resolve(board_path));
  }

 private:
  struct Start;
  bool is_system_path(std::string_view path) const;
  bool find_start(std::string_view path, Start& start, ResolvedPath& out);
  bool match_component(const std::string& directory, const std::string& name,
                       bool last, std::string& matched, ResolvedPath& out);
  const std::vector<std::string>* entries_of(const std::string& directory,
                                             bool keep, ResolvedPath& out);
  const DriveMapping* drive(char letter) const;

  FileSystem& fs_;
  std::vector<DriveMapping> drives_;
  char current_drive_;
  PathRules rules_;
  // The entries of the directories the paths pass through (not those that
  // hold the files named), listed once a run: a board's tree of area
  // directories is listed once, not once an area. A directory made later
  // in the run is then not found, and the area fails as one in a missing
  // directory does.
  std::map<std::string, std::vector<std::string>> directories_;
  std::vector<std::string> entries_;
};

// The paragraph of --help on board paths and the dry run, for both programs.
extern const char* const kBoardPathsHelp;

// Shows what a rewrite shows for a listing that cannot be found or made,
// for a board path that names no file; nothing is looked up or created.
// With `creates_missing` (LISTCAPS) the messages are "Error Locating %s",
// "Attempting to Create %s", "Error Creating %s"; without, and for an
// ambiguous name or an unreadable directory, "Error Locating %s" alone. The
// log lines carry the resolver's reason.
void show_unresolved_listing(Console& console, const BoardPath& path,
                             const ResolvedPath& resolved,
                             bool creates_missing);
// The message such a listing ends with: "Error Creating %s" where the
// messages above go on to it, "Error Locating %s" otherwise.
Message unresolved_listing_outcome(const BoardPath& path,
                                   const ResolvedPath& resolved,
                                   bool creates_missing);

// One listing and its backup as the board names them, and what they name.
struct ListingPaths {
  BoardPath listing;
  BoardPath backup;
  ResolvedPath listing_resolved;
  ResolvedPath backup_resolved;

  bool ok() const { return listing_resolved.ok() && backup_resolved.ok(); }
  // The first of the two that names no file, and how it was resolved.
  const BoardPath& failed_path() const {
    return listing_resolved.ok() ? backup : listing;
  }
  const ResolvedPath& failure() const {
    return listing_resolved.ok() ? backup_resolved : listing_resolved;
  }
};

// A file the run starts from (the configuration, the area definition file,
// the CD-ROM area list) as a message names it when it cannot be opened:
// the text as given, and `system`, the file it names, from the root, so
// that the log says where it was looked for, whatever the directory the
// run was started in.
BoardPath start_up_file_named(FileSystem& fs, const std::string& text,
                              const std::string& system);

// Opens for reading a file that the board's text names (a configuration
// line), through the resolver. Null when it names no file here or will not
// open; `failure` is then the fatal message, "\a\aError Opening %s!\a\a",
// naming the file from the root (start_up_file_named), or with the reason
// where the path names no file.
std::unique_ptr<ReadableFile> open_board_file(FileSystem& fs,
                                              BoardPathResolver& paths,
                                              const std::string& text,
                                              Message& failure);

ListingPaths resolve_listing_paths(BoardPathResolver& resolver,
                                   const std::string& listing_text,
                                   const std::string& backup_text);

}  // namespace caps

#endif  // CORE_BOARD_PATH_H_
