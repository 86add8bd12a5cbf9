// The area definition walk over arbitrary bytes: LISTCAPS runs in a scratch
// directory, on the virtual screen and the confined real file system, once
// in every mode (all areas, delete-backup, CD-ROM, single area for the
// first area, the last and one past it). Input: the area definition file.
// Besides surviving, every run must end with a status of its mode, leave no
// temporary file, write exactly the del lines of delbak.bat, and report a
// missing area.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/listing_rewrite.h"
#include "core/screen_text.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_file_system.h"
#include "fuzz/scratch_dir.h"
#include "listcaps/area_record.h"
#include "listcaps/delbak.h"
#include "listcaps/listcaps_entry.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/screen_buffer.h"

namespace caps {
namespace {

constexpr const char* kConfigName = "FUZZ.CFG";
constexpr const char* kAreaFile = "areas.dat";
constexpr const char* kConfig =
    "Fuzz Board\r\n"
    "areas.dat\r\n"
    "First free text\r\n"
    "Second free text\r\n"
    "cdrom/\r\n"
    "3\r\n";

ScratchDir& scratch() {
  static ScratchDir dir;
  return dir;
}

struct Run {
  int status = -1;
  ScreenBuffer screen;
};

void run_listcaps_on(FuzzFileSystem& fs, const std::vector<std::string>& args,
                     Run& run) {
  FixedClock clock(Date{2024, 3, 9}, TimeOfDay{14, 5, 0});
  FixedRandom random(0);
  std::ostringstream output;
  Platform platform{run.screen, fs, clock, random, output};
  run.status = run_listcaps(platform, args);
}

// The listing directory of a record, read by the rules of the board's
// files: a length byte, at most 60 characters, a NUL ending it early.
std::string listing_dir_of(const unsigned char* record) {
  std::size_t length =
      std::min<std::size_t>(record[kListingDirOffset], kListingDirRoom);
  std::string dir(reinterpret_cast<const char*>(record) + kListingDirOffset + 1,
                  length);
  return dir.substr(0, dir.find('\0'));
}

// delbak.bat as the delete-backup run must leave it: a del line for every
// area that is not a CD-ROM area and whose backup path the batch file can
// hold (and that the file system lets the run look at).
std::string expected_delbak(const std::string& areas) {
  std::string expected = "@ECHO OFF\r\n";
  for (std::size_t at = 0; at + kAreaRecordSize <= areas.size();
       at += kAreaRecordSize) {
    const auto* record =
        reinterpret_cast<const unsigned char*>(areas.data()) + at;
    if (record[kCdromOffset] == kFlagSet) continue;
    std::string dir = listing_dir_of(record);
    std::string backup = dir + "qzfiles.bak";
    if (classify_delbak_path(backup) == DelbakPath::kUnsafe ||
        !FuzzFileSystem::is_confined(dir + "qzfiles.bbs") ||
        !FuzzFileSystem::is_confined(backup)) {
      continue;
    }
    std::string line = delbak_line(backup);
    line.insert(line.size() - 1, "\r");
    expected += line;
  }
  return expected;
}

// After an all-areas run (or a CD-ROM mode run), every area whose listing
// lies in a directory of the scratch tree has a listing and a backup: a
// missing listing is created and then rewritten like any other.
void check_listings_made(FuzzFileSystem& fs, const std::string& areas,
                         bool cdrom_mode) {
  long long number = 0;
  for (std::size_t at = 0; at + kAreaRecordSize <= areas.size();
       at += kAreaRecordSize) {
    ++number;
    const auto* record =
        reinterpret_cast<const unsigned char*>(areas.data()) + at;
    bool cdrom = record[kCdromOffset] == kFlagSet;
    std::string listing;
    std::string backup;
    if (cdrom && cdrom_mode) {
      listing = format_text("cdrom/qzfiles.%lld", number);
      backup = format_text("cdrom/qzfile.%lld", number);
    } else {
      std::string dir = listing_dir_of(record);
      if (cdrom || (dir != "" && dir != "files/" && dir != "cdrom/")) continue;
      listing = dir + "qzfiles.bbs";
      backup = dir + "qzfiles.bak";
    }
    CAPS_FUZZ_CHECK(fs.plain_file_exists(listing));
    CAPS_FUZZ_CHECK(fs.plain_file_exists(backup));
  }
}

// A temporary of the rewrite or of delbak.bat: ".<name>.rewrite-XXXXXX".
// (A listing of the board may well have ".rewrite-" in its directory's name.)
bool is_temporary(const std::string& entry) {
  std::string_view name(entry);
  name.remove_prefix(std::min(name.size(), name.rfind('/') + 1));
  constexpr std::string_view kMark = ".rewrite-";
  std::size_t tail = kMark.size() + kTemporarySuffixLength;
  return name.size() > tail + 1 && name.front() == '.' &&
         name.substr(name.size() - tail, kMark.size()) == kMark;
}

}  // namespace
}  // namespace caps

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace caps;
  ScratchDir::Visit visit(scratch());
  CAPS_FUZZ_CHECK(visit.ok());
  FuzzFileSystem fs;
  std::string areas(reinterpret_cast<const char*>(data), size);
  CAPS_FUZZ_CHECK(scratch().make_directory("cdrom"));
  CAPS_FUZZ_CHECK(scratch().make_directory("files"));
  CAPS_FUZZ_CHECK(write_whole_file(fs, kConfigName, kConfig));
  CAPS_FUZZ_CHECK(write_whole_file(fs, kAreaFile, areas));
  long long count = static_cast<long long>(size / kAreaRecordSize);

  {
    Run run;
    run_listcaps_on(fs, {kConfigName}, run);
    CAPS_FUZZ_CHECK(run.status == kExitDone || run.status == kExitAreaFailed);
    check_listings_made(fs, areas, false);
  }
  {
    Run run;
    run_listcaps_on(fs, {kConfigName, "R"}, run);
    CAPS_FUZZ_CHECK(run.status == kExitDone || run.status == kExitAreaFailed);
    check_listings_made(fs, areas, true);
  }
  {
    Run run;
    run_listcaps_on(fs, {kConfigName, "D"}, run);
    CAPS_FUZZ_CHECK(run.status == kExitDone || run.status == kExitAreaFailed);
    std::string delbak;
    CAPS_FUZZ_CHECK(read_whole_file(fs, kDelbakName, delbak));
    CAPS_FUZZ_CHECK(delbak == expected_delbak(areas));
  }
  for (long long number : {1LL, count, count + 1}) {
    Run run;
    run_listcaps_on(fs, {kConfigName, std::to_string(number)}, run);
    if (number >= 1 && number <= count) {
      CAPS_FUZZ_CHECK(run.status == kExitDone || run.status == kExitAreaFailed);
    } else {
      CAPS_FUZZ_CHECK(run.status == kExitFatal);
      CAPS_FUZZ_CHECK(
          run.screen.row_text(kMessageRow)
              .rfind(format_text("File Area #%lld not found....", number), 0) ==
          0);
    }
  }
  for (const std::string& entry : scratch().entries()) {
    if (is_temporary(entry)) std::fprintf(stderr, "left: %s\n", entry.c_str());
    CAPS_FUZZ_CHECK(!is_temporary(entry));
  }
  return 0;
}
