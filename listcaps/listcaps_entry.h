#ifndef LISTCAPS_LISTCAPS_ENTRY_H_
#define LISTCAPS_LISTCAPS_ENTRY_H_

#include <string>
#include <vector>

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

// True for a lone --help or --version: the run prints its answer to
// standard output and touches neither the screen nor any file.
bool is_information_request(const std::vector<std::string>& args);

// The text of --help.
extern const char* const kListcapsHelp;

}  // namespace caps

#endif  // LISTCAPS_LISTCAPS_ENTRY_H_
