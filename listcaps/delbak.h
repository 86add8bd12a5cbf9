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
// would split or expand is quoted.
enum class DelbakPath {
  kPlain,   // written as it is
  kQuoted,  // written in double quotes, every % doubled
  kUnsafe,  // gets no line
};

DelbakPath classify_delbak_path(std::string_view path);

// The del line for a path that is not unsafe, LF-terminated.
std::string delbak_line(std::string_view backup_path);

enum class DelbakLine {
  kWritten,
  kRefused,      // unsafe path, or the backup is the listing itself
  kWriteFailed,  // the batch file is now short: the run must stop
};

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
  // writes the first line. False when delbak.bat exists and is no regular
  // file (the final rename could not replace it) or the temporary cannot be
  // created.
  bool create();
  // Adds the line that deletes an area's backup. A backup path that is the
  // listing's own entry is refused: running its line would delete the
  // listing.
  DelbakLine add_area(const std::string& listing_path,
                      const std::string& backup_path);
  // Flushes, pushes to disk, closes and renames the temporary over
  // delbak.bat. False when any of it fails; the temporary is then removed.
  bool commit();

 private:
  void discard();

  FileSystem& fs_;
  std::unique_ptr<WritableFile> file_;
  std::unique_ptr<DosTextWriter> writer_;
  std::string temporary_path_;
};

}  // namespace caps

#endif  // LISTCAPS_DELBAK_H_
