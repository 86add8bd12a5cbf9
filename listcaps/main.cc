// The real services wired to the LISTCAPS entry.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "listcaps/listcaps_entry.h"
#include "core/run_options.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/interrupt.h"
#include "platform/out_of_memory.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/standard_streams.h"
#include "platform/system_console.h"

int main(int argc, char** argv) {
  // First of all: every file opened later must find the standard streams
  // taken, and a signal at any later moment the cleanup in place.
  if (!caps::secure_standard_streams()) return caps::kExitFatal;
  caps::install_interrupt_cleanup();
  return caps::run_unless_out_of_memory("listcaps", [argc, argv] {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Answered before the console is opened, so that the screen is left
    // alone.
    if (!caps::draws_screen(args)) {
      return caps::answer_listcaps_request(args, std::cout, std::cerr);
    }
    // The program's own name, whatever argv[0] says. A dry run draws no
    // screen: its report is standard output; nor does --show-styles, whose
    // headers are.
    caps::ParsedArguments parsed = caps::parse_arguments(args);
    std::unique_ptr<caps::FileSystem> fs = caps::open_system_file_system();
    // Before the console: a directory that cannot be entered leaves the
    // screen alone, as a wrong option does.
    if (!caps::enter_run_directories(*fs, parsed.options, "listcaps",
                                     std::cerr)) {
      return caps::kExitWrongOption;
    }
    caps::LogSettings log{"listcaps", parsed.options.quiet};
    bool draws_no_screen = parsed.options.dry_run || parsed.options.show_styles;
    if (parsed.options.show_styles && parsed.options.raw) {
      caps::keep_standard_output_bytes();
    }
    std::unique_ptr<caps::SystemConsole> console =
        draws_no_screen ? caps::open_report_console(log)
                        : caps::open_system_console(log);
    caps::SystemClock clock;
    caps::TimeSeededRandom random;
    caps::Platform platform{*console, *fs, clock, random, std::cout, std::cerr};
    int status =
        caps::run_listcaps_parsed(platform, parsed.options, parsed.positionals);
    std::cout.flush();
    console->finish();
    return status;
  });
}
