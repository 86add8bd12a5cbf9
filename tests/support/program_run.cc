/*
 * Runs a program's entry against the test doubles and keeps what it displayed and wrote for a test
 * to examine. Each run empties both output texts, while files, clock and random source carry over
 * from one run to the next.
 */
#include "tests/support/program_run.h"

#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

#include "listcaps/area_description.h"

namespace caps {

ProgramRun::ProgramRun(ProgramEntry entry) : entry_(std::move(entry)) {}

int ProgramRun::run(const std::vector<std::string>& args) {
  screen_ = ScreenBuffer();
  return run_on(screen_, args);
}

int ProgramRun::run_on(Console& console, const std::vector<std::string>& args) {
  output_.str("");
  errors_.str("");
  Platform platform{console, fs_, clock_, random_, output_, errors_};
  return entry_(platform, args);
}

std::string ProgramRun::row(int row) const {
  std::string text = screen_.row_text(row);
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  // "a\n\nb\n" gives "a", "" and "b": a final LF adds no empty line.
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool copy_sample_board(std::string& error) {
  std::error_code failed;
  // Without an overwrite option, a file that already exists at the destination makes the copy
  // fail.
  std::filesystem::copy(CAPS_SOURCE_DIR "/examples/board", ".",
                        std::filesystem::copy_options::recursive, failed);
  if (failed) {
    error = failed.message();
    return false;
  }
  std::vector<DescribedArea> areas;
  // The && keeps areas.dat from being written when the description does not parse.
  return parse_area_description(read_file("areas.txt"), areas, error) &&
         write_file("areas.dat", encode_area_file(areas));
}

}  // namespace caps
