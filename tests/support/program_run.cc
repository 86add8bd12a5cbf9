#include "tests/support/program_run.h"

#include <utility>

namespace caps {

ProgramRun::ProgramRun(ProgramEntry entry) : entry_(std::move(entry)) {}

int ProgramRun::run(const std::vector<std::string>& args) {
  screen_ = ScreenBuffer();
  return run_on(screen_, args);
}

int ProgramRun::run_on(Console& console, const std::vector<std::string>& args) {
  output_.str("");
  Platform platform{console, fs_, clock_, random_, output_};
  return entry_(platform, args);
}

std::string ProgramRun::row(int row) const {
  std::string text = screen_.row_text(row);
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace caps
