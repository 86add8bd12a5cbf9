#include "core/listing_rewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/file.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/header_styles.h"
#include "platform/screen_buffer.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

const char kListing[] = "qzfiles.bbs";
const char kBackup[] = "qzfiles.bak";

// An old header, file lines with both line ends, a Ctrl-B line, and lines
// the copy drops.
const std::string kOldListing =
    "\xC9\xCD\xCD\xBB\r\n"
    " an old header row\r\n"
    "\x1F  arrow\r\n"
    "GAME.ZIP       12,345 01-01-96 A game\r\n"
    "\x02 Ctrl-B note\r\n"
    "\r\n"
    "UTIL.ZIP        1,000 02-02-96 A tool\n"
    "NA.ZIP            N/A 03-03-96 Unknown size\r\n";
const std::string kCopiedLines =
    "GAME.ZIP       12,345 01-01-96 A game\r\n"
    "\x02 Ctrl-B note\r\n"
    "UTIL.ZIP        1,000 02-02-96 A tool\r\n"
    "NA.ZIP            N/A 03-03-96 Unknown size\r\n";

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

std::vector<std::string> temporaries_in(const std::string& dir = ".") {
  std::vector<std::string> found;
  for (const std::string& name : list_directory(dir)) {
    if (name.find(".rewrite-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// Both orders of the rewrite: the backup as a hard link, and as a copy where
// the file system has no hard links.
class RewriteTest : public ::testing::TestWithParam<bool> {
 protected:
  RewriteTest() : clock_(Date{2026, 3, 7}, TimeOfDay{21, 5, 0}) {
    fs_.refuse_hard_links(copy_order());
    screen_.set_color(kLightRed);
    ToolConfig config;
    config.board_name = "The Board";
    config.free_text_1 = "Free one";
    config.free_text_2 = "Free two";
    set_run_texts(fields_, config);
    fields_.cdrom_flag = "NO";
    fields_.free_flag = "YES";
    fields_.preview_flag = "NO";
  }

  bool copy_order() const { return GetParam(); }

  RewriteResult rewrite(int style = 1, const std::string& listing = kListing,
                        const std::string& backup = kBackup,
                        bool listcaps = true) {
    RewriteRequest request;
    request.listing_path = listing;
    request.backup_path = backup;
    request.area_title = area_title(3, "Utilities");
    request.header_number = style;
    request.show_area_flags = listcaps;
    return rewrite_listing(RewriteServices{screen_, fs_, clock_}, request,
                           fields_);
  }

  // The header the rewrite must write for these totals, with its CR LFs.
  std::string expected_header(ListingStats stats, int style = 1,
                              bool listcaps = true) {
    HeaderFields expected = fields_;
    expected.area_title = area_title(3, "Utilities");
    set_update_stamp(expected, clock_.today(), clock_.now());
    expected.totals_line = totals_line(stats, style);
    return with_crlf(render_header(style, expected, listcaps));
  }

  std::string row(int r) { return screen_.text_at(1, r, 80); }
  std::string blank_row() { return std::string(80, ' '); }
  std::string padded(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
  }

  TempDir dir_;
  FaultyFileSystem fs_;
  ScreenBuffer screen_;
  FixedClock clock_;
  HeaderFields fields_;
};

INSTANTIATE_TEST_SUITE_P(BothOrders, RewriteTest, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "Copy" : "HardLink";
                         });

TEST_P(RewriteTest, WritesHeaderThenFileLinesAndKeepsTheBackup) {
  ASSERT_TRUE(write_file(kListing, kOldListing + "\x1A" "after Ctrl-Z\r\n"));
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten) << fs_.log_text();
  EXPECT_EQ(read_file(kListing), expected_header({3, 13345}) + kCopiedLines);
  EXPECT_EQ(read_file(kBackup), kOldListing + "\x1A" "after Ctrl-Z\r\n");
  EXPECT_EQ(list_directory(), (std::vector<std::string>{kBackup, kListing}));
  EXPECT_EQ(row(15), blank_row());
  EXPECT_EQ(row(16), blank_row());
}

#ifndef _WIN32  // file modes and the umask; tests/win32_*_test.cc cover Windows
TEST_P(RewriteTest, NewListingTakesThePermissionsOfAnyNewFile) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  ASSERT_EQ(chmod(kListing, 0600), 0);
  mode_t old_mask = umask(022);
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten);
  umask(old_mask);
  struct stat st;
  ASSERT_EQ(stat(kListing, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}
#endif

TEST_P(RewriteTest, SecondRewriteReplacesTheHeader) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  ASSERT_EQ(rewrite(6), RewriteResult::kRewritten);
  std::string first = read_file(kListing);
  for (int style : {6, 8, 1}) {
    ASSERT_EQ(rewrite(style), RewriteResult::kRewritten);
    EXPECT_EQ(read_file(kListing), expected_header({3, 13345}, style) + kCopiedLines)
        << style;
  }
  EXPECT_NE(read_file(kBackup).find(kCopiedLines), std::string::npos);
  EXPECT_NE(first, kOldListing);
}

TEST_P(RewriteTest, LongLinesAndALastLineWithoutLineEnd) {
  std::string line255 = "A.ZIP            100 " + std::string(234, 'x');
  std::string line10k = "B.ZIP            200 " + std::string(10000, 'y');
  ASSERT_EQ(line255.size(), 255u);
  ASSERT_TRUE(write_file(kListing, line255 + "\n" + line10k + "\r\nLAST.ZIP          7"));
  ASSERT_EQ(rewrite(), RewriteResult::kRewritten);
  EXPECT_EQ(read_file(kListing), expected_header({3, 307}) + line255 + "\r\n" +
                                     line10k + "\r\nLAST.ZIP          7");
}

TEST_P(RewriteTest, MissingListingIsCreatedInListcaps) {
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten);
  EXPECT_EQ(row(15), padded("Error Locating qzfiles.bbs"));
  EXPECT_EQ(row(16), padded("Attempting to Create qzfiles.bbs"));
  EXPECT_EQ(screen_.color_at(1, 15), kLightRed);
  EXPECT_EQ(read_file(kListing), expected_header({0, 0}));
  EXPECT_TRUE(file_exists(kBackup));
  EXPECT_EQ(read_file(kBackup), "");
}

TEST_P(RewriteTest, MissingListingIsOnlyReportedInDisccaps) {
  screen_.go_to(1, 16);
  screen_.write("row sixteen stays");
  EXPECT_EQ(rewrite(1, kListing, kBackup, false), RewriteResult::kFailed);
  EXPECT_EQ(row(15), padded("Error Locating qzfiles.bbs"));
  EXPECT_EQ(row(16), padded("row sixteen stays"));
  EXPECT_TRUE(list_directory().empty());
}

#ifndef _WIN32  // a symbolic link; tests/win32_*_test.cc cover Windows
TEST_P(RewriteTest, DirectoryOrDanglingLinkAsListing) {
  ASSERT_EQ(mkdir("dir.bbs", 0755), 0);
  EXPECT_EQ(rewrite(1, "dir.bbs"), RewriteResult::kFailed);
  EXPECT_EQ(row(15), padded("Error Creating dir.bbs"));
  ASSERT_EQ(symlink("nowhere", "dangling.bbs"), 0);
  EXPECT_EQ(rewrite(1, "dangling.bbs"), RewriteResult::kFailed);
  EXPECT_EQ(row(15), padded("Error Creating dangling.bbs"));
  EXPECT_FALSE(file_exists("nowhere"));
}
#endif

TEST_P(RewriteTest, DisccapsFormLeavesOutTheFlagRows) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  ASSERT_EQ(rewrite(8, kListing, kBackup, false), RewriteResult::kRewritten);
  EXPECT_EQ(read_file(kListing), expected_header({3, 13345}, 8, false) + kCopiedLines);
}

// Each failure on cue: its message, and what it leaves on disk. The listing
// is never touched; a backup, once made, holds the former listing.
struct Fault {
  const char* name;
  FsOp op;
  int nth_link;  // which operation of that kind, in the hard-link order
  int nth_copy;  // and in the copy order (0: not in that order)
  const char* message;
  bool backup_left;
};

const Fault kFaults[] = {
    {"same_file_system", FsOp::kSameFileSystem, 1, 1,
     "Error While Renaming qzfiles.bbs to qzfiles.bak", false},
    {"hard_link", FsOp::kHardLink, 1, 0,
     "Error While Renaming qzfiles.bbs to qzfiles.bak", false},
    {"copy_open", FsOp::kOpenForReading, 0, 1, "Error Reading qzfiles.bbs", false},
    {"copy_create", FsOp::kCreateNew, 0, 1,
     "Error While Renaming qzfiles.bbs to qzfiles.bak", false},
    {"copy_read", FsOp::kRead, 0, 1, "Error Reading qzfiles.bbs", false},
    {"copy_write", FsOp::kWrite, 0, 1, "Error Writing qzfiles.bak", false},
    {"copy_flush", FsOp::kFlush, 0, 1, "Error Writing qzfiles.bak", false},
    {"copy_close", FsOp::kClose, 0, 1, "Error Writing qzfiles.bak", false},
    {"temporary", FsOp::kCreateTemporary, 1, 1, "Error Opening qzfiles.bbs", true},
    {"open_backup", FsOp::kOpenForReading, 1, 2,
     "Error Opening qzfiles.bak for input!", true},
    {"scan_read", FsOp::kRead, 1, 3, "Error Reading qzfiles.bak", true},
    {"rewind", FsOp::kRewind, 1, 1, "Error Opening qzfiles.bak for input!", true},
    {"copy_through_read", FsOp::kRead, 3, 5, "Error Reading qzfiles.bak", true},
    {"write", FsOp::kWrite, 1, 2, "Error Writing qzfiles.bbs", true},
    {"flush", FsOp::kFlush, 1, 2, "Error Writing qzfiles.bbs", true},
    {"close", FsOp::kClose, 1, 2, "Error Writing qzfiles.bbs", true},
    {"final_rename", FsOp::kRenameReplacing, 1, 1, "Error Writing qzfiles.bbs", true},
};

TEST_P(RewriteTest, EveryFailureLeavesTheListingAsItWas) {
  for (const Fault& fault : kFaults) {
    int nth = copy_order() ? fault.nth_copy : fault.nth_link;
    if (nth == 0) continue;
    SCOPED_TRACE(fault.name);
    ASSERT_TRUE(write_file(kListing, kOldListing));
    if (file_exists(kBackup)) {
      ASSERT_EQ(unlink(kBackup), 0);
    }
    FaultyFileSystem fs;
    fs.refuse_hard_links(copy_order());
    fs.fail(fault.op, nth);
    RewriteRequest request;
    request.listing_path = kListing;
    request.backup_path = kBackup;
    request.area_title = area_title(3, "Utilities");
    EXPECT_EQ(rewrite_listing(RewriteServices{screen_, fs, clock_}, request, fields_),
              RewriteResult::kFailed)
        << fs.log_text();
    EXPECT_TRUE(fs.failure_struck());
    EXPECT_EQ(row(15), padded(fault.message));
    EXPECT_EQ(read_file(kListing), kOldListing);
    EXPECT_EQ(file_exists(kBackup), fault.backup_left);
    if (fault.backup_left) {
      EXPECT_EQ(read_file(kBackup), kOldListing);
    }
    EXPECT_TRUE(temporaries_in().empty());
  }
}

TEST_P(RewriteTest, BackupPathThatIsADirectoryIsNeverReplaced) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  ASSERT_TRUE(std::filesystem::create_directory(kBackup));
  EXPECT_EQ(rewrite(), RewriteResult::kFailed);
  EXPECT_EQ(row(15), padded("Error While Renaming qzfiles.bbs to qzfiles.bak"));
  EXPECT_EQ(read_file(kListing), kOldListing);
}

#ifndef _WIN32  // a symbolic link; tests/win32_*_test.cc cover Windows
TEST_P(RewriteTest, BackupThatIsTheListingItselfIsRefused) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  EXPECT_EQ(rewrite(1, kListing, "./qzfiles.bbs"), RewriteResult::kFailed);
  EXPECT_EQ(row(15), padded("Error While Renaming qzfiles.bbs to ./qzfiles.bbs"));
  EXPECT_EQ(read_file(kListing), kOldListing);

  // A listing that is a symbolic link to its own backup.
  ASSERT_EQ(rename(kListing, kBackup), 0);
  ASSERT_EQ(symlink(kBackup, kListing), 0);
  EXPECT_EQ(rewrite(), RewriteResult::kFailed);
  EXPECT_EQ(row(15), padded("Error While Renaming qzfiles.bbs to qzfiles.bak"));
  EXPECT_EQ(read_file(kBackup), kOldListing);
  EXPECT_EQ(read_file(kListing), kOldListing);
}
#endif

TEST_P(RewriteTest, BackupThatIsASecondHardLinkIsReplaced) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  std::filesystem::create_hard_link(kListing, kBackup);
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten);
  EXPECT_EQ(read_file(kListing), expected_header({3, 13345}) + kCopiedLines);
  EXPECT_EQ(read_file(kBackup), kOldListing);
}

#ifndef _WIN32  // a symbolic link; tests/win32_*_test.cc cover Windows
TEST_P(RewriteTest, ListingThatIsASymbolicLinkElsewhere) {
  ASSERT_EQ(mkdir("store", 0755), 0);
  ASSERT_TRUE(write_file("store/real.bbs", kOldListing));
  ASSERT_EQ(symlink("store/real.bbs", kListing), 0);
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten) << fs_.log_text();
  struct stat st;
  ASSERT_EQ(lstat(kListing, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read_file(kListing), expected_header({3, 13345}) + kCopiedLines);
  EXPECT_EQ(read_file(kBackup), kOldListing);
  ASSERT_EQ(lstat(kBackup, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read_file("store/real.bbs"), kOldListing);
}
#endif

#ifndef _WIN32  // flock; tests/win32_*_test.cc cover Windows
TEST_P(RewriteTest, StaleTemporariesGoUnlessAWriterHoldsThem) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  ASSERT_TRUE(write_file(".qzfiles.bbs.rewrite-abc123", "left by a killed run"));
  ASSERT_TRUE(write_file(".qzfiles.bbs.rewrite-held99", "a live writer's"));
  ASSERT_TRUE(write_file(".qzfiles.bbs.rewrite-toolong1", "not of the form"));
  int held = open(".qzfiles.bbs.rewrite-held99", O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten);
  close(held);
  EXPECT_EQ(temporaries_in(), (std::vector<std::string>{
                                  ".qzfiles.bbs.rewrite-held99",
                                  ".qzfiles.bbs.rewrite-toolong1"}));
}
#endif

TEST_P(RewriteTest, ALineAppendedDuringTheRewriteIsKept) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  const std::string upload = "NEW.ZIP          500 04-04-96 Just uploaded\r\n";
  int appended = 0;
  fs_.before_operation = [&](FsOp op, const std::string& path) {
    // Just before the final check that the listing is unchanged.
    if (op == FsOp::kIdentity && path == kListing && appended == 0) {
      ++appended;
      append_file(kListing, upload);
    }
  };
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten);
  EXPECT_EQ(read_file(kListing),
            expected_header({4, 13845}) + kCopiedLines + upload);
  EXPECT_TRUE(temporaries_in().empty());
}

TEST_P(RewriteTest, AListingThatNeverStopsChangingIsLeftAlone) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  std::string grown = kOldListing;
  fs_.before_operation = [&](FsOp op, const std::string& path) {
    if (op == FsOp::kIdentity && path == kListing) {
      append_file(kListing, "MORE.ZIP           1\r\n");
      grown += "MORE.ZIP           1\r\n";
    }
  };
  EXPECT_EQ(rewrite(), RewriteResult::kFailed);
  EXPECT_EQ(row(15), padded("Error Writing qzfiles.bbs"));
  EXPECT_EQ(read_file(kListing), grown);
  EXPECT_TRUE(temporaries_in().empty());
}

TEST_P(RewriteTest, ABackupReplacedByAnotherRunIsNotRead) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  bool replaced = false;
  fs_.before_operation = [&](FsOp op, const std::string& path) {
    if (op == FsOp::kCreateTemporary && !replaced) {
      replaced = true;
      unlink(kBackup);
      write_file(kBackup, "OTHER.ZIP    1 another listing\r\n");
    }
    (void)path;
  };
  EXPECT_EQ(rewrite(), RewriteResult::kFailed);
  EXPECT_EQ(row(15), padded("Error Opening qzfiles.bak for input!"));
  EXPECT_EQ(read_file(kListing), kOldListing);
  EXPECT_TRUE(temporaries_in().empty());
}

TEST_P(RewriteTest, StampIsReadForEveryListing) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  ASSERT_EQ(rewrite(), RewriteResult::kRewritten);
  clock_.set(Date{2026, 12, 22}, TimeOfDay{0, 30, 0});
  ASSERT_EQ(rewrite(), RewriteResult::kRewritten);
  EXPECT_NE(read_file(kListing).find("Last Updated on 12/22/2026 at 12:30am"),
            std::string::npos);
}

}  // namespace
}  // namespace caps
