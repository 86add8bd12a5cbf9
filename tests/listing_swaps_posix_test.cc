// The rewrite where a user who can write in an area's directories swaps
// names under a run: while it waits for the listing's lock, while it makes
// its temporary, at its last look. Every file the run opens must be the
// one it judged; what it reads must not come out more readable than it
// was, nor may a file of another user be rewritten or made. The tests as
// two users need root (the run is root's, the uploader's files and links
// are given to another user) and skip otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "core/dry_run.h"
#include "core/header_styles.h"
#include "core/listing_rewrite.h"
#include "platform/screen_buffer.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

const char kListing[] = "qzfiles.bbs";
const char kBackup[] = "qzfiles.bak";
const std::string kBoardLines =
    "GAME.ZIP       12,345 01-01-96 A game\r\n"
    "UTIL.ZIP        1,000 02-02-96 A tool\r\n";
// The lines of root's own files, which no uploader may read or have
// rewritten.
const std::string kRootLines = "SHADOW.ZIP      9,999 09-09-99 root only\r\n";
constexpr uid_t kUploader = 65534;

bool is_root() { return ::geteuid() == 0; }

struct stat status_of(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

void make_link(const std::string& target, const std::string& link,
               uid_t owner) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
  ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
}

void make_owned_file(const std::string& path, const std::string& bytes,
                     uid_t owner, mode_t mode) {
  ASSERT_TRUE(write_file(path, bytes)) << path;
  ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void make_owned_directory(const std::string& path, uid_t owner, mode_t mode) {
  ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
  ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Every regular file under the directory, as paths from it.
std::vector<std::string> files_under(const std::string& directory) {
  std::vector<std::string> found;
  for (const std::string& name : list_directory(directory)) {
    const std::string path = directory == "." ? name : directory + "/" + name;
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      for (const std::string& inner : files_under(path)) found.push_back(inner);
    } else if (S_ISREG(st.st_mode)) {
      found.push_back(path);
    }
  }
  return found;
}

class ListingSwapTest : public ::testing::Test {
 protected:
  ListingSwapTest() : clock_(Date{2026, 3, 7}, TimeOfDay{21, 5, 0}) {
    ToolConfig config;
    config.board_name = "The Board";
    set_run_texts(fields_, config);
  }

  RewriteResult rewrite(const std::string& listing = kListing,
                        bool follow = false, bool listcaps = true,
                        const std::string& backup = kBackup) {
    RewriteRequest request;
    request.listing_path = listing;
    request.backup_path = backup;
    request.area_title = area_title(3, "Utilities");
    request.show_area_flags = listcaps;
    request.follow_symlinks = follow;
    return rewrite_listing(RewriteServices{screen_, fs_, clock_}, request,
                           fields_);
  }

  // Runs `swap` once, before the first operation of that kind that comes
  // after the swaps planned earlier have run.
  void swap_before(FsOp kind, std::function<void()> swap) {
    swaps_.push_back(Swap{kind, std::move(swap), false});
    fs_.before_operation = [this](FsOp op, const std::string&) {
      for (Swap& planned : swaps_) {
        if (planned.done) continue;
        if (planned.op != op) return;
        planned.done = true;
        planned.swap();
        return;
      }
    };
  }
  bool every_swap_done() const {
    for (const Swap& planned : swaps_) {
      if (!planned.done) return false;
    }
    return !swaps_.empty();
  }

  std::string row(int r) {
    std::string text = screen_.text_at(1, r, 80);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // No file outside `kept` holds root's lines.
  void expect_root_lines_only_in(const std::vector<std::string>& kept) {
    for (const std::string& path : files_under(".")) {
      bool allowed = false;
      for (const std::string& k : kept) allowed = allowed || k == path;
      if (allowed) continue;
      EXPECT_EQ(read_file(path).find("SHADOW.ZIP"), std::string::npos)
          << path << " holds root's lines";
    }
  }

  struct Swap {
    FsOp op;
    std::function<void()> swap;
    bool done;
  };

  TempDir dir_;
  FaultyFileSystem fs_;
  ScreenBuffer screen_;
  FixedClock clock_;
  HeaderFields fields_;
  std::vector<Swap> swaps_;
};

// The listing's name given, while the run waits for its lock, to what no
// rewrite may read: a link to a device (the run would copy it until the
// disk is full, were it /dev/zero), a FIFO (whose open would wait for a
// writer forever), a directory. The run reads nothing through the name and
// leaves the area; what stands there stays.
TEST_F(ListingSwapTest, AListingNameThatTurnsIntoNoRegularFileIsNotRead) {
  struct Case {
    const char* name;
    std::function<bool()> make;
    bool (*is_there)(mode_t);
  };
  const Case cases[] = {
      {"a link to a device",
       [] { return ::symlink("/dev/null", kListing) == 0; },
       [](mode_t mode) { return S_ISLNK(mode); }},
      {"a FIFO", [] { return ::mkfifo(kListing, 0644) == 0; },
       [](mode_t mode) { return S_ISFIFO(mode); }},
      {"a directory", [] { return ::mkdir(kListing, 0755) == 0; },
       [](mode_t mode) { return S_ISDIR(mode); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    swaps_.clear();
    ASSERT_TRUE(write_file(kListing, kBoardLines));
    swap_before(FsOp::kLock, [&] {
      ASSERT_EQ(::rename(kListing, "moved.bbs"), 0);
      ASSERT_TRUE(c.make());
    });
    std::future<RewriteResult> run =
        std::async(std::launch::async, [&] { return rewrite(); });
    if (run.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // The run hangs in an open of the FIFO: writers let it go on.
      ADD_FAILURE() << "the run waits for a writer of the FIFO";
      while (run.wait_for(std::chrono::milliseconds(100)) !=
             std::future_status::ready) {
        int writer = ::open(kListing, O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
      }
    }
    EXPECT_EQ(run.get(), RewriteResult::kFailed);
    EXPECT_TRUE(every_swap_done());
    EXPECT_EQ(row(15), "Error Reading qzfiles.bbs");
    EXPECT_TRUE(c.is_there(status_of(kListing).st_mode));
    EXPECT_EQ(read_file("moved.bbs"), kBoardLines);
    EXPECT_EQ(list_directory(),
              (std::vector<std::string>{"moved.bbs", kListing}));
    ASSERT_EQ(std::system("rm -r qzfiles.bbs moved.bbs"), 0);
  }
}

// Without --follow-symlinks, in both programs: the uploader's link leads
// to his own public file when the run first opens it, to root's private
// file while the run waits for the lock, to his own again when the run
// takes the settings, and to root's at the run's last look. Root's lines
// never come out in a file anyone else may read.
TEST_F(ListingSwapTest, ALinkRepointedAtEveryStepDisclosesNothing) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as two users";
  ASSERT_EQ(::chmod(".", 0777), 0);
  make_owned_directory("root", 0, 0700);
  make_owned_file("root/shadow.bbs", kRootLines, 0, 0600);
  make_owned_file("own.bbs", kBoardLines, kUploader, 0644);
  auto point_to = [](const char* target) {
    ASSERT_EQ(::unlink(kListing), 0);
    make_link(target, kListing, kUploader);
  };
  for (bool listcaps : {true, false}) {
    SCOPED_TRACE(listcaps ? "listcaps" : "disccaps");
    swaps_.clear();
    make_link("own.bbs", kListing, kUploader);
    swap_before(FsOp::kLock, [&] { point_to("root/shadow.bbs"); });
    swap_before(FsOp::kCreateTemporary, [&] { point_to("own.bbs"); });
    swap_before(FsOp::kOpenForReading, [&] { point_to("root/shadow.bbs"); });
    EXPECT_EQ(rewrite(kListing, false, listcaps), RewriteResult::kFailed);
    EXPECT_EQ(row(15), "Error Opening qzfiles.bbs");
    EXPECT_EQ(read_file("root/shadow.bbs"), kRootLines);
    EXPECT_EQ(status_of("root/shadow.bbs").st_mode & 07777, 0600u);
    expect_root_lines_only_in({"root/shadow.bbs"});
    ASSERT_EQ(::unlink(kListing), 0);
    ::unlink(kBackup);
  }
}

// --follow-symlinks: the listing is the uploader's link through a
// directory of his own; at one step of the run he swaps that directory
// for a link to a root directory. Root's file is neither rewritten nor
// backed up, and nothing is made in root's directory.
TEST_F(ListingSwapTest, AFollowedChainSwappedToARootDirectoryTakesOverNothing) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as two users";
  struct Case {
    const char* name;
    std::vector<FsOp> swaps_at;
  };
  const Case cases[] = {
      {"during the lock wait", {FsOp::kLock}},
      {"as the temporary is made", {FsOp::kCreateTemporary}},
  };
  ASSERT_EQ(::chmod(".", 0777), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    swaps_.clear();
    make_owned_directory("root", 0, 0700);
    make_owned_file("root/games.bbs", kRootLines, 0, 0644);
    make_owned_directory("upload", kUploader, 0755);
    make_owned_directory("upload/dir", kUploader, 0755);
    make_owned_file("upload/dir/games.bbs", kBoardLines, kUploader, 0644);
    make_link("upload/dir/games.bbs", kListing, kUploader);
    bool in_root = false;
    for (FsOp op : c.swaps_at) {
      swap_before(op, [&] {
        // Each swap turns the directory into the other one.
        if (!in_root) {
          ASSERT_EQ(::rename("upload/dir", "upload/own"), 0);
          make_link("../root", "upload/dir", kUploader);
        } else {
          ASSERT_EQ(::unlink("upload/dir"), 0);
          ASSERT_EQ(::rename("upload/own", "upload/dir"), 0);
        }
        in_root = !in_root;
      });
    }
    rewrite(kListing, true);
    EXPECT_TRUE(every_swap_done());
    EXPECT_EQ(read_file("root/games.bbs"), kRootLines);
    EXPECT_EQ(status_of("root/games.bbs").st_uid, 0u);
    EXPECT_EQ(status_of("root/games.bbs").st_mode & 07777, 0644u);
    EXPECT_EQ(list_directory("root"), (std::vector<std::string>{"games.bbs"}));
    expect_root_lines_only_in({"root/games.bbs"});
    ASSERT_EQ(std::system("rm -rf root upload qzfiles.bbs qzfiles.bak"), 0);
  }
}

// An area directory under a directory the uploader can write, made a link
// by him: to a root directory it is refused, in both programs and in the
// dry run, and nothing is made there; the links nobody else could have
// planted, or that lead to their own owner's directory, are followed.
struct DirectoryLinkCase {
  const char* name;
  uid_t holder_owner;
  mode_t holder_mode;
  uid_t link_owner;
  uid_t target_owner;
  bool refused;
};
const DirectoryLinkCase kDirectoryLinkCases[] = {
    {"uploader's link to root's directory, in a shared one", 0, 0777,
     kUploader, 0, true},
    {"uploader's link to root's directory, in a group-writable one", 0, 0775,
     kUploader, 0, true},
    {"root's link to the uploader's directory, in his", kUploader, 0755, 0,
     kUploader, true},
    {"uploader's link to his own directory, in a shared one", 0, 0777,
     kUploader, kUploader, false},
    {"root's link to root's directory, in a shared one", 0, 0777, 0, 0,
     false},
};

TEST_F(ListingSwapTest, ADirectoryLinkAnotherUserCouldPlantIsRefused) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as two users";
  const std::string listing = "up/area/qzfiles.bbs";
  const std::string backup = "up/area/qzfiles.bak";
  for (const DirectoryLinkCase& c : kDirectoryLinkCases) {
    for (bool listcaps : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (listcaps ? ", listcaps" : ", disccaps"));
      make_owned_directory("up", c.holder_owner, c.holder_mode);
      make_owned_directory("target", c.target_owner, 0700);
      make_link("../target", "up/area", c.link_owner);
      // The dry run first: it must say what the run then does.
      std::ostringstream report;
      DryRunReport dry(report, fs_);
      ListingPaths paths;
      paths.listing = BoardPath{listing, listing};
      paths.backup = BoardPath{backup, backup};
      const bool dry_ok = dry.rewrite(1, paths, listcaps, false);
      const RewriteResult result = rewrite(listing, false, listcaps, backup);
      if (c.refused) {
        EXPECT_FALSE(dry_ok);
        EXPECT_NE(report.str().find("\tError Opening up/area/qzfiles.bbs: "),
                  std::string::npos)
            << report.str();
        EXPECT_EQ(result, RewriteResult::kFailed);
        EXPECT_EQ(row(15), "Error Opening up/area/qzfiles.bbs");
        EXPECT_EQ(list_directory("target"), std::vector<std::string>{});
      } else if (listcaps) {
        EXPECT_TRUE(dry_ok) << report.str();
        EXPECT_NE(report.str().find("\tcreate\t"), std::string::npos)
            << report.str();
        EXPECT_EQ(result, RewriteResult::kRewritten) << row(15);
        EXPECT_TRUE(file_exists("target/qzfiles.bbs"));
      } else {
        EXPECT_EQ(row(15), "Error Locating up/area/qzfiles.bbs");
      }
      ASSERT_EQ(std::system("rm -rf up target"), 0);
    }
  }
}

// Where an access list lets another user write in the directory that
// holds the link, the link is one he could have planted.
TEST_F(ListingSwapTest, ADirectoryLinkWhereAnAclLetsOthersWriteIsRefused) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as two users";
  make_owned_directory("up", 0, 0755);
  if (std::system("setfacl -m u:nobody:rwx up >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "setfacl (package acl) is missing or ACLs unsupported";
  }
  make_owned_directory("target", 0, 0700);
  make_link("../target", "up/area", kUploader);
  EXPECT_EQ(rewrite("up/area/qzfiles.bbs", false, true, "up/area/qzfiles.bak"),
            RewriteResult::kFailed);
  EXPECT_EQ(row(15), "Error Opening up/area/qzfiles.bbs");
  EXPECT_EQ(list_directory("target"), std::vector<std::string>{});
}

}  // namespace
}  // namespace caps
