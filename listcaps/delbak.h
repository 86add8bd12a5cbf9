#ifndef LISTCAPS_DELBAK_H_
#define LISTCAPS_DELBAK_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/dos_text.h"
#include "platform/file_system.h"

namespace caps {

// Written in the current directory in delete-backup mode.
constexpr const char* kDelbakName = "delbak.bat";

// How a backup path may stand in a del line. The line runs in a command
// interpreter, so a path that could redirect, pipe, match other files
// through a wildcard or break the line is refused (none of those bytes is
// valid in a DOS or Windows file name anyway), and one that the interpreter
// would split or expand is quoted. A ! is refused too: with delayed
// expansion on, cmd expands !NAME! inside quotes as well, and no escape
// holds under both settings. The batch file is for DOS and Windows
// interpreters whatever system wrote it: every / is written as \, and a
// path that this would turn into a network path the board did not write
// (one beginning //, /\ or \/) is refused.
enum class DelbakPath {
  kPlain,   // written as it is, every / as a backslash
  kQuoted,  // the same in double quotes, every % doubled
  kUnsafe,  // gets no line
};

DelbakPath classify_delbak_path(std::string_view path);

// The del line for a path that is not unsafe, LF-terminated.
std::string delbak_line(std::string_view backup_path);

// One area's del line: the path the line names (the board's text, or on
// Windows a path translated by the drive map) and, where the board's paths
// name files on this machine, the listing and the backup there; empty
// where they do not (the line then runs on the board's own machine, and no
// check here can tell what it deletes).
struct DelbakArea {
  std::string line_path;
  std::string listing_system;
  std::string backup_system;
};

// True when the area gets no line: an unsafe path, or a backup that is the
// listing's own entry, since running its line would delete the listing.
bool delbak_refuses(FileSystem& fs, const DelbakArea& area);

enum class DelbakLine {
  kWritten,
  kRefused,      // unsafe path, or the backup is the listing itself
  kWriteFailed,  // the batch file is now short: the run must stop
};

// False, with the reason, where delbak.bat exists and is no regular file,
// which no run could replace: what a dry run can tell of create() below
// without making anything.
bool delbak_replaceable(FileSystem& fs, std::string& reason);

// delbak.bat under construction. It is written under a temporary name beside
// it and replaces delbak.bat only once complete, so a killed or failed run
// never leaves a batch file cut off in the middle of a del line.
class DelbakFile {
 public:
  explicit DelbakFile(FileSystem& fs);
  // Removes the temporary file unless commit() put it in place.
  ~DelbakFile();
  DelbakFile(const DelbakFile&) = delete;
  DelbakFile& operator=(const DelbakFile&) = delete;

  // Removes temporaries that killed runs left, then creates this run's and
  // writes the first line. An existing delbak.bat hands its permissions,
  // owner and group on to its replacement; a new one gets those of any new
  // file. False when delbak.bat exists and is no regular file (the final
  // rename could not replace it), the temporary cannot be created, or it
  // would be readable by more users than the delbak.bat it replaces.
  bool create();
  // Adds the line that deletes an area's backup, unless delbak_refuses it.
  DelbakLine add_area(const DelbakArea& area);
  // The same for paths that name the files on this machine as they stand.
  DelbakLine add_area(const std::string& listing_path,
                      const std::string& backup_path);
  // Flushes, pushes to disk, closes and renames the temporary over
  // delbak.bat. False when any of it fails; the temporary is then removed.
  bool commit();
  // Why create() or commit() failed, where known ("No space left on
  // device"); taken before the temporary was removed.
  const std::string& failure_reason() const { return failure_reason_; }

 private:
  bool take_settings(bool replacing);
  void discard();

  FileSystem& fs_;
  std::unique_ptr<WritableFile> file_;
  std::unique_ptr<DosTextWriter> writer_;
  std::string temporary_path_;
  std::string failure_reason_;
};

}  // namespace caps

#endif  // LISTCAPS_DELBAK_H_
