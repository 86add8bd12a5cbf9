#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "disccaps/disccaps_entry.h"
#include "platform/interrupt.h"
#include "platform/system_console.h"

int main(int argc, char** argv) {
  // First of all, so that a signal at any later moment finds it in place.
  caps::install_interrupt_cleanup();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Answered before the console is opened, so that the screen is left alone.
  if (caps::answer_information_request(args, std::cout)) {
    return caps::kDisccapsAllRewritten;
  }
  std::unique_ptr<caps::SystemConsole> console = caps::open_system_console();
  std::unique_ptr<caps::FileSystem> fs = caps::open_system_file_system();
  caps::SystemClock clock;
  caps::TimeSeededRandom random;
  caps::Platform platform{*console, *fs, clock, random, std::cout};
  int status = caps::run_disccaps(platform, args);
  console->finish();
  return status;
}
