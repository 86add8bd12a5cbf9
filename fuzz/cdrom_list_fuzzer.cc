// The CD-ROM area list reader over arbitrary text. Besides its limits, the
// reader must see the same areas whatever the line ends (CR LF or LF),
// however the file's bytes arrive (reads of a few bytes each), and whatever
// follows a Ctrl-Z.
#include <cstdint>
#include <string>
#include <vector>

#include "disccaps/cdrom_area_list.h"
#include "fuzz/fuzz_check.h"
#include "platform/dos_text.h"
#include "tests/support/memory_files.h"

namespace caps {
namespace {

struct ReadArea {
  CdromAreaRead kind;
  CdromArea area;
  bool operator==(const ReadArea& other) const {
    return kind == other.kind && area.disk_name == other.area.disk_name &&
           area.listing_path == other.area.listing_path;
  }
};

bool holds_any(const std::string& text, const char* bytes, std::size_t n) {
  return text.find_first_of(std::string(bytes, n)) != std::string::npos;
}

std::vector<ReadArea> read_list(const std::string& file, std::size_t chunk) {
  MemoryReadableFile input(file, chunk);
  DosTextReader reader(input);
  CdromAreaList list(reader);
  list.skip_to_areas();
  std::vector<ReadArea> areas;
  // Every area takes a line of its own.
  std::size_t most = file.size() + 1;
  for (;;) {
    ReadArea read;
    read.kind = list.next_cdrom_area(read.area);
    if (read.kind == CdromAreaRead::kEndOfList) break;
    CAPS_FUZZ_CHECK(areas.size() < most);
    const char kLineBytes[] = {'\n', '\r', '\0', kCtrlZ};
    CAPS_FUZZ_CHECK(read.area.disk_name.size() <= kDiskNameLimit);
    CAPS_FUZZ_CHECK(!holds_any(read.area.disk_name, kLineBytes, 4));
    CAPS_FUZZ_CHECK(!holds_any(read.area.listing_path, kLineBytes, 4));
    CAPS_FUZZ_CHECK((read.kind == CdromAreaRead::kPathTooLong) ==
                    (read.area.listing_path.size() > kListingPathLimit));
    // The path follows a first word and its spaces.
    CAPS_FUZZ_CHECK(read.area.listing_path.empty() ||
                    read.area.listing_path.front() != ' ');
    areas.push_back(read);
  }
  CAPS_FUZZ_CHECK(!list.read_failed());
  return areas;
}

std::string with_crlf(const std::string& file) {
  std::string text;
  for (char c : file) {
    if (c == '\n') text.push_back('\r');
    text.push_back(c);
  }
  return text;
}

}  // namespace
}  // namespace caps

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string file(reinterpret_cast<const char*>(data), size);
  std::vector<caps::ReadArea> areas = caps::read_list(file, 1 << 20);
  std::size_t chunk = 1 + size % 7;
  CAPS_FUZZ_CHECK(caps::read_list(file, chunk) == areas);
  CAPS_FUZZ_CHECK(caps::read_list(caps::with_crlf(file), chunk) == areas);
  std::size_t ctrl_z = file.find(caps::kCtrlZ);
  if (ctrl_z != std::string::npos) {
    CAPS_FUZZ_CHECK(caps::read_list(file.substr(0, ctrl_z), 1 << 20) == areas);
  } else {
    CAPS_FUZZ_CHECK(caps::read_list(file + caps::kCtrlZ + "\nAreas\n1 x\n",
                                    chunk) == areas);
  }
  return 0;
}
