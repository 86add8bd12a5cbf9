#ifndef CORE_RUN_OPTIONS_H_
#define CORE_RUN_OPTIONS_H_

#include <ostream>
#include <string>
#include <vector>

#include "core/config_encoding.h"
#include "core/listing_rewrite.h"
#include "platform/file_system.h"

namespace caps {

// A drive letter of the board's DOS paths and the directory that stands for
// its root on this machine.
struct DriveMapping {
  char letter = 0;  // upper case
  std::string directory;
};

// --show-styles without a number: all nine styles.
constexpr int kEveryHeaderStyle = 0;

// The script that delete-backup mode writes: delbak.bat for the DOS and
// Windows interpreters, or delbak.sh for a POSIX shell on this machine.
enum class BackupScript { kBat, kSh };

// What the options of a run set. Both programs take the same options.
struct RunOptions {
  // -C: entered one after the other, each from the one before, before the
  // run looks at any file.
  std::vector<std::string> directories;
  bool quiet = false;
  bool dry_run = false;
  bool follow_symlinks = false;
  std::vector<DriveMapping> drives;
  char current_drive = 0;  // upper case; 0 for none named
  // --show-styles: the run only shows the header styles, this one (1..9)
  // or kEveryHeaderStyle, and changes nothing.
  bool show_styles = false;
  int shown_style = kEveryHeaderStyle;
  // --raw: the styles are shown in their code-page-437 bytes with CR LF,
  // as a listing holds them, not as the terminal draws them.
  bool raw = false;
  ConfigEncoding config_encoding = ConfigEncoding::kAutomatic;
  BackupScript script = BackupScript::kBat;
  // --script was given: a run that writes no script says it is ignored.
  bool script_named = false;
  // --wait-for-writers: how long each area's writers are waited for.
  long writer_wait_ms = kDefaultWriterWaitMs;
};

// What the command line asks for before any screen is drawn.
enum class ArgumentsOutcome {
  kRun,
  kHelp,
  kVersion,
  kError,  // `error` says what was wrong
};

// The command line with its options taken out. The positional arguments are
// the ones the programs' own argument rules then look at; options never count
// toward them.
struct ParsedArguments {
  ArgumentsOutcome outcome = ArgumentsOutcome::kRun;
  RunOptions options;
  std::vector<std::string> positionals;
  std::string error;
};

// The exit status of a wrong option, and of a -C directory that cannot be
// entered.
constexpr int kExitWrongOption = 1;

// Takes the options out of the arguments (those without the program's name).
// Only the short forms "-n", "-q", "-h", "-V" and "-C" and arguments that
// begin with "--" are options, wherever they stand before a lone "--", which
// ends them and is dropped; any other argument that begins with "-" is a
// positional one, as the DOS programs took it. No bundling and no
// abbreviations. A value follows "=" or is the next argument ("-C DIR"), but
// an optional value (--show-styles[=N]) only ever follows "=". --help and
// --version win over everything else before the "--".
ParsedArguments parse_arguments(const std::vector<std::string>& args);

// False for --help, --version and a wrong option: the run answers on
// standard output or standard error and touches neither the screen nor any
// file.
bool draws_screen(const std::vector<std::string>& args);

// The option lines of --help, from the same table the parser reads.
std::string options_help();

// One line of a --help list: what is typed, and what it does (wrapped to
// the help's width, under its column).
struct HelpEntry {
  const char* left;
  const char* text;
};

// What one program's --help says; help_text() gives both programs the
// same shape: the usage line, the summary, the modes, the options, the
// exit statuses and the manual page.
struct HelpPage {
  const char* usage;
  // A paragraph; wrapped to the help's width.
  const char* summary;
  std::vector<HelpEntry> modes;
  std::vector<HelpEntry> exit_statuses;
  // The paragraph on the board's paths and the dry run; rewrapped.
  const char* board_paths;
  const char* manual;  // "listcaps(1)"
};

std::string help_text(const HelpPage& page);

// The texts one program answers a request without a screen with.
struct ProgramTexts {
  const char* name;   // "listcaps"
  const char* usage;  // "Usage: listcaps [OPTION]... [CONFIG [D | R | AREA]]"
  std::string help;   // the whole --help text
};

// Answers --help, --version or a wrong option: the help on `out`, the
// version on `out`, or the error, the usage line and the pointer to --help
// on `err`. Returns the exit status.
int answer_without_screen(const ParsedArguments& parsed,
                          const ProgramTexts& texts, std::ostream& out,
                          std::ostream& err);

// Enters the directories of -C, in order, through the file system, before
// anything else of the run happens, so that every relative path of the run
// is taken there. False, after one line on `err` naming the directory and
// the reason, where one cannot be entered; the run then ends with
// kExitWrongOption.
bool enter_run_directories(FileSystem& fs, const RunOptions& options,
                           const char* program, std::ostream& err);

}  // namespace caps

#endif  // CORE_RUN_OPTIONS_H_
