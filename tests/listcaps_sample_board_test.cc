// The sample board of examples/ run through LISTCAPS, as a newcomer would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/header_fields.h"
#include "core/header_styles.h"
#include "core/listing_lines.h"
#include "listcaps/area_description.h"
#include "listcaps/area_walk.h"
#include "listcaps/listcaps_entry.h"
#include "platform/dos_text.h"
#include "tests/support/memory_files.h"
#include "tests/support/program_run.h"

namespace caps {
namespace {

const std::string kBoard = std::string(CAPS_SOURCE_DIR) + "/examples/board";

// Puts a CR before every LF, even one that already has a CR, so callers must pass text whose lines
// end in LF alone.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The lines a rewrite keeps from a listing, as it writes them.
std::string copied_lines(const std::string& listing) {
  MemoryReadableFile file(listing);
  DosTextReader reader(file);
  std::string out;
  std::string line;
  bool at_top = true;
  while (reader.read_line(line)) {
    // The old header: the lines at the top that begin as header rows do.
    const unsigned char first = static_cast<unsigned char>(line[0]);
    at_top = at_top && (first == '\n' || first == ' ' || first == 0x1F ||
                        (first >= 0xB0 && first <= 0xDF));
    if (!at_top) out += crlf(line);
  }
  return out;
}

// Puts a copy of the sample board in the current directory and loads its areas and config a second
// time, apart from the program under test. The tests build their expected bytes from areas_ and
// config_, and run the program itself through run_.
class SampleBoardTest : public ::testing::Test {
 protected:
  SampleBoardTest() : run_(run_listcaps) {
    std::filesystem::copy(kBoard, ".",
                          std::filesystem::copy_options::recursive);
    std::string error;
    // EXPECT is used here because googletest's ASSERT macros return from the function, which a
    // constructor does not allow.
    EXPECT_TRUE(parse_area_description(read_file("areas.txt"), areas_, error))
        << error;
    // The board keeps its areas as text, but its config names areas.dat as the list, so the
    // encoded file has to exist before a test calls run_.run.
    EXPECT_TRUE(write_file("areas.dat", encode_area_file(areas_)));
    MemoryReadableFile config_file(read_file("LISTCAPS.CFG"));
    DosTextReader reader(config_file);
    FixedRandom unused(0);
    config_ = load_config(reader, unused);
  }

  // The listing of area n as one rewrite of `former` makes it.
  std::string expected_listing(std::size_t n, const std::string& former) {
    // Areas are numbered from 1 in titles and messages, so n must be at least 1 and area n sits at
    // index n - 1.
    const DescribedArea& area = areas_[n - 1];
    HeaderFields fields;
    set_run_texts(fields, config_);
    fields.area_title = area_title(static_cast<long long>(n), area.name);
    MemoryReadableFile file(former);
    DosTextReader reader(file);
    ListingStats stats;
    // The totals come from the former listing's file lines. The scan uses up this reader, so
    // copied_lines opens its own over the same bytes.
    scan_listing(reader, stats);
    fields.totals_line = totals_line(stats, config_.header_number);
    set_update_stamp(fields, kRunDate, kRunTime);
    fields.cdrom_flag = flag_text(area.cdrom == 1);
    fields.free_flag = flag_text(area.free_download == 1);
    fields.preview_flag = flag_text(area.preview == 1);
    // The rendered header ends its lines in LF, while the copied lines already have their CR LF;
    // only the header goes through crlf here.
    return crlf(render_header(config_.header_number, fields, true)) +
           copied_lines(former);
  }

  ProgramRun run_;
  std::vector<DescribedArea> areas_;
  ToolConfig config_;
};

TEST_F(SampleBoardTest, BoardHoldsWhatTheExampleShows) {
  ASSERT_EQ(areas_.size(), 6u);
  int cdrom = 0, unnamed = 0, missing = 0;
  for (const DescribedArea& area : areas_) {
    cdrom += area.cdrom;
    unnamed += area.name.empty();
    // A CD-ROM area is left out of this count, since the run skips it and creates no listing
    // there.
    missing += !area.cdrom && !file_exists(area.listing_dir + kListingName);
  }
  EXPECT_EQ(cdrom, 1);
  EXPECT_EQ(unnamed, 1);
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(config_.list_path, "areas.dat");
}

TEST_F(SampleBoardTest, TwoRunsGiveEachListingExactlyOneHeader) {
  std::vector<std::string> former;
  // Read before the first run, which replaces the listings; these bytes are later expected in the
  // backups.
  for (const DescribedArea& area : areas_)
    former.push_back(read_file(area.listing_dir + kListingName));

  ASSERT_EQ(run_.run({"LISTCAPS.CFG"}), kExitDone);
  std::vector<std::string> first;
  for (std::size_t n = 1; n <= areas_.size(); ++n) {
    const DescribedArea& area = areas_[n - 1];
    std::string listing = read_file(area.listing_dir + kListingName);
    first.push_back(listing);
    if (area.cdrom) {
      // A CD-ROM listing must stay byte for byte as it was, and the loop moves on without looking
      // for a backup.
      EXPECT_EQ(listing, former[n - 1]) << "area " << n;
      continue;
    }
    EXPECT_EQ(listing, expected_listing(n, former[n - 1])) << "area " << n;
    EXPECT_EQ(read_file(area.listing_dir + kBackupName), former[n - 1])
        << "area " << n;
  }
  // This has to be checked before the second run: files/new has no listing only until the first
  // run creates one.
  EXPECT_EQ(run_.row(16), "Attempting to Create files/new/qzfiles.bbs");

  // The second run drops the first run's header: with the same clock the
  // listing comes out the same, and the backup holds the first output.
  ASSERT_EQ(run_.run({"LISTCAPS.CFG"}), kExitDone);
  for (std::size_t n = 1; n <= areas_.size(); ++n) {
    const DescribedArea& area = areas_[n - 1];
    EXPECT_EQ(read_file(area.listing_dir + kListingName), first[n - 1])
        << "area " << n;
    if (area.cdrom) continue;
    EXPECT_EQ(read_file(area.listing_dir + kBackupName), first[n - 1])
        << "area " << n;
  }
  EXPECT_TRUE(run_.reported().empty());
  // Both runs skip area 2, yet one entry is expected, so the test counts on notes() covering the
  // second run alone.
  EXPECT_EQ(run_.screen().notes(), std::vector<std::string>{
                                       "File Area 2 is a CD-ROM Area...Skipping!"});
}

TEST_F(SampleBoardTest, DelbakRunsInTheInterpreterOfDos) {
  // The area file's directories are written with /, which the DOS and
  // Windows interpreters read as a switch: the batch file has \ instead.
  ASSERT_EQ(run_.run({"LISTCAPS.CFG", "D"}), kExitDone);
  // Six areas give five del lines, because the CD-ROM area gets none. files/new is named although
  // it has no listing yet.
  EXPECT_EQ(read_file("delbak.bat"),
            "@ECHO OFF\r\n"
            "del files\\utils\\qzfiles.bak\r\n"
            "del files\\games\\qzfiles.bak\r\n"
            "del files\\misc\\qzfiles.bak\r\n"
            "del files\\new\\qzfiles.bak\r\n"
            "del files\\text\\qzfiles.bak\r\n");
}

}  // namespace
}  // namespace caps
