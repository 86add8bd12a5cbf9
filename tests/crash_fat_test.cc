// The rewrite on a real FAT volume, the file system of many boards: no hard
// links (so the backup is a copy), names without letter case, DOS
// attributes, and a rename that cannot leave the volume. Skipped, with the
// reason, where no FAT volume can be mounted; the double that refuses hard
// links covers the copy order everywhere.
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/header_fields.h"
#include "core/listing_rewrite.h"
#include "platform/clock.h"
#include "platform/screen_buffer.h"
#include "tests/support/crash_board.h"
#include "tests/support/fat_volume.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

const std::string kOldListing =
    "\xC9\xCD\xCD\xBB\r\n"
    " an old header row\r\n"
    "GAME.ZIP       12,345 01-01-96 A game\r\n"
    "\x02 Ctrl-B note\r\n"
    "UTIL.ZIP        1,000 02-02-96 A tool\n";

const char kFatListing[] = "fat/qzfiles.bbs";
const char kFatBackup[] = "fat/qzfiles.bak";
const char kLocalListing[] = "local/qzfiles.bbs";
const char kLocalBackup[] = "local/qzfiles.bak";

class FatRewriteTest : public ::testing::Test {
 protected:
  FatRewriteTest() : clock_(Date{2026, 3, 7}, TimeOfDay{21, 5, 0}) {
    ToolConfig config;
    config.board_name = "The Board";
    config.free_text_1 = "Free one";
    config.free_text_2 = "Free two";
    set_run_texts(fields_, config);
    fields_.cdrom_flag = "NO";
    fields_.free_flag = "YES";
    fields_.preview_flag = "NO";
  }

  void SetUp() override {
    if (!volume_.mounted()) {
      GTEST_SKIP() << "no FAT volume can be mounted here: "
                   << volume_.why_not()
                   << ". The rewrite's tests with the double that refuses "
                      "hard links still cover the copy order.";
    }
    ASSERT_TRUE(make_directory("local"));
    // fusefat keeps a file whose name a rename gave to another while it
    // was open, but reads zeros from it once its pages leave the cache
    // (a new time stamp is enough): the rewrite, finding the former
    // listing's start changed, refuses the area, listing and backup whole,
    // at whatever moment the cache goes. These tests are about FAT's own
    // rules, so there the listing is closed before the rename, as on
    // Windows.
    fs_.close_before_renames(!volume_.kernel_driver());
  }

  static bool make_directory(const std::string& path) {
    std::error_code error;
    return std::filesystem::create_directory(path, error) && !error;
  }

  RewriteResult rewrite(const std::string& listing, const std::string& backup,
                        bool listcaps = true) {
    screen_ = ScreenBuffer();
    RewriteRequest request;
    request.listing_path = listing;
    request.backup_path = backup;
    request.area_title = area_title(3, "Utilities");
    request.header_number = 1;
    request.show_area_flags = listcaps;
    return rewrite_listing(RewriteServices{screen_, fs_, clock_}, request,
                           fields_);
  }

  // A row of the screen without its trailing blanks.
  std::string row(int row) const {
    std::string text = screen_.row_text(row);
    std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
  }

  // What the rewrite writes for kOldListing on a file system that links.
  std::string rewritten_elsewhere() {
    EXPECT_TRUE(write_file(kLocalListing, kOldListing));
    EXPECT_EQ(rewrite(kLocalListing, kLocalBackup), RewriteResult::kRewritten);
    std::string rewritten = read_file(kLocalListing);
    EXPECT_TRUE(fs_.remove(kLocalListing) && fs_.remove(kLocalBackup));
    return rewritten;
  }

  TempDir dir_;
  FatVolume volume_{dir_.path()};
  FaultyFileSystem fs_;
  ScreenBuffer screen_;
  FixedClock clock_;
  HeaderFields fields_;
};

TEST_F(FatRewriteTest, BackupIsACopyWhereFatRefusesHardLinks) {
  const std::string expected = rewritten_elsewhere();
  ASSERT_TRUE(write_file(kFatListing, kOldListing));
  ASSERT_TRUE(write_file("fat/.qzfiles.bbs.rewrite-abc123", "a killed run's"));

  EXPECT_EQ(rewrite(kFatListing, kFatBackup), RewriteResult::kRewritten)
      << fs_.log_text();
  EXPECT_EQ(read_file(kFatListing), expected);
  EXPECT_EQ(read_file(kFatBackup), kOldListing);
  // FAT itself refused the link; the double let it through.
  EXPECT_EQ(fs_.count(FsOp::kLinkOpenFile, kFatListing), 1);
  EXPECT_EQ(fs_.count(FsOp::kCreateNew, kFatBackup), 1);
  EXPECT_EQ(temporaries_under("fat"), std::vector<std::string>{});
  EXPECT_EQ(row(15), "");

  // Once more: the copy of the first output replaces the former backup.
  EXPECT_EQ(rewrite(kFatListing, kFatBackup), RewriteResult::kRewritten);
  EXPECT_EQ(read_file(kFatListing), expected);
  EXPECT_EQ(read_file(kFatBackup), expected);
  EXPECT_EQ(copied_lines(expected), copied_lines(kOldListing));
}

// FAT keeps no owners or permissions: every file of the volume has the
// mount's, every chmod and chown of another value fails, and the rewrite,
// judging by the result, goes on with the same mode, owner and group and
// nothing to say about them.
TEST_F(FatRewriteTest, SettingsThatFatCannotKeepAreTheMountsAlike) {
  ASSERT_TRUE(write_file(kFatListing, kOldListing));
  struct stat former = {};
  ASSERT_EQ(::stat(kFatListing, &former), 0);
  EXPECT_EQ(rewrite(kFatListing, kFatBackup), RewriteResult::kRewritten)
      << fs_.log_text();
  for (const char* path : {kFatListing, kFatBackup}) {
    struct stat now = {};
    ASSERT_EQ(::stat(path, &now), 0) << path;
    EXPECT_EQ(now.st_mode & 07777, former.st_mode & 07777) << path;
    EXPECT_EQ(now.st_uid, former.st_uid) << path;
    EXPECT_EQ(now.st_gid, former.st_gid) << path;
  }
  EXPECT_EQ(screen_.reported_messages(), std::vector<std::string>{});
  EXPECT_EQ(screen_.notes(), std::vector<std::string>{});
}

// FAT has no letter case: QZFILES.BBS is the listing's own entry, and
// deleting it as the backup would delete the listing.
TEST_F(FatRewriteTest, BackupThatIsTheListingInOtherLetterCaseIsRefused) {
  ASSERT_TRUE(write_file(kFatListing, kOldListing));
  EXPECT_EQ(rewrite(kFatListing, "fat/QZFILES.BBS"), RewriteResult::kFailed);
  EXPECT_EQ(row(15), "Error While Renaming fat/qzfiles.bbs to fat/QZFILES.BBS");
  EXPECT_EQ(read_file(kFatListing), kOldListing);
  EXPECT_EQ(list_directory("fat"), std::vector<std::string>{"qzfiles.bbs"});
}

// The control: where letter case tells names apart, QZFILES.BBS is another
// file, the backup, and is replaced as usual.
TEST(CaseSensitiveRewriteTest, BackupInOtherLetterCaseIsAnotherFile) {
  TempDir dir;
  ASSERT_TRUE(write_file("qzfiles.bbs", kOldListing));
  ASSERT_TRUE(write_file("QZFILES.BBS", "the former backup"));
  if (read_file("qzfiles.bbs") != kOldListing) {
    GTEST_SKIP() << "the temporary directory ignores letter case";
  }
  FaultyFileSystem fs;
  EXPECT_FALSE(fs.backup_is_listing_entry("qzfiles.bbs", "QZFILES.BBS"));
  EXPECT_FALSE(fs.backup_is_listing_entry("./qzfiles.bbs", "QZFILES.BBS"));
  EXPECT_TRUE(fs.backup_is_listing_entry("qzfiles.bbs", "./qzfiles.bbs"));
}

struct AttributeCase {
  const char* name;
  bool hidden;
  bool system;
};

void PrintTo(const AttributeCase& attribute, std::ostream* out) {
  *out << attribute.name;
}

class FatAttributeTest : public FatRewriteTest,
                         public ::testing::WithParamInterface<AttributeCase> {};

// The existence test counts a hidden or system file as missing, and the
// creation of the missing listing must then fail rather than empty it.
TEST_P(FatAttributeTest, HiddenOrSystemListingCountsAsMissingAndIsKept) {
  if (!volume_.kernel_driver()) {
    GTEST_SKIP() << "the FAT attribute ioctl needs the kernel's vfat driver";
  }
  ASSERT_TRUE(write_file(kFatListing, kOldListing));
  ASSERT_TRUE(volume_.set_attributes(kFatListing, GetParam().hidden,
                                     GetParam().system));

  EXPECT_EQ(rewrite(kFatListing, kFatBackup), RewriteResult::kFailed);
  EXPECT_EQ(row(15), "Error Creating fat/qzfiles.bbs");
  EXPECT_EQ(row(16), "Attempting to Create fat/qzfiles.bbs");
  EXPECT_EQ(read_file(kFatListing), kOldListing);
  EXPECT_FALSE(file_exists(kFatBackup));
  EXPECT_FALSE(fs_.plain_file_exists(kFatListing));
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, FatAttributeTest,
    ::testing::Values(AttributeCase{"Hidden", true, false},
                      AttributeCase{"System", false, true}),
    [](const ::testing::TestParamInfo<AttributeCase>& info) {
      return std::string(info.param.name);
    });

struct CrossingCase {
  const char* name;
  const char* listing;
  const char* backup;
};

void PrintTo(const CrossingCase& crossing, std::ostream* out) {
  *out << crossing.name;
}

class FatCrossingTest : public FatRewriteTest,
                        public ::testing::WithParamInterface<CrossingCase> {};

// A rename fails between drives, and so does the backup here,
// whichever side the FAT volume is on.
TEST_P(FatCrossingTest, BackupOnAnotherFileSystemIsARenameFailure) {
  const CrossingCase& crossing = GetParam();
  ASSERT_TRUE(write_file(crossing.listing, kOldListing));

  EXPECT_EQ(rewrite(crossing.listing, crossing.backup),
            RewriteResult::kFailed);
  EXPECT_EQ(row(15), std::string("Error While Renaming ") + crossing.listing +
                         " to " + crossing.backup);
  EXPECT_EQ(read_file(crossing.listing), kOldListing);
  EXPECT_FALSE(file_exists(crossing.backup));
  EXPECT_EQ(temporaries_under("fat"), std::vector<std::string>{});
  EXPECT_EQ(temporaries_under("local"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    BothWays, FatCrossingTest,
    ::testing::Values(
        CrossingCase{"ListingOnFat", kFatListing, kLocalBackup},
        CrossingCase{"BackupOnFat", kLocalListing, kFatBackup}),
    [](const ::testing::TestParamInfo<CrossingCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace caps
