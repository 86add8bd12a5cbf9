#ifndef TESTS_SUPPORT_PROGRAM_RUN_H_
#define TESTS_SUPPORT_PROGRAM_RUN_H_

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/screen_buffer.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace caps {

// A program's entry: the platform and the arguments without the program's
// name in, the exit status out.
using ProgramEntry =
    std::function<int(Platform&, const std::vector<std::string>&)>;

// The moment every run sees unless a test sets another.
constexpr Date kRunDate{2024, 3, 9};
constexpr TimeOfDay kRunTime{14, 5, 0};
// The draw a random header number gets: 0 * 10 / 32768 = 0, so style 1.
constexpr int kRunDraw = 0;

// Runs a program's entry in-process, in a fresh temporary board directory
// that is the current directory while the object lives, with the test
// doubles: a virtual screen, the faulty file system over that directory, a
// fixed clock and a fixed random draw.
class ProgramRun {
 public:
  explicit ProgramRun(ProgramEntry entry);

  // Runs the entry on a fresh screen; the exit status.
  int run(const std::vector<std::string>& args);
  // Runs it on another console (the real one of a non-terminal run, say);
  // the screen is then left as it was.
  int run_on(Console& console, const std::vector<std::string>& args);

  const ScreenBuffer& screen() const { return screen_; }
  // A row of the screen without its trailing blanks.
  std::string row(int row) const;
  // What the run wrote to standard output (--help, --version).
  std::string output() const { return output_.str(); }
  // What it wrote to standard error outside the screen (a wrong option).
  std::string errors() const { return errors_.str(); }
  const std::vector<std::string>& reported() const {
    return screen_.reported_messages();
  }

  const TempDir& dir() const { return dir_; }
  FaultyFileSystem& fs() { return fs_; }
  FixedClock& clock() { return clock_; }
  void set_draw(int draw) { random_ = FixedRandom(draw); }
  const FixedRandom& random() const { return random_; }

 private:
  ProgramEntry entry_;
  TempDir dir_;
  FaultyFileSystem fs_;
  ScreenBuffer screen_;
  FixedClock clock_{kRunDate, kRunTime};
  FixedRandom random_{kRunDraw};
  std::ostringstream output_;
  std::ostringstream errors_;
};

// The lines of a text, each without its LF.
std::vector<std::string> lines_of(const std::string& text);

// Copies the sample board (examples/board) into the current directory and
// makes its area definition file from its description; false, with `error`
// set, when that cannot be done.
bool copy_sample_board(std::string& error);

}  // namespace caps

#endif  // TESTS_SUPPORT_PROGRAM_RUN_H_
