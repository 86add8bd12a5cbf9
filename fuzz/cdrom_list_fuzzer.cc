// The CD-ROM area list reader over arbitrary text. The areas it yields,
// with their disk names and paths, must be the model's (fuzz/model.h): which
// lines are comments, disk names, tag and delete characters, and areas.
// Besides its limits, the reader must see the same areas whatever the line
// ends (CR LF or LF), however the file's bytes arrive (reads of a few bytes
// each), and whatever follows a Ctrl-Z.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "disccaps/cdrom_area_list.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/model.h"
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

// The model takes the disk names as bytes, as kCp437 reads them.
std::vector<ReadArea> read_list(
    const std::string& file, std::size_t chunk,
    ConfigEncoding encoding = ConfigEncoding::kCp437) {
  MemoryReadableFile input(file, chunk);
  DosTextReader reader(input);
  CdromAreaList list(reader, encoding);
  list.skip_to_areas();
  std::vector<ReadArea> areas;
  // Every area takes a line of its own.
  std::size_t most = file.size() + 1;
  for (;;) {
    ReadArea read;
    read.kind = list.next_cdrom_area(read.area);
    if (read.kind == CdromAreaRead::kEndOfList) break;
    CAPS_FUZZ_CHECK(read.kind != CdromAreaRead::kUnusableDiskName);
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

// A refused path is compared by its kind alone: how much of it the reader
// keeps is its own affair.
std::vector<ReadArea> comparable(std::vector<ReadArea> areas) {
  for (ReadArea& area : areas) {
    if (area.kind == CdromAreaRead::kPathTooLong) area.area.listing_path.clear();
  }
  return areas;
}

// The model's areas in the reader's terms.
std::vector<ReadArea> model_areas(const std::string& file) {
  std::vector<ReadArea> areas;
  for (const model::CdromListEntry& entry : model::cdrom_areas(file)) {
    ReadArea read;
    read.kind = entry.too_long ? CdromAreaRead::kPathTooLong
                               : CdromAreaRead::kArea;
    read.area.disk_name = entry.area.disk_name;
    read.area.listing_path = entry.area.listing_path;
    areas.push_back(read);
  }
  return areas;
}

// How many bytes of ASCII a text starts with.
std::size_t ascii_start(const std::string& text) {
  std::size_t n = 0;
  while (n < text.size() && static_cast<unsigned char>(text[n]) < 0x80) ++n;
  return n;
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
  const std::vector<caps::ReadArea> areas = caps::read_list(file, 1 << 20);
  const std::vector<caps::ReadArea> modelled =
      caps::comparable(caps::model_areas(file));
  if (caps::comparable(areas) != modelled) {
    for (const auto* list : {&areas, &modelled}) {
      std::fprintf(stderr, "%s:\n", list == &areas ? "read" : "model");
      for (const caps::ReadArea& area : *list) {
        std::fprintf(stderr, "  %d [%s] [%s]\n", static_cast<int>(area.kind),
                     area.area.disk_name.c_str(),
                     area.area.listing_path.c_str());
      }
    }
  }
  CAPS_FUZZ_CHECK(caps::comparable(areas) == modelled);
  std::size_t chunk = 1 + size % 7;
  CAPS_FUZZ_CHECK(caps::read_list(file, chunk) == areas);
  CAPS_FUZZ_CHECK(caps::read_list(caps::with_crlf(file), chunk) == areas);
  // Under the automatic rule the areas are the same but for names converted
  // from UTF-8: such a name holds a byte beyond ASCII among the ones the
  // bytes give, and the text before it is the same, its first character
  // beyond ASCII becoming one byte beyond ASCII.
  const std::vector<caps::ReadArea> converted =
      caps::read_list(file, chunk, caps::ConfigEncoding::kAutomatic);
  CAPS_FUZZ_CHECK(converted.size() == areas.size());
  for (std::size_t i = 0; i < areas.size() && i < converted.size(); ++i) {
    const caps::CdromArea& bytes = areas[i].area;
    const caps::CdromArea& read = converted[i].area;
    CAPS_FUZZ_CHECK(converted[i].kind == areas[i].kind);
    CAPS_FUZZ_CHECK(read.listing_path == bytes.listing_path);
    if (read.disk_name == bytes.disk_name) continue;
    std::size_t ascii = caps::ascii_start(bytes.disk_name);
    CAPS_FUZZ_CHECK(ascii < bytes.disk_name.size());
    CAPS_FUZZ_CHECK(caps::ascii_start(read.disk_name) == ascii);
    CAPS_FUZZ_CHECK(read.disk_name.compare(0, ascii, bytes.disk_name, 0,
                                           ascii) == 0);
  }
  std::size_t ctrl_z = file.find(caps::kCtrlZ);
  if (ctrl_z != std::string::npos) {
    CAPS_FUZZ_CHECK(caps::read_list(file.substr(0, ctrl_z), 1 << 20) == areas);
  } else {
    CAPS_FUZZ_CHECK(caps::read_list(file + caps::kCtrlZ + "\nAreas\n1 x\n",
                                    chunk) == areas);
  }
  return 0;
}
