// What the rewritten listing keeps of the former one on a POSIX system:
// permission bits, owner and group, extended attributes and ACLs; and
// which symbolic links it follows or refuses.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/header_styles.h"
#include "core/listing_rewrite.h"
#include "platform/screen_buffer.h"
#include "tests/support/child_process.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

const char kListing[] = "qzfiles.bbs";
const char kBackup[] = "qzfiles.bak";
const std::string kOldListing =
    "GAME.ZIP       12,345 01-01-96 A game\r\n"
    "UTIL.ZIP        1,000 02-02-96 A tool\r\n";

// Another user and groups for the runs as root, and for the runs as an
// ordinary user: the user's own group, a group it also belongs to, and one
// it does not.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOwnGroup = 65534;
constexpr gid_t kSecondGroup = 4241;
constexpr gid_t kForeignGroup = 4242;

struct stat status_of(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The access ACL as the kernel stores it; empty for none.
std::string acl_of(const std::string& path) {
  char value[1024];
  ssize_t got = ::getxattr(path.c_str(), "system.posix_acl_access", value,
                           sizeof value);
  return got < 0 ? std::string() : std::string(value, static_cast<size_t>(got));
}

std::string user_attribute(const std::string& path) {
  char value[256];
  ssize_t got = ::getxattr(path.c_str(), "user.board", value, sizeof value);
  return got < 0 ? std::string() : std::string(value, static_cast<size_t>(got));
}

bool run_quietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool is_root() { return ::geteuid() == 0; }

// Becomes an ordinary user in a forked copy: kOtherUser, in its own group
// and kSecondGroup.
bool become_ordinary_user() {
  const gid_t groups[] = {kOwnGroup, kSecondGroup};
  return ::setgroups(2, groups) == 0 && ::setgid(kOwnGroup) == 0 &&
         ::setuid(kOtherUser) == 0;
}

// Both programs' forms of the rewrite in both backup orders.
struct Form {
  const char* name;
  bool listcaps;
  bool copy_order;
};
const Form kForms[] = {
    {"ListcapsHardLink", true, false},
    {"ListcapsCopy", true, true},
    {"DisccapsHardLink", false, false},
    {"DisccapsCopy", false, true},
};

class ListingSettingsTest : public ::testing::TestWithParam<Form> {
 protected:
  ListingSettingsTest() : clock_(Date{2026, 3, 7}, TimeOfDay{21, 5, 0}) {
    fs_.refuse_hard_links(GetParam().copy_order);
    ToolConfig config;
    config.board_name = "The Board";
    set_run_texts(fields_, config);
    // Ordinary users of the forked runs must reach the files.
    ::chmod(dir_.path().c_str(), 0777);
  }

  RewriteResult rewrite(const std::string& listing = kListing,
                        bool follow = false,
                        const std::string& backup = kBackup) {
    RewriteRequest request;
    request.listing_path = listing;
    request.backup_path = backup;
    request.area_title = area_title(3, "Utilities");
    request.show_area_flags = GetParam().listcaps;
    request.follow_symlinks = follow;
    return rewrite_listing(RewriteServices{screen_, fs_, clock_, &notes_},
                           request, fields_);
  }

  // The same in a forked copy that runs as an ordinary user; the exit
  // status is 0 for a rewritten listing, 1 for a failed one, and 2 plus
  // twice the owner notes shown, 100 where the user cannot be taken on.
  int rewrite_as_ordinary_user(int areas = 1) {
    ChildEnd end = run_in_child([&] {
      if (!become_ordinary_user()) return 100;
      int failed = 0;
      for (int area = 0; area < areas; ++area) {
        if (rewrite() != RewriteResult::kRewritten) failed = 1;
      }
      int owner_notes = 0;
      for (const std::string& note : screen_.notes()) {
        if (note.find("The owner of") != std::string::npos) ++owner_notes;
      }
      return failed + 2 * owner_notes;
    });
    EXPECT_TRUE(end.exited) << end.describe();
    return end.status;
  }

  std::string row(int r) { return screen_.text_at(1, r, 80); }
  bool row_reads(int r, const std::string& text) {
    return row(r) == text + std::string(80 - text.size(), ' ');
  }
  bool reported(const std::string& part) {
    for (const std::string& note : screen_.reported_messages()) {
      if (note.find(part) != std::string::npos) return true;
    }
    return false;
  }

  TempDir dir_;
  FaultyFileSystem fs_;
  ScreenBuffer screen_;
  FixedClock clock_;
  HeaderFields fields_;
  RewriteNotes notes_;
};

INSTANTIATE_TEST_SUITE_P(BothProgramsBothOrders, ListingSettingsTest,
                         ::testing::ValuesIn(kForms),
                         [](const auto& info) { return info.param.name; });

// The new listing (and a backup copy) against the former listing's status.
void expect_settings_of(const std::string& path, const struct stat& former) {
  struct stat now = status_of(path);
  EXPECT_EQ(now.st_mode & 07777, former.st_mode & 07777) << path;
  EXPECT_EQ(now.st_uid, former.st_uid) << path;
  EXPECT_EQ(now.st_gid, former.st_gid) << path;
}

struct ModeCase {
  const char* name;
  mode_t mode;
  bool other_owner;        // as root: another user and group
  bool setgid_directory;   // the area directory is 02775
};
const ModeCase kModeCases[] = {
    {"0600", 0600, false, false},       {"0640", 0640, false, false},
    {"0660 bbs:bbs", 0660, true, false}, {"0444", 0444, false, false},
    {"0444 bbs:bbs", 0444, true, false}, {"02664 in 02775", 02664, true, true},
};

TEST_P(ListingSettingsTest, ModeOwnerAndGroupAreKept) {
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE(c.name);
    if (c.other_owner && !is_root()) continue;
    std::string area = std::string("area-") + std::to_string(&c - kModeCases);
    ASSERT_EQ(::mkdir(area.c_str(), 0775), 0);
    if (c.setgid_directory) {
      ASSERT_EQ(::chown(area.c_str(), 0, kForeignGroup), 0);
      ASSERT_EQ(::chmod(area.c_str(), 02775), 0);
    }
    std::string listing = area + "/" + kListing;
    ASSERT_TRUE(write_file(listing, kOldListing));
    if (c.other_owner) {
      ASSERT_EQ(::chown(listing.c_str(), kOtherUser, kSecondGroup), 0);
    }
    ASSERT_EQ(::chmod(listing.c_str(), c.mode), 0);
    struct stat former = status_of(listing);
    mode_t old_mask = ::umask(0);
    EXPECT_EQ(rewrite(listing, false, area + "/" + kBackup),
              RewriteResult::kRewritten)
        << fs_.log_text();
    ::umask(old_mask);
    expect_settings_of(listing, former);
    expect_settings_of(area + "/" + kBackup, former);
    EXPECT_NE(read_file(listing), kOldListing);
  }
}

TEST_P(ListingSettingsTest, AsAnOrdinaryUserTheGroupIsKeptAndTheOwnerNoted) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as two users";
  // The user's own listing, in a second group of the user's.
  ASSERT_TRUE(write_file(kListing, kOldListing));
  ASSERT_EQ(::chown(kListing, kOtherUser, kSecondGroup), 0);
  ASSERT_EQ(::chmod(kListing, 0640), 0);
  struct stat former = status_of(kListing);
  EXPECT_EQ(rewrite_as_ordinary_user(), 0);
  expect_settings_of(kListing, former);
  expect_settings_of(kBackup, former);

  // Root's set-group-ID listing, group-writable in that group: the group
  // stays, the owner cannot, and says so once for the two areas; without
  // its owner the set-group-ID bit goes, as cp -p drops it.
  ASSERT_EQ(::unlink(kBackup), 0);
  ASSERT_EQ(::chown(kListing, 0, kSecondGroup), 0);
  ASSERT_EQ(::chmod(kListing, 02660), 0);
  EXPECT_EQ(rewrite_as_ordinary_user(2), 2);
  struct stat now = status_of(kListing);
  EXPECT_EQ(now.st_uid, kOtherUser);
  EXPECT_EQ(now.st_gid, kSecondGroup);
  EXPECT_EQ(now.st_mode & 07777, 0660u);
}

TEST_P(ListingSettingsTest, SetIdBitsSurviveTheWritesOfAnOrdinaryUser) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as an ordinary user";
  // The system takes set-ID bits off at a write by anyone but root; the
  // user's own listing in a group of the user's keeps them all the same.
  for (mode_t mode : {04755, 02750, 06700}) {
    SCOPED_TRACE(mode);
    ::unlink(kBackup);
    ASSERT_TRUE(write_file(kListing, kOldListing));
    ASSERT_EQ(::chown(kListing, kOtherUser, kSecondGroup), 0);
    ASSERT_EQ(::chmod(kListing, mode), 0);
    struct stat former = status_of(kListing);
    EXPECT_EQ(rewrite_as_ordinary_user(), 0);
    expect_settings_of(kListing, former);
    expect_settings_of(kBackup, former);
    EXPECT_NE(read_file(kListing), kOldListing);
  }
}

TEST_P(ListingSettingsTest, AFileCapabilitySurvivesTheWrites) {
  if (!is_root()) GTEST_SKIP() << "needs root to set file capabilities";
  // One permitted and effective capability (net_bind_service), revision 2
  // of the attribute's format, little-endian.
  const unsigned char capability[20] = {0x01, 0x00, 0x00, 0x02,
                                        0x00, 0x04, 0x00, 0x00};
  ASSERT_TRUE(write_file(kListing, kOldListing));
  if (::setxattr(kListing, "security.capability", capability,
                 sizeof capability, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no file capabilities: "
                 << std::strerror(errno);
  }
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten) << fs_.log_text();
  for (const char* path : {kListing, kBackup}) {
    unsigned char now[64];
    ssize_t got = ::getxattr(path, "security.capability", now, sizeof now);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof capability)) << path;
    EXPECT_EQ(std::memcmp(now, capability, sizeof capability), 0) << path;
  }
  EXPECT_NE(read_file(kListing), kOldListing);
}

TEST_P(ListingSettingsTest, AGroupThatCannotBeKeptIsReportedOnlyWhereItChanged) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as two users";
  // The user's own listing, readable by all, in a group the user is no
  // member of: the new listing can only be in the user's group, and even a
  // quiet run says so. The next run finds that group already and is silent.
  ASSERT_TRUE(write_file(kListing, kOldListing));
  ASSERT_EQ(::chown(kListing, kOtherUser, kForeignGroup), 0);
  ASSERT_EQ(::chmod(kListing, 0644), 0);
  for (int run = 0; run < 2; ++run) {
    ChildEnd end = run_in_child([&] {
      if (!become_ordinary_user()) return 100;
      if (rewrite() != RewriteResult::kRewritten) return 1;
      return reported("The group of qzfiles.bbs cannot be kept: ") ? 2 : 0;
    });
    EXPECT_TRUE(end.exited_with(run == 0 ? 2 : 0)) << "run " << run << ": "
                                                   << end.describe();
    ASSERT_EQ(::unlink(kBackup), 0);
  }
  struct stat now = status_of(kListing);
  EXPECT_EQ(now.st_uid, kOtherUser);
  EXPECT_EQ(now.st_gid, kOwnGroup);
  EXPECT_EQ(now.st_mode & 07777, 0644u);
}

TEST_P(ListingSettingsTest, AListingThatWouldBeReadByAnotherGroupIsLeftAlone) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as two users";
  // Group-readable in a group the user does not belong to: the new file
  // could only be in the user's own group. In the copy order the backup
  // copy is the first such file.
  ASSERT_TRUE(write_file(kListing, kOldListing));
  ASSERT_EQ(::chown(kListing, kOtherUser, kForeignGroup), 0);
  ASSERT_EQ(::chmod(kListing, 0640), 0);
  ChildEnd end = run_in_child([&] {
    if (!become_ordinary_user()) return 100;
    if (rewrite() != RewriteResult::kFailed) return 1;
    if (!row_reads(15, GetParam().copy_order ? "Error Writing qzfiles.bak"
                                             : "Error Writing qzfiles.bbs")) {
      return 2;
    }
    if (!reported("readable by more users")) return 3;
    return 0;
  });
  EXPECT_TRUE(end.exited_with(0)) << end.describe();
  EXPECT_EQ(read_file(kListing), kOldListing);
  struct stat now = status_of(kListing);
  EXPECT_EQ(now.st_gid, kForeignGroup);
  for (const std::string& name : list_directory()) {
    EXPECT_EQ(name.find(".rewrite-"), std::string::npos) << name;
  }
}

TEST_P(ListingSettingsTest, AUserAttributeAndAnAclEntrySurvive) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  if (::setxattr(kListing, "user.board", "files", 5, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no user attributes: "
                 << std::strerror(errno);
  }
  if (!run_quietly("setfacl -m u:nobody:rw qzfiles.bbs")) {
    GTEST_SKIP() << "setfacl (package acl) is missing or ACLs unsupported";
  }
  std::string former_acl = acl_of(kListing);
  ASSERT_FALSE(former_acl.empty());
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten) << fs_.log_text();
  EXPECT_EQ(user_attribute(kListing), "files");
  EXPECT_EQ(acl_of(kListing), former_acl);
  EXPECT_EQ(user_attribute(kBackup), "files");
  EXPECT_EQ(acl_of(kBackup), former_acl);
}

TEST_P(ListingSettingsTest, EntriesInheritedFromADefaultAclGo) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  ASSERT_EQ(::chmod(kListing, 0600), 0);
  if (!run_quietly("setfacl -d -m u:nobody:r .")) {
    GTEST_SKIP() << "setfacl (package acl) is missing or ACLs unsupported";
  }
  ASSERT_TRUE(acl_of(kListing).empty());
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten) << fs_.log_text();
  EXPECT_TRUE(acl_of(kListing).empty());
  EXPECT_EQ(status_of(kListing).st_mode & 07777, 0600u);
  EXPECT_TRUE(acl_of(kBackup).empty());
}

TEST_P(ListingSettingsTest, TheTemporaryIsNeverMoreReadableThanTheListing) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  ASSERT_EQ(::chmod(kListing, 0600), 0);
  mode_t widest = 0;
  int looks = 0;
  fs_.before_operation = [&](FsOp, const std::string&) {
    for (const std::string& name : list_directory()) {
      if (name.find(".rewrite-") == std::string::npos &&
          !(GetParam().copy_order && name == kBackup)) {
        continue;
      }
      widest |= status_of(name).st_mode & 0077;
      ++looks;
    }
  };
  mode_t old_mask = ::umask(0);
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten);
  ::umask(old_mask);
  EXPECT_GT(looks, 0);
  EXPECT_EQ(widest, 0u);
}

// A file system on which one attribute never copies, as where the new
// file's file system keeps none of that kind.
class AttributeRefusingFileSystem : public FaultyFileSystem {
 public:
  bool carry_settings(ReadableFile& former, WritableFile& fresh,
                      SettingsCarried& out) override {
    bool carried = FaultyFileSystem::carry_settings(former, fresh, out);
    out.attributes_not_copied.push_back(
        AttributeNote{"user.board", "Operation not supported"});
    return carried;
  }
};

TEST_P(ListingSettingsTest, AnAttributeThatCannotBeCopiedIsNamedAndTheRewriteGoesOn) {
  ASSERT_TRUE(write_file(kListing, kOldListing));
  AttributeRefusingFileSystem fs;
  fs.refuse_hard_links(GetParam().copy_order);
  RewriteRequest request;
  request.listing_path = kListing;
  request.backup_path = kBackup;
  request.area_title = area_title(3, "Utilities");
  request.show_area_flags = GetParam().listcaps;
  EXPECT_EQ(rewrite_listing(RewriteServices{screen_, fs, clock_, &notes_},
                            request, fields_),
            RewriteResult::kRewritten);
  std::vector<std::string> expected;
  if (GetParam().copy_order) {
    expected.push_back("The attribute user.board of qzfiles.bak cannot be "
                       "copied: Operation not supported");
  }
  expected.push_back("The attribute user.board of qzfiles.bbs cannot be "
                     "copied: Operation not supported");
  EXPECT_EQ(screen_.reported_messages(), expected);
}

// Links of a listing, as root makes them for each user.
void make_link(const std::string& target, const std::string& link,
               uid_t owner) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
  ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
}

TEST_P(ListingSettingsTest, APrivateFileLinkedByAnotherUserIsRefused) {
  if (!is_root()) GTEST_SKIP() << "needs root to make links of two users";
  for (bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "followed" : "not followed");
    ASSERT_EQ(::mkdir("secret", 0700), 0);
    ASSERT_TRUE(write_file("secret/shadow", kOldListing));
    ASSERT_EQ(::chmod("secret/shadow", 0600), 0);
    make_link("secret/shadow", kListing, kOtherUser);
    EXPECT_EQ(rewrite(kListing, follow), RewriteResult::kFailed);
    EXPECT_TRUE(row_reads(15, "Error Opening qzfiles.bbs"));
    EXPECT_TRUE(reported("belongs to another user"));
    EXPECT_EQ(list_directory(),
              (std::vector<std::string>{kListing, "secret"}));
    EXPECT_EQ(list_directory("secret"), (std::vector<std::string>{"shadow"}));
    EXPECT_EQ(read_file("secret/shadow"), kOldListing);
    ASSERT_EQ(::unlink(kListing), 0);
    ASSERT_EQ(std::system("rm -r secret"), 0);
  }
}

TEST_P(ListingSettingsTest, APrivateFileLinkedByRootStaysPrivate) {
  ASSERT_TRUE(write_file("private.bbs", kOldListing));
  ASSERT_EQ(::chmod("private.bbs", 0600), 0);
  ASSERT_EQ(::symlink("private.bbs", kListing), 0);
  mode_t old_mask = ::umask(0);
  EXPECT_EQ(rewrite(), RewriteResult::kRewritten) << fs_.log_text();
  ::umask(old_mask);
  // The link's own entry is replaced, as without the option it always was.
  EXPECT_TRUE(S_ISREG(status_of(kListing).st_mode));
  EXPECT_EQ(status_of(kListing).st_mode & 07777, 0600u);
  EXPECT_EQ(status_of(kBackup).st_mode & 07777, 0600u);
  EXPECT_EQ(read_file("private.bbs"), kOldListing);
}

// --follow-symlinks: the file at the end of the chain gets the header, and
// every link stays.
TEST_P(ListingSettingsTest, AFollowedLinkRewritesTheSharedFile) {
  ASSERT_EQ(::mkdir("shared", 0755), 0);
  ASSERT_TRUE(write_file("shared/games.bbs", kOldListing));
  ASSERT_EQ(::chmod("shared/games.bbs", 0640), 0);
  ASSERT_EQ(::symlink("../shared/games.bbs", "shared/games.lnk"), 0);
  struct Chain {
    const char* name;
    const char* first;
  };
  for (const Chain& chain : {Chain{"one link", "shared/games.bbs"},
                             Chain{"two links", "shared/games.lnk"}}) {
    SCOPED_TRACE(chain.name);
    ASSERT_EQ(::symlink(chain.first, kListing), 0);
    ASSERT_TRUE(write_file("shared/games.bbs", kOldListing));
    EXPECT_EQ(rewrite(kListing, true), RewriteResult::kRewritten)
        << fs_.log_text();
    EXPECT_TRUE(S_ISLNK(status_of(kListing).st_mode));
    EXPECT_TRUE(S_ISLNK(status_of("shared/games.lnk").st_mode));
    std::string after = read_file("shared/games.bbs");
    EXPECT_EQ(after.substr(0, 1), "\xC9");
    EXPECT_NE(after.find("GAME.ZIP"), std::string::npos);
    EXPECT_EQ(read_file(kBackup), kOldListing);
    EXPECT_EQ(status_of("shared/games.bbs").st_mode & 07777, 0640u);
    EXPECT_EQ(list_directory("shared"),
              (std::vector<std::string>{"games.bbs", "games.lnk"}));
    ASSERT_EQ(::unlink(kListing), 0);
  }
}

TEST_P(ListingSettingsTest, AFollowedLinkIntoAnotherFileSystemIsBackedUpByCopy) {
  struct stat here = status_of(".");
  struct stat there = {};
  if (::stat("/dev/shm", &there) != 0 || there.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  char pattern[] = "/dev/shm/settings-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::string target = std::string(pattern) + "/games.bbs";
  ASSERT_TRUE(write_file(target, kOldListing));
  ASSERT_EQ(::symlink(target.c_str(), kListing), 0);
  EXPECT_EQ(rewrite(kListing, true), RewriteResult::kRewritten)
      << fs_.log_text();
  EXPECT_TRUE(S_ISLNK(status_of(kListing).st_mode));
  EXPECT_NE(read_file(target), kOldListing);
  EXPECT_EQ(read_file(kBackup), kOldListing);
  EXPECT_EQ(status_of(kBackup).st_nlink, 1u);
  EXPECT_EQ(std::system((std::string("rm -r ") + pattern).c_str()), 0);
}

TEST_P(ListingSettingsTest, AFollowedDanglingLinkIsAMissingListing) {
  ASSERT_EQ(::symlink("nowhere.bbs", kListing), 0);
  EXPECT_EQ(rewrite(kListing, true), RewriteResult::kFailed);
  EXPECT_TRUE(row_reads(15, GetParam().listcaps ? "Error Creating qzfiles.bbs"
                                                : "Error Locating qzfiles.bbs"));
  EXPECT_FALSE(file_exists("nowhere.bbs"));
  EXPECT_EQ(list_directory(), (std::vector<std::string>{kListing}));
}

TEST_P(ListingSettingsTest, AFollowedLinkIntoAReadOnlyDirectoryFails) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as an ordinary user";
  ASSERT_EQ(::mkdir("shared", 0755), 0);
  ASSERT_TRUE(write_file("shared/games.bbs", kOldListing));
  ASSERT_EQ(::chown("shared/games.bbs", kOtherUser, kOwnGroup), 0);
  ASSERT_EQ(::chmod("shared", 0555), 0);
  make_link("shared/games.bbs", kListing, kOtherUser);
  ChildEnd end = run_in_child([&] {
    if (!become_ordinary_user()) return 100;
    if (rewrite(kListing, true) != RewriteResult::kFailed) return 1;
    return row_reads(15, "Error Opening qzfiles.bbs") ? 0 : 2;
  });
  EXPECT_TRUE(end.exited_with(0)) << end.describe();
  EXPECT_EQ(read_file("shared/games.bbs"), kOldListing);
  EXPECT_TRUE(S_ISLNK(status_of(kListing).st_mode));
  EXPECT_EQ(list_directory("shared"), (std::vector<std::string>{"games.bbs"}));
}

TEST_P(ListingSettingsTest, ALinkToABackupIsNeverFollowed) {
  ASSERT_EQ(::mkdir("other", 0755), 0);
  for (const char* backup : {"other/qzfiles.bak", "other/QZFILES.BAK",
                             "other/qzfile.12"}) {
    SCOPED_TRACE(backup);
    ASSERT_TRUE(write_file(backup, kOldListing));
    ASSERT_EQ(::symlink(backup, kListing), 0);
    EXPECT_EQ(rewrite(kListing, true), RewriteResult::kFailed);
    EXPECT_TRUE(row_reads(15, "Error Opening qzfiles.bbs"));
    EXPECT_TRUE(reported("a backup listing"));
    EXPECT_EQ(read_file(backup), kOldListing);
    EXPECT_EQ(list_directory(),
              (std::vector<std::string>{"other", kListing}));
    ASSERT_EQ(::unlink(kListing), 0);
    ASSERT_EQ(::unlink(backup), 0);
  }
}

TEST_P(ListingSettingsTest, ALinkOwnedByAnotherUserThanItsTargetIsRefused) {
  if (!is_root()) GTEST_SKIP() << "needs root to make links of two users";
  ASSERT_TRUE(write_file("games.bbs", kOldListing));
  ASSERT_EQ(::chown("games.bbs", kOtherUser, kOwnGroup), 0);
  // A chain whose second link was planted by another user.
  make_link("games.bbs", "middle.lnk", 4243);
  make_link("middle.lnk", kListing, kOtherUser);
  for (bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "followed" : "not followed");
    EXPECT_EQ(rewrite(kListing, follow), RewriteResult::kFailed);
    EXPECT_TRUE(row_reads(15, "Error Opening qzfiles.bbs"));
    EXPECT_EQ(read_file("games.bbs"), kOldListing);
    EXPECT_FALSE(file_exists(kBackup));
  }
}

}  // namespace
}  // namespace caps
