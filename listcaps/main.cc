// The real services wired to the LISTCAPS entry.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "listcaps/listcaps_entry.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/system_console.h"

int main(int argc, char** argv) {
  // First of all, so that a signal at any later moment finds it in place.
  caps::install_interrupt_cleanup();
  std::unique_ptr<caps::SystemConsole> console = caps::open_system_console();
  std::unique_ptr<caps::FileSystem> fs = caps::open_system_file_system();
  caps::SystemClock clock;
  caps::TimeSeededRandom random;
  caps::Platform platform{*console, *fs, clock, random, std::cout};
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = caps::run_listcaps(platform, args);
  std::cout.flush();
  if (!caps::is_information_request(args)) console->finish();
  return status;
}
