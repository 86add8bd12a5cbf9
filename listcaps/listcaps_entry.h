#ifndef LISTCAPS_LISTCAPS_ENTRY_H_
#define LISTCAPS_LISTCAPS_ENTRY_H_

#include <ostream>
#include <string>
#include <vector>

#include "core/run_options.h"
#include "platform/platform.h"

namespace caps {

// Exit statuses of a run.
constexpr int kExitDone = 0;
constexpr int kExitFatal = 1;
// The run ended normally, but an area's rewrite failed, an area was refused
// for delbak.bat, or single-area mode refused a CD-ROM area.
constexpr int kExitAreaFailed = 2;

// The whole LISTCAPS program; `args` are the arguments without the
// program's name. Returns the exit status.
int run_listcaps(Platform& platform, const std::vector<std::string>& args);
// The same once the options are taken out and the directories of -C
// entered: `args` are the positional arguments.
int run_listcaps_parsed(Platform& platform, const RunOptions& options,
                 const std::vector<std::string>& args);

// Answers such a command line; returns the exit status.
int answer_listcaps_request(const std::vector<std::string>& args,
                          std::ostream& out, std::ostream& err);

// The text of --help.
std::string listcaps_help();

}  // namespace caps

#endif  // LISTCAPS_LISTCAPS_ENTRY_H_
