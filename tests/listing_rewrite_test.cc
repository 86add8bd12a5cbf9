#include "core/listing_rewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/file.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/header_styles.h"
#include "core/listing_copy.h"
#include "platform/screen_buffer.h"
#include "tests/support/board_writers.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

const char kListing[] = "qzfiles.bbs";
const char kBackup[] = "qzfiles.bak";

// An old header, file lines with both line ends, a Ctrl-B line, and an
// empty line between groups, which is kept.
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
    "\r\n"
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

// The lines of a listing after its header rows, which begin with a byte
// of 0x80 or above.
std::string lines_below_header(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size() &&
         static_cast<unsigned char>(text[start]) >= 0x80) {
    std::size_t end = text.find('\n', start);
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return text.substr(start);
}

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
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
  // The text after the end-of-file mark stays after it.
  EXPECT_EQ(read_file(kListing), expected_header({3, 13345}) + kCopiedLines +
                                     "\x1A" "after Ctrl-Z\r\n");
  EXPECT_EQ(read_file(kBackup), kOldListing + "\x1A" "after Ctrl-Z\r\n");
  EXPECT_EQ(list_directory(), (std::vector<std::string>{kBackup, kListing}));
  EXPECT_EQ(row(15), blank_row());
  EXPECT_EQ(row(16), blank_row());
}

#ifndef _WIN32  // file modes and the umask; tests/win32_*_test.cc cover Windows
TEST_P(RewriteTest, NewListingKeepsTheFormerPermissionsWhateverTheUmask) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  ASSERT_EQ(chmod(kListing, 0640), 0);
  mode_t old_mask = umask(0);
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten);
  umask(old_mask);
  struct stat st;
  ASSERT_EQ(stat(kListing, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(stat(kBackup, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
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
  // Where the system swaps no names, the new listing is renamed in place.
  bool no_exchange = false;
  // After the swap, which is undone: not on a system that swaps no names.
  bool past_the_swap = false;
  // Where the system grants no leases: the former file is looked at again
  // after the swap only there, since under its lease every line it holds
  // is carried before.
  bool no_leases = false;
};

#ifdef _WIN32
constexpr bool kSystemSwapsNames = false;
#else
constexpr bool kSystemSwapsNames = true;
#endif

const Fault kFaults[] = {
    {"same_file_system", FsOp::kSameFileSystem, 1, 1,
     "Error While Renaming qzfiles.bbs to qzfiles.bak", false},
    {"hard_link", FsOp::kLinkOpenFile, 1, 0,
     "Error While Renaming qzfiles.bbs to qzfiles.bak", false},
    {"listing_open", FsOp::kOpenRegular, 1, 1, "Error Reading qzfiles.bbs",
     false},
    {"copy_create", FsOp::kCreateNew, 0, 1,
     "Error While Renaming qzfiles.bbs to qzfiles.bak", false},
    {"copy_read", FsOp::kRead, 0, 1, "Error Reading qzfiles.bbs", false},
    {"copy_write", FsOp::kWrite, 0, 1, "Error Writing qzfiles.bak", false},
    {"copy_flush", FsOp::kFlush, 0, 1, "Error Writing qzfiles.bak", false},
    {"copy_close", FsOp::kClose, 0, 1, "Error Writing qzfiles.bak", false},
    {"temporary", FsOp::kCreateTemporary, 1, 1, "Error Opening qzfiles.bbs", true},
    {"link_chain", FsOp::kLinkChain, 1, 1, "Error Opening qzfiles.bbs", false},
    {"copy_settings", FsOp::kCarrySettings, 0, 1, "Error Writing qzfiles.bak",
     false},
    {"settings", FsOp::kCarrySettings, 1, 2, "Error Writing qzfiles.bbs", true},
    {"open_backup", FsOp::kOpenForReading, 1, 1,
     "Error Opening qzfiles.bak for input!", true},
    {"scan_read", FsOp::kRead, 1, 3, "Error Reading qzfiles.bak", true},
    {"rewind", FsOp::kRewind, 1, 1, "Error Opening qzfiles.bak for input!", true},
    {"copy_through_read", FsOp::kRead, 2, 4, "Error Reading qzfiles.bak", true},
    {"write", FsOp::kWrite, 1, 2, "Error Writing qzfiles.bbs", true},
    {"flush", FsOp::kFlush, 1, 2, "Error Writing qzfiles.bbs", true},
    {"append_mode", FsOp::kAppendMode, 1, 1, "Error Writing qzfiles.bbs", true},
    {"exchange", FsOp::kExchange, 1, 1, "Error Writing qzfiles.bbs", true},
    {"final_rename", FsOp::kRenameReplacing, 1, 1, "Error Writing qzfiles.bbs",
     true, true},
    // Past the swap: each is undone by swapping the names back.
    {"look_at_what_came_out", FsOp::kIdentity, 5, 4,
     "Error Writing qzfiles.bbs", true, false, true},
    {"look_at_the_former_file", FsOp::kFileIdentity, 6, 8,
     "Error Writing qzfiles.bbs", true, false, true, true},
    {"former_name_removed", FsOp::kRemove, 1, 1, "Error Writing qzfiles.bbs",
     true, false, true},
};

TEST_P(RewriteTest, EveryFailureLeavesTheListingAsItWas) {
  for (const Fault& fault : kFaults) {
    int nth = copy_order() ? fault.nth_copy : fault.nth_link;
    if (nth == 0 || (fault.past_the_swap && !kSystemSwapsNames)) continue;
    SCOPED_TRACE(fault.name);
    ASSERT_TRUE(write_file(kListing, kOldListing));
    if (file_exists(kBackup)) {
      ASSERT_EQ(unlink(kBackup), 0);
    }
    FaultyFileSystem fs;
    fs.refuse_hard_links(copy_order());
    fs.refuse_exchange(fault.no_exchange);
    fs.refuse_leases(fault.no_leases);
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

// The copy order alone: where hard links are made, the backup is a link
// and no copy is made of the listing to its backup (a listing that is a
// symbolic link is copied by the same step as in the copy order).
class CopyOrderRewriteTest : public RewriteTest {};

INSTANTIATE_TEST_SUITE_P(CopyOrder, CopyOrderRewriteTest,
                         ::testing::Values(true),
                         [](const auto&) { return "Copy"; });

// With the system's own copy let through, the copy order's backup is made
// by it, byte for byte; its failure is reported as a failed write of the
// backup, and no backup is left.
TEST_P(CopyOrderRewriteTest,
       BackupCopiedInsideTheSystemIsWholeAndItsFailureReported) {
  const std::string old_listing = kOldListing + "\x1A" "after Ctrl-Z\r\n";
  ASSERT_TRUE(write_file(kListing, old_listing));
  fs_.allow_copy_range(true);
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten) << fs_.log_text();
  EXPECT_EQ(read_file(kListing), expected_header({3, 13345}) + kCopiedLines +
                                     "\x1A" "after Ctrl-Z\r\n");
  EXPECT_EQ(read_file(kBackup), old_listing);
  EXPECT_EQ(fs_.count(FsOp::kCopyRange, kListing), 1);
#ifndef _WIN32  // Windows takes no such copies: the rewrite reads and writes
  EXPECT_EQ(fs_.count(FsOp::kRead, kListing), 0);
#endif

  ASSERT_TRUE(write_file(kListing, kOldListing));
  fs_.fail(FsOp::kCopyRange);
  EXPECT_EQ(rewrite(), RewriteResult::kFailed);
  EXPECT_TRUE(fs_.failure_struck());
  EXPECT_EQ(row(15), padded("Error Writing qzfiles.bak"));
  EXPECT_EQ(read_file(kListing), kOldListing);
  EXPECT_FALSE(file_exists(kBackup));
  EXPECT_TRUE(temporaries_in().empty());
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

#ifndef _WIN32  // only the POSIX file system takes the old backup
// Last night's backup becomes tonight's listing: its file is written over
// from the start and cut where the new bytes end, in both copy paths, so
// that nothing of it is left behind the lines; where it is not taken, the
// rewrite makes a fresh file and writes the same bytes.
TEST_P(RewriteTest, TheOldBackupsFileIsWrittenOverAndCut) {
  std::string lines;
  for (int n = 0; lines.size() < kVerbatimCopySize + 4096; ++n) {
    lines += "F" + std::to_string(100000 + n) + ".ZIP      1,000 01-01-96 x\r\n";
  }
  struct Path {
    const char* name;
    bool copies_in_system;  // one pass, the header written last
    bool taken;
  };
  std::vector<std::string> results;
  for (const Path& path : {Path{"not taken", false, false},
                           Path{"two passes", false, true},
                           Path{"one pass", true, true}}) {
    SCOPED_TRACE(path.name);
    const std::string listing = kOldListing + lines;
    ASSERT_TRUE(write_file(kListing, listing));
    ASSERT_TRUE(write_file(kBackup, listing + std::string(50000, 'o')));
    // Held open, so that its inode number is not given to a fresh file.
    std::unique_ptr<ReadableFile> old_file = fs_.open_for_reading(kBackup);
    ASSERT_NE(old_file, nullptr);
    struct stat old;
    ASSERT_EQ(stat(kBackup, &old), 0);
    fs_.allow_copy_range(path.copies_in_system);
    if (!path.taken) fs_.fail(FsOp::kReuseBackup);
    ASSERT_EQ(rewrite(), RewriteResult::kRewritten) << fs_.log_text();
    results.push_back(read_file(kListing));
    struct stat now;
    ASSERT_EQ(stat(kListing, &now), 0);
    EXPECT_EQ(now.st_ino == old.st_ino, path.taken);
    EXPECT_TRUE(read_file(kBackup) == listing);
    EXPECT_TRUE(lines_below_header(results.back()) == kCopiedLines + lines);
    EXPECT_TRUE(results.back() == results.front());
    EXPECT_TRUE(temporaries_in().empty());
  }
}

// The cut of the old backup's file fails: the listing stays as it was,
// with its backup made, and no temporary is left.
TEST_P(RewriteTest, AFailedCutLeavesTheListing) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  ASSERT_TRUE(write_file(kBackup, std::string(5000, 'o')));
  fs_.fail(FsOp::kEndFile);
  EXPECT_EQ(rewrite(), RewriteResult::kFailed) << fs_.log_text();
  EXPECT_TRUE(fs_.failure_struck());
  EXPECT_EQ(row(15), padded("Error Writing qzfiles.bbs"));
  EXPECT_EQ(read_file(kListing), kOldListing);
  EXPECT_EQ(read_file(kBackup), kOldListing);
  EXPECT_TRUE(temporaries_in().empty());
}
#endif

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
  BoardWriters board;
  fs_.before_operation = [&](FsOp op, const std::string& path) {
    // Just before the final check that the listing is unchanged.
    if (op == FsOp::kIdentity && path == kListing && appended == 0) {
      ++appended;
      board.append(kListing, upload);
    }
  };
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten);
  board.wait_for_all();
  EXPECT_EQ(read_file(kListing),
            expected_header({4, 13845}) + kCopiedLines + upload);
  EXPECT_TRUE(temporaries_in().empty());
}

// A board that appends a line at every look the rewrite takes: the listing
// still gets its header, over the lines that were there, and every line
// appended is after them, once and whole.
TEST_P(RewriteTest, AListingThatKeepsGrowingStillGetsItsHeader) {
  if (!kSystemSwapsNames) {
    GTEST_SKIP() << "no swap of two names and no look after the rename here";
  }
  ASSERT_TRUE(write_file(kListing, kOldListing));
  std::string appended;
  int line = 0;
  BoardWriters board;
  fs_.before_operation = [&](FsOp op, const std::string& path) {
    if ((op == FsOp::kIdentity || op == FsOp::kFileIdentity) &&
        path == kListing) {
      std::string upload = "MORE" + std::to_string(++line) + ".ZIP   1\r\n";
      board.append(kListing, upload);
      appended += upload;
    }
  };
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten) << fs_.log_text();
  fs_.before_operation = nullptr;
  board.wait_for_all();
  const std::string text = read_file(kListing);
  EXPECT_EQ(text.substr(0, 1), "\xC9");
  // In the order they came, but for a line the board appended to the new
  // listing itself, which comes before those still carried then.
  const std::string below = lines_below_header(text);
  ASSERT_EQ(below.substr(0, kCopiedLines.size()), kCopiedLines);
  EXPECT_EQ(sorted_lines(below.substr(kCopiedLines.size())),
            sorted_lines(appended));
  EXPECT_TRUE(temporaries_in().empty());
}

// A board that replaces the listing at every try (a new file under its
// name, as an editor saves): each try starts again, and after the last the
// listing is left as the board made it. The screen says what it always
// said; the run's log says why.
TEST_P(RewriteTest, AListingReplacedAtEveryTryIsLeftAlone) {
  if (!kSystemSwapsNames) {
    GTEST_SKIP() << "no swap of two names and no look after the rename here";
  }
  ASSERT_TRUE(write_file(kListing, kOldListing));
  std::string replaced = kOldListing;
  int exchanges = 0;
  fs_.before_operation = [&](FsOp op, const std::string&) {
    // Before the swap of each try, not before the swap back.
    if (op != FsOp::kExchange || exchanges++ % 2 != 0) return;
    replaced += "MORE.ZIP           1\r\n";
    write_file("replacement", replaced);
    std::rename("replacement", kListing);
  };
  EXPECT_EQ(rewrite(), RewriteResult::kFailed);
  EXPECT_EQ(row(15), padded("Error Writing qzfiles.bbs"));
  ASSERT_FALSE(screen_.reported_messages().empty());
  EXPECT_EQ(screen_.reported_messages().back(),
            "Error Writing qzfiles.bbs: the listing kept changing");
  EXPECT_EQ(read_file(kListing), replaced);
  EXPECT_TRUE(temporaries_in().empty());
}

TEST_P(RewriteTest, ABackupReplacedByAnotherRunIsNotRead) {
  if (!kSystemSwapsNames && !copy_order()) {
    GTEST_SKIP() << "a linked backup keeps its name while this run holds the "
                    "listing open, so no other run can replace it";
  }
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

// One rewrite of the listing on an in-memory file system.
RewriteResult rewrite_in_memory(MemoryFileSystem& fs, ScreenBuffer& screen) {
  FixedClock clock(Date{2026, 3, 7}, TimeOfDay{21, 5, 0});
  HeaderFields fields;
  RewriteRequest request;
  request.listing_path = kListing;
  request.backup_path = kBackup;
  request.area_title = area_title(3, "Utilities");
  return rewrite_listing(RewriteServices{screen, fs, clock}, request, fields);
}

RewriteResult rewrite_in_memory(MemoryFileSystem& fs) {
  ScreenBuffer screen;
  return rewrite_in_memory(fs, screen);
}

std::string screen_row(ScreenBuffer& screen, int row) {
  std::string text = screen.text_at(1, row, 80);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The board edits a line in place while the backup copy is being made, at
// a place the copy has already passed: the new listing must not be made
// from the copy's stale bytes. In memory, where the copy goes by read and
// write and the edit can come between two of them.
TEST(RewriteInMemoryTest, AnEditWhileTheBackupIsCopiedIsNeverOverwritten) {
  MemoryFileSystem fs;
  fs.refuse_hard_links(true);
  fs.limit_reads(8);
  const std::string listing =
      "GAME.ZIP       12,345 01-01-96 A game\r\n"
      "UTIL.ZIP        1,000 02-02-96 A tool\r\n";
  std::string edited = listing;
  edited[1] = 'Z';
  ASSERT_TRUE(fs.write_file(kListing, listing));
  int writes = 0;
  fs.before_operation = [&](FsOp op, const std::string& path) {
    if (op == FsOp::kWrite && path == kBackup && ++writes == 2) {
      fs.write_file(kListing, edited);
    }
  };
  EXPECT_EQ(rewrite_in_memory(fs), RewriteResult::kRewritten);
  ASSERT_GT(writes, 2);
  std::string after;
  ASSERT_TRUE(fs.read_file(kListing, after));
  EXPECT_NE(after.find("GZME.ZIP"), std::string::npos) << after;
  EXPECT_EQ(after.find("GAME.ZIP"), std::string::npos) << after;
  std::string backup;
  ASSERT_TRUE(fs.read_file(kBackup, backup));
  EXPECT_EQ(backup, edited);
}

// Once the new listing is in place, the board edits it in place without
// changing its size, and then the run fails and would put the former
// listing back: the board's edit must stay.
TEST(RewriteInMemoryTest, AnEditOfTheNewListingSurvivesAFailureAfterTheSwap) {
  MemoryFileSystem fs;
  const std::string listing =
      "GAME.ZIP       12,345 01-01-96 A game\r\n"
      "UTIL.ZIP        1,000 02-02-96 A tool\r\n";
  ASSERT_TRUE(fs.write_file(kListing, listing));
  bool swapped = false;
  bool edited = false;
  fs.before_operation = [&](FsOp op, const std::string& path) {
    if (op == FsOp::kExchange) swapped = true;
    if (swapped && !edited && op == FsOp::kRemove &&
        path.find(".rewrite-") != std::string::npos) {
      std::string now;
      ASSERT_TRUE(fs.read_file(kListing, now));
      std::size_t at = now.find("GAME.ZIP");
      ASSERT_NE(at, std::string::npos);
      now[at + 1] = 'Z';
      fs.write_file(kListing, now);
      edited = true;
      fs.fail(FsOp::kRemove);
    }
  };
  rewrite_in_memory(fs);
  ASSERT_TRUE(edited);
  std::string after;
  ASSERT_TRUE(fs.read_file(kListing, after));
  EXPECT_NE(after.find("GZME.ZIP"), std::string::npos) << after;
  // Nothing of the former listing is lost either: it is the backup or a
  // file kept beside the listing.
  bool former_kept = false;
  for (const std::string& name : fs.entries()) {
    std::string bytes;
    if (name != kListing && fs.read_file(name, bytes) && bytes == listing) {
      former_kept = true;
    }
  }
  EXPECT_TRUE(former_kept);
}

// While the run waits for the listing's lock, its name is given to what
// no rewrite may read: the run reads nothing through the name then and
// leaves the area, and the thing under the name stays as it is.
TEST(RewriteInMemoryTest, AListingNameThatTurnsIntoADirectoryIsNotRead) {
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.write_file(kListing, kOldListing));
  bool swapped = false;
  fs.before_operation = [&](FsOp op, const std::string&) {
    if (op != FsOp::kLock || swapped) return;
    swapped = true;
    ASSERT_TRUE(fs.rename_no_replace(kListing, "moved.bbs"));
    ASSERT_TRUE(fs.make_directory(kListing));
  };
  ScreenBuffer screen;
  EXPECT_EQ(rewrite_in_memory(fs, screen), RewriteResult::kFailed);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(screen_row(screen, 15), "Error Reading qzfiles.bbs");
  EXPECT_EQ(fs.entries(), (std::vector<std::string>{"moved.bbs"}));
  EXPECT_EQ(fs.names_in(kListing), (std::vector<std::string>{}));
  std::vector<std::string> names;
  EXPECT_EQ(fs.list_directory(kListing, names), DirectoryListing::kListed);
  std::string moved;
  ASSERT_TRUE(fs.read_file("moved.bbs", moved));
  EXPECT_EQ(moved, kOldListing);
}

// The listing is a link the board can repoint. It leads to a public file
// when the run first opens it, to a private one while the run waits for
// the lock (so the run reads that one), to the public one again when the
// run takes the settings, and to the private one at the last look before
// the swap. Whatever file's lines come out, they come out no more readable
// than that file: no file anywhere holds the private lines with more than
// its mode.
TEST(RewriteInMemoryTest, TheNewListingTakesTheSettingsOfTheFileItWasReadFrom) {
  MemoryFileSystem fs;
  const std::string open_lines = "OPEN.ZIP        1,000 02-02-96 Public\r\n";
  const std::string secret_lines = "SECRET.ZIP      2,000 03-03-96 Private\r\n";
  ASSERT_TRUE(fs.write_file("public.bbs", open_lines));
  ASSERT_TRUE(fs.write_file("private.bbs", secret_lines));
  ASSERT_TRUE(fs.set_mode("public.bbs", 0644));
  ASSERT_TRUE(fs.set_mode("private.bbs", 0600));
  ASSERT_TRUE(fs.make_symbolic_link("public.bbs", kListing));
  auto point_to = [&](const char* target) {
    ASSERT_TRUE(fs.remove(kListing));
    ASSERT_TRUE(fs.make_symbolic_link(target, kListing));
  };
  bool at_lock = false;
  bool at_settings = false;
  bool at_look = false;
  fs.before_operation = [&](FsOp op, const std::string& path) {
    if (op == FsOp::kLock && !at_lock) {
      at_lock = true;
      point_to("private.bbs");
    } else if (op == FsOp::kCreateTemporary && !at_settings) {
      at_settings = true;
      point_to("public.bbs");
    } else if (at_settings && !at_look && op == FsOp::kOpenForReading &&
               path == kBackup) {
      at_look = true;
      point_to("private.bbs");
    }
  };
  rewrite_in_memory(fs);
  ASSERT_TRUE(at_lock && at_settings && at_look);
  for (const std::string& name : fs.entries()) {
    std::string bytes;
    unsigned mode = 0;
    if (!fs.read_file(name, bytes) || !fs.mode_of(name, mode)) continue;
    if (bytes.find("SECRET.ZIP") == std::string::npos) continue;
    EXPECT_EQ(mode & 0077, 0u) << name;
  }
}

// The board's writer found the former listing by its name just before the
// swap, and the read lease held its open back: once the swap is done the
// writer goes on, and its line is carried into the new listing before the
// former file's name goes. Nothing is kept, and the line is there once.
TEST(RewriteInMemoryTest, AWriterHeldBackAtTheSwapIsDrainedIntoTheNewListing) {
  MemoryFileSystem fs;
  const std::string listing =
      "GAME.ZIP       12,345 01-01-96 A game\r\n";
  const std::string late = "LATE.ZIP          10 05-05-96 Held back\r\n";
  ASSERT_TRUE(fs.write_file(kListing, listing));
  bool held = false;
  bool let_go = false;
  fs.before_operation = [&](FsOp op, const std::string&) {
    if (op == FsOp::kExchange && !held) {
      held = true;
      ASSERT_TRUE(fs.begin_append(kListing, late));
    }
    // The writer goes on as soon as the lease is given back.
    if (held && !let_go && fs.finish_append()) let_go = true;
  };
  EXPECT_EQ(rewrite_in_memory(fs), RewriteResult::kRewritten);
  ASSERT_TRUE(held);
  ASSERT_TRUE(let_go);
  std::string after;
  ASSERT_TRUE(fs.read_file(kListing, after));
  EXPECT_EQ(after.substr(after.size() - listing.size() - late.size()),
            listing + late);
  EXPECT_EQ(after.find(late), after.size() - late.size());
  for (const std::string& name : fs.entries()) {
    EXPECT_EQ(name.find(".kept-"), std::string::npos) << name;
    EXPECT_EQ(name.find(".rewrite-"), std::string::npos) << name;
  }
}

// A change to the former file that no lease break told of (in memory the
// board's editor is never held back) is still seen after the swap: the
// names go back and the listing is read again, so the edit is not lost.
TEST(RewriteInMemoryTest, AnEditUnderTheLeaseIsReadAgain) {
  MemoryFileSystem fs;
  const std::string first = "GAME.ZIP       12,345 01-01-96 A game\r\n";
  const std::string listing = first + "UTIL.ZIP        1,000 02-02-96 A tool\r\n";
  ASSERT_TRUE(fs.write_file(kListing, listing));
  bool edited = false;
  fs.before_operation = [&](FsOp op, const std::string&) {
    if (op == FsOp::kExchange && !edited) {
      edited = true;
      ASSERT_TRUE(fs.shorten_file(kListing, first.size()));
    }
  };
  EXPECT_EQ(rewrite_in_memory(fs), RewriteResult::kRewritten);
  ASSERT_TRUE(edited);
  std::string after;
  ASSERT_TRUE(fs.read_file(kListing, after));
  EXPECT_EQ(after.substr(0, 1), "\xC9");
  EXPECT_EQ(after.substr(after.size() - first.size()), first);
  EXPECT_EQ(after.find("UTIL.ZIP"), std::string::npos) << after;
}

// A failure after the swap would put the former listing back, but an open
// of the new listing waits for its write lease: that opener would write
// into a file the run removes, so the former file is kept instead and the
// new listing stays.
TEST(RewriteInMemoryTest, NoSwapBackWhileTheNewListingsOpenerWaits) {
  MemoryFileSystem fs;
  const std::string listing =
      "GAME.ZIP       12,345 01-01-96 A game\r\n";
  ASSERT_TRUE(fs.write_file(kListing, listing));
  bool swapped = false;
  std::unique_ptr<ReadableFile> opener;
  fs.before_operation = [&](FsOp op, const std::string& path) {
    if (op == FsOp::kExchange) swapped = true;
    if (swapped && !opener && op == FsOp::kRemove &&
        path.find(".rewrite-") != std::string::npos) {
      opener = fs.open_for_reading(kListing);
      fs.fail(FsOp::kRemove);
    }
  };
  EXPECT_EQ(rewrite_in_memory(fs), RewriteResult::kFailed);
  ASSERT_NE(opener, nullptr);
  std::string after;
  ASSERT_TRUE(fs.read_file(kListing, after));
  EXPECT_EQ(after.substr(0, 1), "\xC9");
  bool kept = false;
  for (const std::string& name : fs.entries()) {
    std::string bytes;
    if (name.find(".kept-") != std::string::npos &&
        fs.read_file(name, bytes) && bytes == listing) {
      kept = true;
    }
  }
  EXPECT_TRUE(kept);

  // Without the opener the same failure puts the former listing back.
  ASSERT_TRUE(fs.write_file(kListing, listing));
  for (const std::string& name : fs.entries()) {
    if (name.find(".kept-") != std::string::npos) fs.remove(name);
  }
  swapped = false;
  bool failed = false;
  fs.before_operation = [&](FsOp op, const std::string& path) {
    if (op == FsOp::kExchange) swapped = true;
    if (swapped && !failed && op == FsOp::kRemove &&
        path.find(".rewrite-") != std::string::npos) {
      failed = true;
      fs.fail(FsOp::kRemove);
    }
  };
  EXPECT_EQ(rewrite_in_memory(fs), RewriteResult::kFailed);
  ASSERT_TRUE(fs.read_file(kListing, after));
  EXPECT_EQ(after, listing);
}

}  // namespace
}  // namespace caps
