// The area definition walk of LISTCAPS over arbitrary area records, on the
// in-memory file system, in a mode the input picks (all areas, CD-ROM
// mode, delete-backup mode, one area), checked against the model of
// fuzz/model.h, which walks the same records by the rules and keeps its own
// copy of the board: which areas are rewritten, under which listing and
// backup paths, with which titles, names and flags in their headers. After
// the run every file of the board must be byte for byte the model's, and
// nothing else may be there. Input: the header style, the mode, the backup
// order, which listings exist, the board's texts and a listing text (its
// bytes, or the pieces it is built from), then the area definition file.
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_board.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_listing.h"
#include "fuzz/model.h"

namespace caps {
namespace {

constexpr const char* kConfigName = "FUZZ.CFG";
constexpr const char* kAreaFile = "areas.dat";
constexpr const char* kCdromDir = "cdrom/";
constexpr const char* kDelbak = "delbak.bat";
// The directories of the board; an area elsewhere has none.
const char* const kDirectories[] = {"files", "cdrom", "files/sub"};

using Disk = std::map<std::string, std::string>;

bool is_directory(const std::string& key) {
  if (key.empty()) return true;
  for (const char* dir : kDirectories) {
    if (key == dir) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string key;
  for (const std::string& part : parts) key += (key.empty() ? "" : "/") + part;
  return key;
}

// A path as the board's root names it, or nothing for one outside it or
// through a directory that is not there: as the system goes, every
// component but the last must be a directory, ".." included.
std::optional<std::string> canonical(const std::string& path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::vector<std::string> components;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    components.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& part = components[i];
    bool last = i + 1 == components.size();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
    if (!last && !is_directory(joined(parts))) return std::nullopt;
  }
  return joined(parts);
}

std::string parent_of(const std::string& key) {
  std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? "" : key.substr(0, slash);
}

struct Board {
  int style = 1;
  int mode = 0;  // 0 all, 1 CD-ROM, 2 delete backups, 3 one area
  unsigned single = 0;
  bool copy_order = false;
  unsigned present = 0;  // which areas' listings exist, a bit each
  std::string board_name, free_text_1, free_text_2, listing;
  std::string areas;
};

Board board_from(const std::uint8_t* data, std::size_t size) {
  InputBytes in(data, size);
  Board b;
  b.style = static_cast<int>(1 + in.byte() % 9);
  unsigned flags = in.byte();
  b.mode = static_cast<int>(flags % 4);
  b.copy_order = (flags & 4) != 0;
  b.single = in.byte();
  b.present = in.byte();
  b.board_name = without_line_bytes(in.text(72));
  b.free_text_1 = without_line_bytes(in.text(72));
  b.free_text_2 = without_line_bytes(in.text(72));
  b.listing = in.text(255);
  if (flags & 8) {
    InputBytes pieces(reinterpret_cast<const std::uint8_t*>(b.listing.data()),
                      b.listing.size());
    b.listing = built_listing(pieces);
  }
  b.areas = in.rest();
  return b;
}

std::string listing_of(const Board& b, long long number) {
  std::string n = std::to_string(number);
  return b.listing + "AREA" + n + ".ZIP       " + n + "0 01-01-95 Area " + n +
         "\r\n";
}

// The listings an area may have: its own, and its numbered one in the
// CD-ROM directory.
void make_board(MemoryFileSystem& fs, const Board& b,
                const std::vector<model::AreaModel>& areas, Disk& disk) {
  for (const char* dir : kDirectories) CAPS_FUZZ_CHECK(fs.make_directory(dir));
  disk[kConfigName] = config_file(b.board_name, kAreaFile, b.free_text_1,
                                  b.free_text_2, kCdromDir, b.style);
  disk[kAreaFile] = b.areas;
  for (const model::AreaModel& area : areas) {
    if (area.number > 8 || ((b.present >> (area.number - 1)) & 1) == 0) continue;
    model::AreaPaths paths;
    for (model::WalkMode mode :
         {model::WalkMode::kAllAreas, model::WalkMode::kCdrom}) {
      if (!model::area_paths(area, mode, kCdromDir, paths)) continue;
      std::optional<std::string> key = canonical(paths.listing);
      if (key && is_directory(parent_of(*key)) && !is_directory(*key)) {
        disk[*key] = listing_of(b, area.number);
      }
    }
  }
  for (const auto& [path, bytes] : disk) CAPS_FUZZ_CHECK(fs.write_file(path, bytes));
}

// A board path in DOS form (a drive letter, or a backslash) is matched
// against the directory's names the DOS way, which this model does not
// follow; a run that meets one is checked for its status alone.
bool in_dos_form(const std::string& path) {
  bool drive = path.size() >= 2 && path[1] == ':' &&
               ((path[0] >= 'A' && path[0] <= 'Z') ||
                (path[0] >= 'a' && path[0] <= 'z'));
  return drive || path.find('\\') != std::string::npos;
}

// A name DOS could not hold names no file: nothing is made under it.
bool holdable(const std::string& path) {
  for (char c : path) {
    unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 0x01 && byte <= 0x1F) || byte == 0x7F ||
        std::string("<>\"|*?").find(c) != std::string::npos) {
      return false;
    }
  }
  return true;
}

// One area's rewrite on the model's board; false when it fails.
bool model_rewrite(const Board& b, const model::AreaModel& area,
                   const model::AreaPaths& paths, Disk& disk) {
  if (!holdable(paths.listing) || !holdable(paths.backup)) return false;
  std::optional<std::string> listing = canonical(paths.listing);
  std::optional<std::string> backup = canonical(paths.backup);
  if (!listing || !backup || is_directory(*listing)) return false;
  auto found = disk.find(*listing);
  if (found == disk.end() && !is_directory(parent_of(*listing))) return false;
  std::string former = found == disk.end() ? "" : found->second;
  model::HeaderInput h;
  h.board_name = b.board_name;
  h.free_text_1 = b.free_text_1;
  h.free_text_2 = b.free_text_2;
  h.title = model::listcaps_title(area.number, area.name);
  h.year = 2024;
  h.month = 3;
  h.day = 9;
  h.hour = 14;
  h.minute = 5;
  h.cdrom = area.cdrom;
  h.free_download = area.free_download;
  h.preview = area.preview;
  disk[*backup] = former;
  disk[*listing] = model::rewritten(b.style, h, former, true);
  return true;
}

// The walk by the rules; the status it must end with.
int model_walk(const Board& b, const std::vector<model::AreaModel>& areas,
               Disk& disk) {
  if (b.mode == 3) {
    long long wanted = static_cast<long long>(b.single % (areas.size() + 2));
    if (wanted < 1 || wanted > static_cast<long long>(areas.size())) return 1;
    const model::AreaModel& area = areas[static_cast<std::size_t>(wanted) - 1];
    if (area.cdrom) return 2;
    model::AreaPaths paths;
    model::area_paths(area, model::WalkMode::kSingle, kCdromDir, paths);
    return model_rewrite(b, area, paths, disk) ? 0 : 2;
  }
  bool failed = false;
  model::WalkMode mode =
      b.mode == 1 ? model::WalkMode::kCdrom : model::WalkMode::kAllAreas;
  for (const model::AreaModel& area : areas) {
    model::AreaPaths paths;
    if (!model::area_paths(area, mode, kCdromDir, paths)) continue;
    if (!model_rewrite(b, area, paths, disk)) failed = true;
  }
  return failed ? 2 : 0;
}

// delbak.bat: its first line, then a del line for each area it takes, in
// order; where every path is plain, exactly one for each area that is not
// a CD-ROM area, with the path as the board wrote it or with DOS
// separators.
void check_delbak(const std::string& delbak,
                  const std::vector<model::AreaModel>& areas) {
  std::string plain = "@ECHO OFF\r\n";
  std::string dos = plain;
  bool all_plain = true;
  std::size_t wanted = 0;
  for (const model::AreaModel& area : areas) {
    if (area.cdrom) continue;
    ++wanted;
    std::string path = area.listing_dir + "qzfiles.bak";
    for (char c : area.listing_dir) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '/';
      all_plain = all_plain && ok;
    }
    all_plain = all_plain && path.find("//") == std::string::npos &&
                path.front() != '/';
    plain += "del " + path + "\r\n";
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    dos += "del " + path + "\r\n";
  }
  if (all_plain) {
    CAPS_FUZZ_CHECK(delbak == plain || delbak == dos);
    return;
  }
  CAPS_FUZZ_CHECK(delbak.compare(0, 11, "@ECHO OFF\r\n") == 0);
  std::size_t lines = 0;
  for (std::size_t at = 11; at < delbak.size();) {
    std::size_t end = delbak.find("\r\n", at);
    CAPS_FUZZ_CHECK(end != std::string::npos);
    CAPS_FUZZ_CHECK(delbak.compare(at, 4, "del ") == 0);
    at = end + 2;
    ++lines;
  }
  CAPS_FUZZ_CHECK(lines <= wanted);
}

}  // namespace
}  // namespace caps

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace caps;
  static MemoryFileSystem fs;
  fs.clear();
  Board b = board_from(data, size);
  std::vector<model::AreaModel> areas = model::area_records(b.areas);
  Disk disk;
  make_board(fs, b, areas, disk);
  fs.refuse_hard_links(b.copy_order);

  // The model takes the configuration's texts as bytes.
  std::vector<std::string> args = {"--config-encoding=cp437", kConfigName};
  if (b.mode == 1) args.push_back("R");
  if (b.mode == 2) args.push_back("D");
  if (b.mode == 3) {
    args.push_back(std::to_string(b.single % (areas.size() + 2)));
  }
  ScreenBuffer screen;
  int status = run_program(true, fs, Moment{}, args, screen);

  Disk after;
  for (const std::string& path : fs.entries()) {
    CAPS_FUZZ_CHECK(fs.read_file(path, after[path]));
  }
  if (b.mode == 2) {
    auto delbak = after.find(kDelbak);
    CAPS_FUZZ_CHECK(delbak != after.end());
    check_delbak(delbak->second, areas);
    after.erase(delbak);
    CAPS_FUZZ_CHECK(status == 0 || status == 2);
    CAPS_FUZZ_CHECK(after == disk);
    return 0;
  }
  for (const model::AreaModel& area : areas) {
    model::AreaPaths paths;
    model::WalkMode mode =
        b.mode == 1 ? model::WalkMode::kCdrom : model::WalkMode::kAllAreas;
    if (model::area_paths(area, mode, kCdromDir, paths) &&
        (in_dos_form(paths.listing) || in_dos_form(paths.backup))) {
      CAPS_FUZZ_CHECK(status == 0 || status == 1 || status == 2);
      return 0;
    }
  }
  int expected_status = model_walk(b, areas, disk);
  if (after != disk || status != expected_status) {
    std::fprintf(stderr, "status %d, expected %d\n", status, expected_status);
    for (const auto& [path, bytes] : after) {
      auto want = disk.find(path);
      std::fprintf(stderr, "%s: %s\n", path.c_str(),
                   want == disk.end()      ? "not expected"
                   : want->second == bytes ? "as expected"
                                           : "differs");
    }
    for (const auto& [path, bytes] : disk) {
      if (after.count(path) == 0) std::fprintf(stderr, "%s: missing\n", path.c_str());
    }
    for (int row = 9; row <= 16; ++row) {
      std::fprintf(stderr, "row %d: %s\n", row, screen.row_text(row).c_str());
    }
  }
  CAPS_FUZZ_CHECK(status == expected_status);
  CAPS_FUZZ_CHECK(after == disk);
  return 0;
}
