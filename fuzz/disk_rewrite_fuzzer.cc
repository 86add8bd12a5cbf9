// The one target on the real file system, for what only the real one can
// show: hard links, exclusive renames, temporaries held by a lock, and the
// copy order where links are refused. LISTCAPS rewrites one area's listing
// in a scratch directory, then again in another style in the copy order;
// each time the listing must be the model's rewrite (fuzz/model.h) of what
// it held, the backup what it held, and nothing else may be left. Input:
// one control byte (the header style, how short the reads are, whether the
// listing is the bytes that follow or built from them as pieces), then the
// listing.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_board.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_listing.h"
#include "fuzz/fuzz_file_system.h"
#include "fuzz/model.h"
#include "fuzz/scratch_dir.h"

namespace caps {
namespace {

constexpr const char* kConfigName = "FUZZ.CFG";
constexpr const char* kAreaFile = "areas.dat";
constexpr const char* kListing = "qzfiles.bbs";
constexpr const char* kBackup = "qzfiles.bak";
constexpr std::size_t kReadLimits[] = {0, 0, 0, 3, 13, 64, 4096};

ScratchDir& scratch() {
  static ScratchDir dir;
  return dir;
}

model::HeaderInput header_input() {
  model::HeaderInput h;
  h.board_name = "Disk Board";
  h.free_text_1 = "First free text";
  h.free_text_2 = "Second free text";
  h.title = model::listcaps_title(1, "Disk Area");
  h.year = 2024;
  h.month = 3;
  h.day = 9;
  h.hour = 14;
  h.minute = 5;
  return h;
}

void write_config(FuzzFileSystem& fs, int style) {
  CAPS_FUZZ_CHECK(write_whole_file(
      fs, kConfigName,
      config_file("Disk Board", kAreaFile, "First free text",
                  "Second free text", "cdrom/", style)));
}

// One run; the listing it leaves.
std::string rewrite_and_check(FuzzFileSystem& fs, FuzzFileSystem& checking_fs,
                              int style, const std::string& before) {
  write_config(checking_fs, style);
  ScreenBuffer screen;
  CAPS_FUZZ_CHECK(run_program(true, fs, Moment{}, {kConfigName, "1"}, screen) ==
                  0);
  std::string after;
  CAPS_FUZZ_CHECK(read_whole_file(checking_fs, kListing, after));
  CAPS_FUZZ_CHECK(after == model::rewritten(style, header_input(), before, true));
  std::string backup;
  CAPS_FUZZ_CHECK(read_whole_file(checking_fs, kBackup, backup));
  CAPS_FUZZ_CHECK(backup == before);
  CAPS_FUZZ_CHECK((scratch().entries() ==
                   std::vector<std::string>{kConfigName, kAreaFile, kBackup,
                                            kListing}));
  return after;
}

}  // namespace
}  // namespace caps

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace caps;
  if (size < 1) return 0;
  ScratchDir::Visit visit(scratch());
  CAPS_FUZZ_CHECK(visit.ok());
  int first_style = 1 + data[0] % 9;
  int second_style = 1 + (data[0] + 4) % 9;
  FuzzFileSystem fs;
  FuzzFileSystem checking_fs;
  fs.limit_reads(kReadLimits[(data[0] / 9) % std::size(kReadLimits)]);
  RecordFields area;
  area.name = "Disk Area";
  CAPS_FUZZ_CHECK(write_whole_file(checking_fs, kAreaFile, area_record(area)));
  std::string listing(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] / (9 * std::size(kReadLimits))) % 2 == 1) {
    InputBytes pieces(data + 1, size - 1);
    listing = built_listing(pieces);
  }
  CAPS_FUZZ_CHECK(write_whole_file(checking_fs, kListing, listing));
  std::string first = rewrite_and_check(fs, checking_fs, first_style, listing);
  fs.refuse_hard_links(true);
  rewrite_and_check(fs, checking_fs, second_style, first);
  return 0;
}
