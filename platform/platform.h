#ifndef PLATFORM_PLATFORM_H_
#define PLATFORM_PLATFORM_H_

#include <ostream>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/random.h"

namespace caps {

// Everything a program's entry is given: the real services in main, the test
// doubles in tests. `standard_output` takes --help and --version.
struct Platform {
  Console& console;
  FileSystem& fs;
  Clock& clock;
  Random& random;
  std::ostream& standard_output;
  // Takes a wrong option's message and the usage line.
  std::ostream& standard_error;
};

}  // namespace caps

#endif  // PLATFORM_PLATFORM_H_
