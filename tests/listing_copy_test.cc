// The rewrite's two ways of copying the kept lines: every line through the
// DOS text writer (where the file system takes no copies inside the system),
// and one pass that copies stretches of lines as they stand. Both must give
// the very same new listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/header_styles.h"
#include "core/listing_rewrite.h"
#include "platform/screen_buffer.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

const char kListing[] = "qzfiles.bbs";
const char kBackup[] = "qzfiles.bak";

const std::string kOldHeader =
    "\xC9\xCD\xCD\xBB\r\n"
    " an old header row\r\n"
    "\x1F  arrow\r\n";

// `count` file lines ending CR LF, numbered from `first`; sizes as given.
std::string file_lines(int count, int first = 0,
                       const std::string& size = "12,345") {
  std::string lines;
  for (int i = first; i < first + count; ++i) {
    std::string name = "F" + std::to_string(i) + ".ZIP";
    name.resize(12, ' ');
    std::string field = std::string(9 - size.size(), ' ') + size;
    lines += name + field + " 01-02-96  A file of the benchmark kind\r\n";
  }
  return lines;
}

// Many short stretches: every few file lines a line the copy drops.
std::string interleaved(int groups) {
  std::string lines;
  for (int i = 0; i < groups; ++i) {
    lines += file_lines(3, i * 3) + (i % 2 ? " continued\r\n" : "\r\n");
  }
  return lines;
}

struct Listing {
  const char* name;
  std::string bytes;
  int style;
};

// Large stretches (over a MiB, so that they are copied inside the system)
// around whatever the writer alone must handle.
const std::string kBlock = file_lines(20000);
const Listing kListings[] = {
    {"crlf_only", kOldHeader + kBlock + file_lines(20000, 20000), 1},
    {"lf_only_ends", kOldHeader + kBlock + "LF.ZIP    1 01-01-96 x\nLF2.ZIP   2\n" +
                         kBlock, 1},
    {"lone_cr", kOldHeader + kBlock + "CR.ZIP  1\r in the middle\r\n" +
                    "TWO.ZIP   2 ends CR CR\r\r\n" + kBlock + "END.ZIP\r", 2},
    {"ctrl_z", kOldHeader + kBlock + "CUT.ZIP   3 cut\x1A" "after\r\n" + kBlock, 1},
    {"ctrl_z_after_end", kOldHeader + kBlock + "\x1A" + kBlock, 1},
    {"dropped_in_the_middle",
     kOldHeader + kBlock + kOldHeader + " continued\r\n\r\n" + kBlock +
         interleaved(3000) + kBlock, 3},
    {"last_line_without_end",
     kOldHeader + kBlock + "NOEND.ZIP   4 01-01-96 no end", 1},
    {"long_line", kOldHeader + kBlock + "LONG.ZIP " + std::string(300000, 'x') +
                      "\r\n" + kBlock, 1},
    // Totals that widen the header past its shortest.
    {"totals_widen_the_header", kOldHeader + file_lines(20000, 0, "999999999"),
     7},
    {"small", kOldHeader + file_lines(5) + "LF.ZIP 1\n", 1},
    {"empty", "", 1},
};

class ListingCopyTest : public ::testing::Test {
 protected:
  ListingCopyTest() : clock_(Date{2026, 3, 7}, TimeOfDay{21, 5, 0}) {
    ToolConfig config;
    config.board_name = "The Board";
    config.free_text_1 = "Free one";
    set_run_texts(fields_, config);
  }

  RewriteResult rewrite(FaultyFileSystem& fs, int style) {
    RewriteRequest request;
    request.listing_path = kListing;
    request.backup_path = kBackup;
    request.area_title = area_title(3, "Utilities");
    request.header_number = style;
    return rewrite_listing(RewriteServices{screen_, fs, clock_}, request,
                           fields_);
  }

  // The new listing from these old bytes, with or without copies inside
  // the system.
  std::string rewritten(const Listing& listing, bool copies,
                        bool copy_order = false) {
    EXPECT_TRUE(write_file(kListing, listing.bytes));
    std::remove(kBackup);
    FaultyFileSystem fs;
    fs.allow_copy_range(copies);
    fs.refuse_hard_links(copy_order);
    EXPECT_EQ(rewrite(fs, listing.style), RewriteResult::kRewritten)
        << screen_.row_text(kMessageRow);
    EXPECT_EQ(read_file(kBackup), listing.bytes);
    copies_made_ = fs.count(FsOp::kCopyRange);
    return read_file(kListing);
  }

  TempDir dir_;
  ScreenBuffer screen_;
  FixedClock clock_;
  HeaderFields fields_;
  long copies_made_ = 0;
};

TEST_F(ListingCopyTest, BothWaysGiveTheSameBytes) {
  for (const Listing& listing : kListings) {
    SCOPED_TRACE(listing.name);
    std::string through_writer = rewritten(listing, false);
    std::string in_one_pass = rewritten(listing, true);
    EXPECT_EQ(in_one_pass.size(), through_writer.size());
    EXPECT_TRUE(in_one_pass == through_writer);
#ifndef _WIN32  // Windows takes no copies inside the system
    if (listing.bytes.size() > 2 * 1024 * 1024) {
      EXPECT_GT(copies_made_, 2);  // the question, and stretches
    }
#endif
  }
}

TEST_F(ListingCopyTest, TheCopyOrderGivesTheSameBytes) {
  const Listing& listing = kListings[5];
  EXPECT_TRUE(rewritten(listing, true, true) == rewritten(listing, false));
}

// Each failure of the one pass on cue: its message, the listing as it was,
// the backup kept, no temporary left.
struct OnePassFault {
  const char* name;
  FsOp op;
  int nth;
  const char* message;
};

const OnePassFault kOnePassFaults[] = {
    {"question", FsOp::kCopyRange, 1, "Error Writing qzfiles.bbs"},
    {"stretch", FsOp::kCopyRange, 3, "Error Writing qzfiles.bbs"},
    {"room", FsOp::kSeek, 1, "Error Writing qzfiles.bbs"},
    {"back_to_the_header", FsOp::kSeek, 2, "Error Writing qzfiles.bbs"},
    {"read", FsOp::kRead, 4, "Error Reading qzfiles.bak"},
    {"header_write", FsOp::kWrite, 1, "Error Writing qzfiles.bbs"},
};

TEST_F(ListingCopyTest, EveryFailureOfTheOnePassLeavesTheListingAsItWas) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows takes no copies inside the system";
#endif
  const Listing& listing = kListings[0];
  for (const OnePassFault& fault : kOnePassFaults) {
    SCOPED_TRACE(fault.name);
    ASSERT_TRUE(write_file(kListing, listing.bytes));
    std::remove(kBackup);
    FaultyFileSystem fs;
    fs.allow_copy_range(true);
    fs.fail(fault.op, fault.nth);
    EXPECT_EQ(rewrite(fs, listing.style), RewriteResult::kFailed)
        << fs.log_text();
    EXPECT_TRUE(fs.failure_struck());
    std::string message = fault.message;
    EXPECT_EQ(screen_.text_at(1, kMessageRow, 80),
              message + std::string(80 - message.size(), ' '));
    EXPECT_TRUE(read_file(kListing) == listing.bytes);
    EXPECT_TRUE(read_file(kBackup) == listing.bytes);
    for (const std::string& name : list_directory()) {
      EXPECT_EQ(name.find(".rewrite-"), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace caps
