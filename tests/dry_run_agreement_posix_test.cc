// The dry run and the run asked about the same boards: where the run
// refuses an area, fails on it or creates its listing, the dry run says so
// first, in the run's own words, and changes nothing. The boards that need
// two users (links of the uploader, root's files) need root and are left
// out otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/dry_run.h"
#include "core/header_styles.h"
#include "core/listing_rewrite.h"
#include "platform/file_system_posix.h"
#include "platform/screen_buffer.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

// All the names are relative, so each board is built, listed and rewritten from the current
// directory.
const char kListing[] = "qzfiles.bbs";
const char kBackup[] = "qzfiles.bak";
const std::string kBoardLines = "GAME.ZIP       12,345 01-01-96 A game\r\n";
constexpr uid_t kUploader = 65534;

// The owner is set with lchown, which acts on the link itself. chown would follow it and give
// root's file to the uploader, and the board would no longer hold a link whose owner differs from
// its target's.
bool make_link(const char* target, const char* link, uid_t owner) {
  return ::symlink(target, link) == 0 &&
         ::lchown(link, owner, owner) == 0;
}

// mkdir cuts the mode by the umask: 0777 under a umask of 022 would come out as 0755. The chmod
// afterwards sets the bits exactly as asked.
bool make_directory(const char* path, uid_t owner, mode_t mode) {
  return ::mkdir(path, mode) == 0 && ::chown(path, owner, owner) == 0 &&
         ::chmod(path, mode) == 0;
}

// The path must lie in "root", which is made here. mkdir fails on an existing directory, so a
// board can call this once.
bool make_root_file(const char* path) {
  return make_directory("root", 0, 0700) && write_file(path, kBoardLines) &&
         ::chmod(path, 0600) == 0;
}

struct Board {
  const char* name;
  std::function<bool()> make;
  // The backup's path is derived from this one's directory, so a listing in a subdirectory has its
  // backup there too.
  const char* listing;
  // Handed to the dry run as it is and to the run as show_area_flags. With a missing listing it
  // decides the answer: true gives "create", false gives "Error Locating".
  bool listcaps;
  bool follow;
  // Such a board is skipped unless the effective user is root, since it gives entries to another
  // user.
  bool two_users;
  // What both say: "rewrite" or "create" where the run rewrites the area,
  // otherwise the message the run shows.
  const char* answer;
};

const Board kBoards[] = {
    {"a plain listing", [] { return write_file(kListing, kBoardLines); },
     kListing, true, false, false, "rewrite"},
    {"a missing listing", [] { return true; }, kListing, true, false, false,
     "create"},
    {"a missing listing of a CD-ROM area", [] { return true; }, kListing,
     false, false, false, "Error Locating qzfiles.bbs"},
    {"a missing directory", [] { return true; }, "gone/qzfiles.bbs", true,
     false, false, "Error Creating gone/qzfiles.bbs"},
    {"a FIFO under the listing's name",
     [] { return ::mkfifo(kListing, 0644) == 0; }, kListing, true, false,
     false, "Error Creating qzfiles.bbs"},
    {"a dangling link, followed",
     [] { return ::symlink("nowhere.bbs", kListing) == 0; }, kListing, true,
     true, false, "Error Creating qzfiles.bbs"},
    {"a dangling link, not followed",
     [] { return ::symlink("nowhere.bbs", kListing) == 0; }, kListing, true,
     false, false, "Error Creating qzfiles.bbs"},
    {"a link to a backup, followed",
     [] {
       // The link leads to a file with the backup's name, but in another directory, so it is not
       // this area's own backup.
       return ::mkdir("other", 0755) == 0 &&
              write_file("other/qzfiles.bak", kBoardLines) &&
              ::symlink("other/qzfiles.bak", kListing) == 0;
     },
     kListing, true, true, false, "Error Opening qzfiles.bbs"},
    {"a listing that is its own backup",
     [] {
       // Here the link leads to the very path the run would use for its backup, hence an answer
       // about the rename and not about opening.
       return write_file(kBackup, kBoardLines) &&
              ::symlink(kBackup, kListing) == 0;
     },
     kListing, true, false, false,
     "Error While Renaming qzfiles.bbs to qzfiles.bak"},
    {"the uploader's link to root's file",
     [] {
       return make_root_file("root/shadow.bbs") &&
              make_link("root/shadow.bbs", kListing, kUploader);
     },
     kListing, true, false, true, "Error Opening qzfiles.bbs"},
    {"the uploader's link to root's file, followed",
     [] {
       return make_root_file("root/shadow.bbs") &&
              make_link("root/shadow.bbs", kListing, kUploader);
     },
     kListing, false, true, true, "Error Opening qzfiles.bbs"},
    {"the uploader's directory link to root's directory",
     [] {
       // The target "../root" is taken from "up", where the link lies, and so names the "root"
       // made beside it.
       return make_directory("up", 0, 0777) &&
              make_directory("root", 0, 0700) &&
              make_link("../root", "up/area", kUploader);
     },
     "up/area/qzfiles.bbs", true, false, true,
     "Error Opening up/area/qzfiles.bbs"},
};

// Every entry under the directory with its kind, size and mode.
std::string tree_of(const std::string& directory) {
  std::string tree;
  for (const std::string& name : list_directory(directory)) {
    const std::string path = directory == "." ? name : directory + "/" + name;
    // lstat describes a link itself, so a dangling link is still recorded and a link to a
    // directory is not descended into.
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    // The mode includes the file type: a regular file of mode 0644 gives 33188. A file replaced by
    // a link therefore shows as a change.
    tree += path + " " + std::to_string(st.st_mode) + " " +
            std::to_string(st.st_size) + "\n";
    if (S_ISDIR(st.st_mode)) tree += tree_of(path);
  }
  return tree;
}

// The action field of the report's line for the area.
std::string reported_action(const std::string& report) {
  std::istringstream lines(report);
  std::string line;
  std::getline(lines, line);  // the header line
  std::getline(lines, line);
  std::size_t start = line.find('\t');
  // A line without a tab is returned whole, so that a failed comparison shows what the report
  // held.
  if (start == std::string::npos) return line;
  std::size_t end = line.find('\t', start + 1);
  // For "a\tb\tc" start is 1 and end is 3, which gives "b". If no second tab follows, the length
  // is huge and substr stops at the end of the line.
  return line.substr(start + 1, end - start - 1);
}

TEST(DryRunAgreementTest, TheDryRunSaysWhatTheRunDoes) {
  for (const Board& board : kBoards) {
    SCOPED_TRACE(board.name);
    if (board.two_users && ::geteuid() != 0) continue;
    // Each round gets a directory of its own, so no entry of one board is met by the next.
    TempDir dir;
    ASSERT_TRUE(board.make());
    std::string backup = directory_part(board.listing) + kBackup;
    ListingPaths paths;
    paths.listing = BoardPath{board.listing, board.listing};
    paths.backup = BoardPath{backup, backup};

    const std::string before = tree_of(".");
    PosixFileSystem fs;
    std::ostringstream report;
    DryRunReport dry(report, fs);
    const bool dry_ok =
        dry.rewrite(1, paths, board.listcaps, board.follow);
    // This has to be compared before the run below, which does change the board.
    EXPECT_EQ(tree_of("."), before) << "the dry run changed the board";
    // A failure's action goes on with ": " and the run's reason.
    const std::string action = reported_action(report.str());
    EXPECT_EQ(action.substr(0, std::string(board.answer).size()), board.answer)
        << report.str();
    const std::string reason = action.substr(std::string(board.answer).size());
    EXPECT_TRUE(reason.empty() || reason.rfind(": ", 0) == 0) << report.str();

    ScreenBuffer screen;
    FixedClock clock(Date{2026, 3, 7}, TimeOfDay{21, 5, 0});
    HeaderFields fields;
    set_run_texts(fields, ToolConfig{});
    RewriteRequest request;
    request.listing_path = board.listing;
    request.backup_path = backup;
    request.area_title = area_title(3, "Utilities");
    request.show_area_flags = board.listcaps;
    request.follow_symlinks = board.follow;
    // The run gets the same file system, paths and switches as the dry run, on the board that one
    // has just left.
    const RewriteResult result =
        rewrite_listing(RewriteServices{screen, fs, clock}, request, fields);
    const std::string answer = board.answer;
    if (answer == "rewrite" || answer == "create") {
      EXPECT_TRUE(dry_ok);
      EXPECT_EQ(result, RewriteResult::kRewritten);
    } else {
      EXPECT_FALSE(dry_ok);
      EXPECT_EQ(result, RewriteResult::kFailed);
      std::string row = screen.text_at(1, 15, 80);
      // Trailing blanks are cut before the whole message is compared. On a blank row the search
      // gives npos, npos + 1 is 0, and the text compared is empty.
      EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), answer);
    }
  }
}

}  // namespace
}  // namespace caps
