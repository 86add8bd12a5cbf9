// Makes a binary area definition file from its readable description, for
// the sample board and for trying the program out:
//   make_area_file DESCRIPTION OUTPUT
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "listcaps/area_description.h"
#include "platform/file_system.h"

namespace {

// Appends to `text` without clearing it. read() gives a byte count, 0 at the end and a negative
// value on failure, so the last test tells a complete file from one cut short by an error; after
// false, `text` may hold the part read so far.
bool read_whole_file(caps::FileSystem& fs, const std::string& path,
                     std::string& text) {
  std::unique_ptr<caps::ReadableFile> file = fs.open_for_reading(path);
  if (!file) return false;
  char buffer[4096];
  long got;
  while ((got = file->read(buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  return got == 0;
}

bool write_whole_file(caps::FileSystem& fs, const std::string& path,
                      const std::string& bytes) {
  std::unique_ptr<caps::WritableFile> file = fs.create_or_replace(path);
  // The chain stops at the first failure, and close() counts as well, since an error may show only
  // there.
  return file && file->write(bytes.data(), bytes.size()) && file->close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_area_file DESCRIPTION OUTPUT\n";
    return 1;
  }
  std::unique_ptr<caps::FileSystem> fs = caps::open_system_file_system();
  std::string text;
  if (!read_whole_file(*fs, argv[1], text)) {
    std::cerr << "make_area_file: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<caps::DescribedArea> areas;
  std::string error;
  // Parsed before the output is opened, so a description with an error leaves OUTPUT as it was.
  if (!caps::parse_area_description(text, areas, error)) {
    std::cerr << "make_area_file: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  if (!write_whole_file(*fs, argv[2], caps::encode_area_file(areas))) {
    std::cerr << "make_area_file: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
