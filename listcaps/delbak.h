#ifndef LISTCAPS_DELBAK_H_
#define LISTCAPS_DELBAK_H_

#include <memory>
#include <string>
#include <string_view>

#include "core/run_options.h"
#include "platform/dos_text.h"
#include "platform/file_system.h"

namespace caps {

// Written in the current directory in delete-backup mode: the batch file,
// or with --script sh the shell script.
constexpr const char* kDelbakName = "delbak.bat";
constexpr const char* kDelbakShName = "delbak.sh";

const char* script_name(BackupScript script);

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

// The text in single quotes for the shell, every byte kept: inside them
// the shell expands nothing, and a ' is written as '\''.
std::string shell_quoted(std::string_view text);

// The rm line of delbak.sh for a path as this machine names it,
// LF-terminated. A path with a byte no DOS name could hold (a control
// byte, 0x7F, or one of " < > | * ?) is refused as it is in delbak.bat,
// though the quotes would hold it: no board path that names a file here
// has one.
bool shell_path_refused(std::string_view system_path);
std::string delbak_sh_line(std::string_view system_path);

// The lines that begin delbak.sh: the shell, unset variables as errors,
// and the directory the board's relative paths are taken from, which the
// script goes to first wherever it is started, and leaves at once where it
// cannot.
std::string delbak_sh_start(std::string_view directory);

// One area's line: the path the line names (in delbak.bat the board's
// text, or on Windows a path translated by the drive map; in delbak.sh the
// backup as this machine names it) and, where the board's paths name files
// on this machine, the listing and the backup there; empty where they do
// not (a del line then runs on the board's own machine, and no check here
// can tell what it deletes; delbak.sh, which runs here, gets no line).
struct DelbakArea {
  std::string line_path;
  std::string listing_system;
  std::string backup_system;
};

// True when the area gets no line: an unsafe path, a backup that is the
// listing's own entry, since running its line would delete the listing,
// or, in delbak.sh, a backup that names no file here.
bool delbak_refuses(FileSystem& fs, const DelbakArea& area,
                    BackupScript script = BackupScript::kBat);

enum class DelbakLine {
  kWritten,
  kRefused,      // unsafe path, or the backup is the listing itself
  kWriteFailed,  // the batch file is now short: the run must stop
};

// False, with the reason, where the script exists and is no regular file,
// which no run could replace: what a dry run can tell of create() below
// without making anything.
bool delbak_replaceable(FileSystem& fs, std::string& reason,
                        BackupScript script = BackupScript::kBat);

// delbak.bat (or delbak.sh) under construction. It is written under a
// temporary name beside it and replaces it only once complete, so a killed
// or failed run never leaves a script cut off in the middle of a line. Both
// scripts take this one road; they differ only in their lines.
class DelbakFile {
 public:
  explicit DelbakFile(FileSystem& fs, BackupScript script = BackupScript::kBat);
  // Removes the temporary file unless commit() put it in place.
  ~DelbakFile();
  DelbakFile(const DelbakFile&) = delete;
  DelbakFile& operator=(const DelbakFile&) = delete;

  // Removes temporaries that killed runs left, then creates this run's and
  // writes the first lines. An existing script hands its permissions, owner
  // and group on to its replacement; a new one gets those of any new file,
  // and a new delbak.sh the owner's execute bit besides. False when the
  // script exists and is no regular file (the final rename could not
  // replace it), the current directory cannot be told (delbak.sh), the
  // temporary cannot be created, or it would be readable by more users
  // than the script it replaces.
  bool create();
  // Adds the line that deletes an area's backup, unless delbak_refuses it.
  DelbakLine add_area(const DelbakArea& area);
  // The same for paths that name the files on this machine as they stand.
  DelbakLine add_area(const std::string& listing_path,
                      const std::string& backup_path);
  // Flushes, pushes to disk, closes and renames the temporary over the
  // script. False when any of it fails; the temporary is then removed.
  bool commit();
  const char* name() const { return script_name(script_); }
  // Why create() or commit() failed, where known ("No space left on
  // device"); taken before the temporary was removed.
  const std::string& failure_reason() const { return failure_reason_; }

 private:
  bool take_settings(bool replacing);
  void write_line(std::string_view line);
  void discard();

  FileSystem& fs_;
  const BackupScript script_;
  std::unique_ptr<WritableFile> file_;
  std::unique_ptr<DosTextWriter> writer_;
  std::string temporary_path_;
  std::string failure_reason_;
};

}  // namespace caps

#endif  // LISTCAPS_DELBAK_H_
