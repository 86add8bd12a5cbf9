// The POSIX file system; tests/win32_file_system_test.cc has the Windows one.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <new>

#include "platform/file_system.h"
#include "platform/file_system_posix.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

// The target is stored as plain text and need not exist, which is how the tests get dangling
// links; a relative target is resolved from the directory that holds the link. A failed assertion
// here leaves this helper, while the calling test runs on.
void make_link(const std::string& target, const std::string& name) {
  ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
}

void make_directory(const std::string& path) {
  ASSERT_EQ(::mkdir(path.c_str(), 0777), 0) << path;
}

// Follows symbolic links and keeps the permission bits with the set-id and sticky bits. A failed
// stat gives 0, the same as a file with no permissions, so a missing file shows up as a mismatch
// with the expected mode.
mode_t permissions_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Reads on from the file's current position, so a second full read needs rewind() first. A read
// error (-1) ends the loop just as the end of the file (0) does; callers notice it because they
// compare the bytes with what they expect.
std::string read_all(ReadableFile& file) {
  std::string bytes;
  char buffer[4096];
  long got;
  while ((got = file.read(buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Sets the umask for one scope.
class ScopedUmask {
 public:
  // umask() cannot fail and returns the mask it replaces, which is kept for the destructor. The
  // mask belongs to the whole process, so files made by any thread during the scope are affected.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// The tests use relative names and rely on dir_ having made its directory the current one. Members
// are destroyed in reverse order, so fs_ goes before the directory it worked in.
class FileSystemTest : public ::testing::Test {
 protected:
  TempDir dir_;
  PosixFileSystem fs_;
};

TEST(PathPartsTest, SplitsAtTheLastSeparator) {
  struct Case {
    const char* path;
    const char* directory;
    const char* file_name;
  };
  // The directory part keeps its trailing separator, so the two parts joined give the path back:
  // "area/" + "qzfiles.bbs". A path without a separator has an empty directory part, not ".", and
  // one that ends in a separator has an empty file name.
  const Case cases[] = {
      {"qzfiles.bbs", "", "qzfiles.bbs"},
      {"area/qzfiles.bbs", "area/", "qzfiles.bbs"},
      {"/board/area/qzfiles.bbs", "/board/area/", "qzfiles.bbs"},
      {"/qzfiles.bbs", "/", "qzfiles.bbs"},
      {"area/", "area/", ""},
      {"", "", ""},
      // A backslash is an ordinary byte of a POSIX name.
      {"area\\qzfiles.bbs", "", "area\\qzfiles.bbs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directory_part(c.path), c.directory) << c.path;
    EXPECT_EQ(file_name_part(c.path), c.file_name) << c.path;
  }
}

TEST(PathPartsTest, KnowsTheTemporaryNameForm) {
  EXPECT_EQ(temporary_name_of("qzfiles.bbs", "a1b2c3"),
            ".qzfiles.bbs.rewrite-a1b2c3");
  struct Case {
    const char* candidate;
    bool matches;
  };
  // A match needs the leading dot, the exact name in its exact case, ".rewrite-" and then six
  // letters or digits. "a1b2c" has five and "a1b2c34" seven, so both are refused, as is a
  // six-character ending with "_" or "." in it.
  const Case cases[] = {
      {".qzfiles.bbs.rewrite-a1b2c3", true},
      {".qzfiles.bbs.rewrite-ABCxyz", true},
      {".qzfiles.bbs.rewrite-a1b2c", false},
      {".qzfiles.bbs.rewrite-a1b2c34", false},
      {".qzfiles.bbs.rewrite-a1b_c3", false},
      {".qzfiles.bbs.rewrite-a1b.c3", false},
      {"qzfiles.bbs.rewrite-a1b2c3", false},
      {".qzfiles.bak.rewrite-a1b2c3", false},
      {".QZFILES.BBS.rewrite-a1b2c3", false},
      {".qzfiles.bbs.rewrite-", false},
      {"qzfiles.bbs", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_temporary_name_of(c.candidate, "qzfiles.bbs"), c.matches)
        << c.candidate;
  }
}

// Each failed operation leaves the system's text for it, a file's own
// operations included; a successful one leaves none.
TEST_F(FileSystemTest, FailuresGiveTheSystemsReason) {
  ASSERT_TRUE(write_file("file", "x"));
  make_directory("directory");
  // The text has to be read straight after the call it belongs to, since the next operation on fs_
  // replaces it. Here a nullptr or false comes first and its reason second, and the successful
  // remove further down clears the text again.
  EXPECT_EQ(fs_.open_for_reading("missing"), nullptr);
  EXPECT_EQ(fs_.last_error(), "No such file or directory");
  EXPECT_EQ(fs_.open_for_reading("directory"), nullptr);
  EXPECT_EQ(fs_.last_error(), "Is a directory");
  EXPECT_EQ(fs_.create_new("file"), nullptr);
  EXPECT_EQ(fs_.last_error(), "File exists");
  EXPECT_FALSE(fs_.rename_no_replace("missing", "other"));
  EXPECT_EQ(fs_.last_error(), "No such file or directory");
  // /proc is a file system of its own, so the answer is an ordinary "no"; it still counts as a
  // failure and leaves the text of EXDEV, the error a rename between the two would give.
  EXPECT_FALSE(fs_.same_file_system("file", "/proc/self/stat"));
  EXPECT_EQ(fs_.last_error(), "Invalid cross-device link");
  EXPECT_TRUE(fs_.remove("file"));
  EXPECT_EQ(fs_.last_error(), "");

  std::unique_ptr<WritableFile> out = fs_.create_new("new");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(fs_.last_error(), "");
  ASSERT_TRUE(out->close());

  // A full disk, as /dev/full plays one.
  std::unique_ptr<WritableFile> full = fs_.create_or_replace("/dev/full");
  // The device opens normally and refuses the data with ENOSPC. create_or_replace is used because
  // the name already exists, which create_new would refuse. The write itself must report the
  // error, and the file's failure must reach last_error() of the file system that opened it.
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  EXPECT_FALSE(full->write("x", 1));
  EXPECT_EQ(fs_.last_error(), "No space left on device");
}

TEST_F(FileSystemTest, FindsPlainFilesOnly) {
  ASSERT_TRUE(write_file("file", "x"));
  ASSERT_TRUE(write_file("empty", ""));
  make_directory("directory");
  make_link("file", "link_to_file");
  make_link("link_to_file", "link_to_link");
  make_link("missing", "dangling");
  make_link("directory", "link_to_directory");
  // Links are followed to their end, so link_to_link counts as a plain file while a link to a
  // directory or to nothing does not. "file/" is refused because a trailing slash demands a
  // directory.
  const std::pair<const char*, bool> cases[] = {
      {"file", true},           {"empty", true},
      {"./file", true},         {"directory", false},
      {"missing", false},       {"link_to_file", true},
      {"link_to_link", true},   {"dangling", false},
      {"link_to_directory", false}, {"file/", false},
  };
  for (const auto& [path, exists] : cases) {
    EXPECT_EQ(fs_.plain_file_exists(path), exists) << path;
  }
  // This check looks at the link itself and not at its target, so a dangling link is found here
  // although plain_file_exists denies it.
  EXPECT_TRUE(fs_.is_symbolic_link("dangling"));
  EXPECT_FALSE(fs_.is_symbolic_link("file"));
}

// A temporary and a private file are the owner's alone until they get the
// settings of the file they stand for; give_default_settings makes them
// like any new file.
TEST_F(FileSystemTest, NewFilesHaveTheModeOfAnyNewFileTemporariesArePrivate) {
  // The expected mode is 0666 with the bits of the mask taken away: 0666 without 027 is 0640, and
  // without 077 it is 0600. In that last round the default and the private mode are the same, so
  // the other rounds tell them apart.
  const std::pair<mode_t, mode_t> cases[] = {
      {022, 0644}, {027, 0640}, {0, 0666}, {077, 0600}};
  int round = 0;
  for (const auto& [mask, mode] : cases) {
    // Declared inside the loop so that the old mask returns at the end of each round, also when an
    // ASSERT leaves the test early. It must still be in force when give_default_settings runs,
    // since the mode expected there depends on it.
    ScopedUmask umask(mask);
    std::string name = "new" + std::to_string(++round);
    ASSERT_NE(fs_.create_new(name), nullptr);
    EXPECT_EQ(permissions_of(name), mode) << name;
    std::string temporary;
    auto file = fs_.create_temporary_beside(name, temporary);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(permissions_of(temporary), 0600u) << temporary;
    EXPECT_TRUE(fs_.give_default_settings(*file));
    EXPECT_EQ(permissions_of(temporary), mode) << temporary;
    std::string private_name = name + ".private";
    ASSERT_NE(fs_.create_private(private_name), nullptr);
    EXPECT_EQ(permissions_of(private_name), 0600u) << private_name;
    // A private file is made only under a free name: the second call finds the file from the first
    // and is refused.
    EXPECT_EQ(fs_.create_private(private_name), nullptr);
  }
}

TEST_F(FileSystemTest, CreateNewNeverTouchesAnExistingEntry) {
  ASSERT_TRUE(write_file("listing", "old lines\n"));
  make_link("nowhere", "dangling");
  EXPECT_EQ(fs_.create_new("listing"), nullptr);
  EXPECT_EQ(read_file("listing"), "old lines\n");
  // The link's name is taken even though its target is missing. An open that followed the link
  // would succeed and create "nowhere", so the next line checks that no such file appeared.
  EXPECT_EQ(fs_.create_new("dangling"), nullptr);
  EXPECT_FALSE(file_exists("nowhere"));
  // create_or_replace, by contrast, empties the file.
  auto file = fs_.create_or_replace("listing");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->close());
  EXPECT_EQ(read_file("listing"), "");
}

TEST_F(FileSystemTest, FilesCarryRawBytesAndKnowWhichFileTheyAre) {
  // The length is given because the literal holds a zero byte, where a plain C string would end:
  // four letters, CR, LF and three more bytes make 9. With the added run the file has 100009
  // bytes, so read_all needs many rounds of its 4096-byte buffer.
  std::string bytes("line\r\n\0\x1A\xFF", 9);
  bytes += std::string(100000, 'z');
  auto out = fs_.create_new("data");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->write(bytes.data(), bytes.size()));
  ASSERT_TRUE(out->flush_to_disk());
  FileIdentity written;
  ASSERT_TRUE(out->identity(written));
  ASSERT_TRUE(out->close());
  EXPECT_EQ(read_file("data"), bytes);

  auto in = fs_.open_for_reading("data");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(read_all(*in), bytes);
  ASSERT_TRUE(in->rewind());
  EXPECT_EQ(read_all(*in), bytes);

  FileIdentity opened;
  FileIdentity named;
  ASSERT_TRUE(in->identity(opened));
  ASSERT_TRUE(fs_.identity("data", named));
  // same_file asks whether two identities mean one file, whatever happened to its contents;
  // unchanged is asked of the open file and its name, with no write between the two, to show that
  // nothing moved in the meantime.
  EXPECT_TRUE(opened.same_file(written));
  EXPECT_TRUE(opened.unchanged(named));
  EXPECT_EQ(named.size, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(named.links, 1u);

  // Once another file takes the name, the open file is told apart from it.
  ASSERT_TRUE(write_file("other", "other"));
  // The rename gives the name to another file while the old one stays alive through the open
  // handle. The identity taken from the handle must therefore differ from the one now found under
  // the name.
  ASSERT_TRUE(fs_.rename_replacing("other", "data"));
  ASSERT_TRUE(fs_.identity("data", named));
  EXPECT_FALSE(opened.same_file(named));
  EXPECT_EQ(fs_.open_for_reading("missing"), nullptr);
}

// Copies inside the system: the whole file into an empty one (a clone where
// the file system has them), and stretches of a file appended after bytes
// already written, more than one writeback stretch of them, from offsets
// that meet the target's blocks and from offsets that do not.
TEST_F(FileSystemTest, CopiesRangesOfOneOpenFileOntoAnother) {
  std::string bytes("line\r\n\0\x1A\xFF", 9);
  // Each line carries its own number, so a stretch copied from the wrong offset differs from the
  // expected one. The loop stops at the first line that reaches 9 MiB, which gives 9437191 bytes,
  // 7 past the 9 MiB mark.
  for (int i = 0; bytes.size() < 9 * 1024 * 1024; ++i) {
    bytes += "line " + std::to_string(i) + "\r\n";
  }
  ASSERT_TRUE(write_file("data", bytes));
  auto in = fs_.open_for_reading("data");
  ASSERT_NE(in, nullptr);

  auto whole = fs_.create_new("whole");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(fs_.copy_range(*in, 0, kToTheEnd, *whole), CopyResult::kCopied);
  // The copy has to move the target's write position to the end of the copied bytes; otherwise
  // this write would land on top of them instead of after them.
  ASSERT_TRUE(whole->write("end", 3));
  ASSERT_TRUE(whole->flush_to_disk());
  ASSERT_TRUE(whole->close());
  EXPECT_EQ(read_file("whole"), bytes + "end");

  auto parts = fs_.create_new("parts");
  ASSERT_NE(parts, nullptr);
  ASSERT_TRUE(parts->write("head", 4));
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  // The third argument is a length, not an end: the range starts at byte 3, is size - 10 bytes
  // long and so stops 7 bytes before the end of the source.
  EXPECT_EQ(fs_.copy_range(*in, 3, size - 10, *parts), CopyResult::kCopied);
  ASSERT_TRUE(parts->write("|", 1));
  // An empty range is a success that adds nothing. The file must still go from "|" straight to the
  // last two bytes of the source.
  EXPECT_EQ(fs_.copy_range(*in, 0, 0, *parts), CopyResult::kCopied);
  EXPECT_EQ(fs_.copy_range(*in, size - 2, kToTheEnd, *parts),
            CopyResult::kCopied);
  ASSERT_TRUE(parts->close());
  EXPECT_EQ(read_file("parts"), "head" + bytes.substr(3, bytes.size() - 10) +
                                    "|" + bytes.substr(bytes.size() - 2));

  // Copies go by the system or by read and write in pieces that end on the
  // target's block edges, as the source's offsets meet those edges or not:
  // every way gives the same bytes, wherever it starts and ends.
  constexpr std::int64_t kBlock = 64 * 1024;
  // Offsets meet when the bytes already in the target and the source offset leave the same
  // remainder by kBlock. For 65543 bytes before and offset 7 both remainders are 7, so they meet;
  // for 5 and kBlock + 100 they are 5 and 100, and no later position brings them together.
  struct Case {
    std::size_t written_before;
    std::int64_t offset;
    std::int64_t length;
  } cases[] = {
      {0, 0, 3 * kBlock},               // on the edges throughout
      {3, 3, 5 * kBlock + 11},          // meet, from inside a block
      {kBlock + 7, 7, kToTheEnd},       // meet a block apart
      {1296, 0, kToTheEnd},             // a new header before the lines
      {0, 1, kBlock},                   // never meet
      {kBlock - 1, 2 * kBlock, 2},      // across one edge only
      {5, kBlock + 100, 4 * kBlock},    // long pieces that do not meet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.written_before << " bytes before, "
                                    << c.offset << " + " << c.length);
    std::string before(c.written_before, 'h');
    auto target = fs_.create_new("target");
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->write(before.data(), before.size()));
    EXPECT_EQ(fs_.copy_range(*in, c.offset, c.length, *target),
              CopyResult::kCopied);
    // The mark stands directly behind the copied range, so a copy that ran too long, or left the
    // write position elsewhere, shows up in the comparison.
    ASSERT_TRUE(target->write("|", 1));
    ASSERT_TRUE(target->close());
    std::size_t from = static_cast<std::size_t>(c.offset);
    EXPECT_EQ(read_file("target"),
              before +
                  (c.length == kToTheEnd
                       ? bytes.substr(from)
                       : bytes.substr(from, static_cast<std::size_t>(c.length))) +
                  "|");
    // The next round creates the same name with create_new, which refuses an existing file.
    ASSERT_TRUE(fs_.remove("target"));
  }

  // A file that ends before the range does is a read failure, by either
  // way. Copies leave the read position where it was.
  for (std::int64_t offset : {size - 5, size - size % kBlock}) {
    auto short_copy = fs_.create_new("short");
    ASSERT_NE(short_copy, nullptr);
    EXPECT_EQ(fs_.copy_range(*in, offset, kBlock, *short_copy),
              CopyResult::kReadFailed);
    ASSERT_TRUE(fs_.remove("short"));
  }
  // The handle has been the source of every copy above but was never read, so reading must still
  // begin at byte 0 and give the whole file.
  EXPECT_EQ(read_all(*in), bytes);
}

TEST_F(FileSystemTest, RenameNoReplaceNeverReplaces) {
  ASSERT_TRUE(write_file("listing", "listing"));
  ASSERT_TRUE(write_file("backup", "backup"));
  make_link("nowhere", "dangling");

  EXPECT_FALSE(fs_.rename_no_replace("listing", "backup"));
  EXPECT_EQ(read_file("listing"), "listing");
  EXPECT_EQ(read_file("backup"), "backup");
  // The name counts as taken although nothing is behind the link. A check that followed links
  // would call it free, and the rename would then replace the link.
  EXPECT_FALSE(fs_.rename_no_replace("listing", "dangling"));
  EXPECT_EQ(read_file("listing"), "listing");
  EXPECT_TRUE(fs_.is_symbolic_link("dangling"));
  EXPECT_FALSE(file_exists("nowhere"));

  EXPECT_TRUE(fs_.rename_no_replace("listing", "free"));
  EXPECT_FALSE(file_exists("listing"));
  EXPECT_EQ(read_file("free"), "listing");
  EXPECT_FALSE(fs_.rename_no_replace("listing", "again"));
}

TEST_F(FileSystemTest, HardLinkMakesASecondNameAndNeverReplaces) {
  ASSERT_TRUE(write_file("listing", "listing"));
  ASSERT_TRUE(write_file("taken", "taken"));
  EXPECT_EQ(fs_.hard_link("listing", "backup"), LinkResult::kLinked);
  FileIdentity listing;
  FileIdentity backup;
  ASSERT_TRUE(fs_.identity("listing", listing));
  ASSERT_TRUE(fs_.identity("backup", backup));
  EXPECT_TRUE(listing.same_file(backup));
  EXPECT_EQ(listing.links, 2u);

  // A taken name has a result of its own, apart from other failures such as the missing source
  // below, so a caller can tell the two apart. The file under that name keeps its contents.
  EXPECT_EQ(fs_.hard_link("listing", "taken"), LinkResult::kExists);
  EXPECT_EQ(read_file("taken"), "taken");
  EXPECT_EQ(fs_.hard_link("missing", "other"), LinkResult::kFailed);
}

TEST_F(FileSystemTest, SameFileSystemComparesTheHoldingDirectories) {
  make_directory("area");
  // None of the files named here exist: the comparison goes by the directories that would hold
  // them. "" and "." mean the current directory, and a directory that is missing gives false, as
  // the third check shows.
  EXPECT_TRUE(fs_.same_file_system("qzfiles.bbs", "area/qzfiles.bak"));
  EXPECT_TRUE(fs_.same_file_system(dir_.path() + "/x", "./y"));
  EXPECT_FALSE(fs_.same_file_system("qzfiles.bbs", "missing/qzfiles.bak"));
  FileIdentity here;
  FileIdentity proc;
  // The last check means something only where /proc is mounted as a separate device, so it is
  // skipped elsewhere.
  if (fs_.identity(".", here) && fs_.identity("/proc/", proc) &&
      here.device != proc.device) {
    EXPECT_FALSE(fs_.same_file_system("qzfiles.bbs", "/proc/version"));
  }
}

// The rest of the entry check is in the contract suite, which runs on this
// file system too; an absolute link is this system's own.
TEST_F(FileSystemTest, AnAbsoluteLinkToTheListingIsItsEntry) {
  ASSERT_TRUE(write_file("file", "listing"));
  make_link(dir_.path() + "/file", "absolute_link");
  EXPECT_TRUE(fs_.backup_is_listing_entry("absolute_link", "file"));
}

TEST_F(FileSystemTest, TemporariesAreNamedBesideTheListing) {
  make_directory("area");
  std::string first;
  std::string second;
  // Both handles stay open together, so the two calls for one listing must find different names.
  // The path comes back through the second argument with the listing's directory in front, which
  // puts the temporary in the same directory.
  auto a = fs_.create_temporary_beside("area/qzfiles.bbs", first);
  auto b = fs_.create_temporary_beside("area/qzfiles.bbs", second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    EXPECT_EQ(directory_part(path), "area/");
    EXPECT_TRUE(is_temporary_name_of(file_name_part(path), "qzfiles.bbs"))
        << path;
  }
  ASSERT_TRUE(a->write("new", 3));
  ASSERT_TRUE(a->close());
  EXPECT_EQ(read_file(first), "new");

  std::string here;
  ASSERT_NE(fs_.create_temporary_beside("qzfiles.bbs", here), nullptr);
  EXPECT_TRUE(is_temporary_name_of(here, "qzfiles.bbs")) << here;
}

TEST_F(FileSystemTest, RemovesOnlyTemporariesNoProgramHolds) {
  make_directory("area");
  const std::string stale =
      "area/" + temporary_name_of("qzfiles.bbs", "old123");
  const std::string held =
      "area/" + temporary_name_of("qzfiles.bbs", "held12");
  ASSERT_TRUE(write_file(stale, "stale"));
  ASSERT_TRUE(write_file(held, "held"));
  // An flock lock belongs to the open file description, so one taken through a separate open()
  // conflicts with the cleanup's own attempt even inside one process. It needs no write access,
  // hence O_RDONLY.
  int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  std::string live;
  auto writer = fs_.create_temporary_beside("area/qzfiles.bbs", live);
  ASSERT_NE(writer, nullptr);

  // The first five differ from the temporary form in the dot, the length, a character or the name.
  // The ones ending in dir123 and lnk123 have the right form and must survive because they are a
  // directory and a symbolic link, not plain files.
  std::vector<std::string> lookalikes = {
      "qzfiles.bbs.rewrite-abc123",   ".qzfiles.bbs.rewrite-abc12",
      ".qzfiles.bbs.rewrite-abc1234", ".qzfiles.bbs.rewrite-ab_123",
      ".qzfiles.bak.rewrite-abc123",  ".qzfiles.bbs.rewrite-dir123",
      ".qzfiles.bbs.rewrite-lnk123",  "qzfiles.bbs",
  };
  for (const std::string& name : lookalikes) {
    if (name == ".qzfiles.bbs.rewrite-dir123") {
      make_directory("area/" + name);
    } else if (name == ".qzfiles.bbs.rewrite-lnk123") {
      make_link("qzfiles.bbs", "area/" + name);
    } else {
      ASSERT_TRUE(write_file("area/" + name, name));
    }
  }

  fs_.remove_stale_temporaries("area/qzfiles.bbs");
  // Everything but the stale file is expected to remain: the lookalikes, the one locked by holder
  // and the one writer still has open. The names are sorted because the listing is compared in
  // order.
  std::vector<std::string> expected = lookalikes;
  expected.push_back(file_name_part(held));
  expected.push_back(file_name_part(live));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_directory("area"), expected);
  EXPECT_EQ(read_file("area/qzfiles.bbs"), "qzfiles.bbs");

  // Once their writers let go, they are stale too.
  ::close(holder);
  ASSERT_TRUE(writer->close());
  fs_.remove_stale_temporaries("area/qzfiles.bbs");
  std::sort(lookalikes.begin(), lookalikes.end());
  EXPECT_EQ(list_directory("area"), lookalikes);
}

// The old backup is taken as the new listing's temporary only where its
// file gives no one more than the listing does and nothing else writes it;
// otherwise it is left for the rewrite to remove, or, where a check after
// its rename fails, removed already.
struct ReuseCase {
  const char* name;
  // Changes the prepared files for one case and returns false with errno set when the system
  // refuses. A descriptor that has to stay open during the call under test is handed back in held,
  // and the test closes it.
  bool (*arrange)(int& held);
  bool taken;
  // Whether the backup's name still exists afterwards. It is false both when the file was taken
  // and when it was already renamed before a check failed, so it has to be read together with
  // taken.
  bool backup_left;
  const char* backup = "area/qzfiles.bak";
};

const ReuseCase kReuseCases[] = {
    {"plain old backup", [](int&) { return true; }, true, false},
    {"a second link",
     [](int&) { return ::link("area/qzfiles.bak", "area/other") == 0; }, false,
     true},
    {"other permissions",
     [](int&) { return ::chmod("area/qzfiles.bak", 0600) == 0; }, false, true},
    {"an attribute",
     [](int&) {
       return ::setxattr("area/qzfiles.bak", "user.note", "x", 1, 0) == 0;
     },
     false, true},
    {"an attribute of the listing",
     [](int&) {
       return ::setxattr("area/qzfiles.bbs", "user.note", "x", 1, 0) == 0;
     },
     false, true},
    {"a symbolic link",
     [](int&) {
       return ::rename("area/qzfiles.bak", "area/elsewhere") == 0 &&
              ::symlink("elsewhere", "area/qzfiles.bak") == 0;
     },
     false, true},
    {"open for writing",
     [](int& held) {
       held = ::open("area/qzfiles.bak", O_WRONLY | O_APPEND | O_CLOEXEC);
       return held >= 0;
     },
     false, true},
    {"locked by another run",
     [](int& held) {
       // Opened for reading only, so that the lock is what stands in the way and not a second
       // writer, which the case above covers.
       held = ::open("area/qzfiles.bak", O_RDONLY | O_CLOEXEC);
       return held >= 0 && ::flock(held, LOCK_EX) == 0;
     },
     false, false},
    {"in another directory",
     [](int&) { return ::rename("area/qzfiles.bak", "qzfiles.bak") == 0; },
     false, true, "qzfiles.bak"},
    {"not there", [](int&) { return ::unlink("area/qzfiles.bak") == 0; }, false,
     false},
};

TEST_F(FileSystemTest, TakesTheOldBackupAsTemporaryOnlyWhereItGivesNothingAway) {
  const std::string old_bytes(300, 'o');
  for (const ReuseCase& reuse : kReuseCases) {
    SCOPED_TRACE(reuse.name);
    // A fresh directory for each case, within the fixture's own, so that "area" can be made again
    // and leftovers of one case do not reach the next. It is removed at the end of the round, also
    // after continue.
    TempDir scope;
    make_directory("area");
    ASSERT_TRUE(write_file("area/qzfiles.bbs", "LISTING\r\n"));
    ASSERT_TRUE(write_file("area/qzfiles.bak", old_bytes));
    // Set outright, because the mode write_file leaves depends on the umask. Both files start with
    // equal permissions, so a case fails only for what its arrange changed.
    ASSERT_EQ(::chmod("area/qzfiles.bbs", 0644), 0);
    ASSERT_EQ(::chmod("area/qzfiles.bak", 0644), 0);
    struct stat old;
    ASSERT_EQ(::stat("area/qzfiles.bak", &old), 0);
    int held = -1;
    // ENOTSUP is the one refusal accepted, and the case is then skipped; any other error fails the
    // test. errno has to be read here, before another call can change it.
    if (!reuse.arrange(held)) {
      // tmpfs before 6.6 keeps no user attributes.
      EXPECT_EQ(errno, ENOTSUP) << std::strerror(errno);
      continue;
    }
    auto listing = fs_.open_for_reading("area/qzfiles.bbs");
    ASSERT_NE(listing, nullptr);
    std::string temporary;
    auto file = fs_.reuse_backup_as_temporary(reuse.backup, "area/qzfiles.bbs",
                                              *listing, temporary);
    EXPECT_EQ(file != nullptr, reuse.taken);
    EXPECT_EQ(file_exists(reuse.backup), reuse.backup_left);
    if (reuse.backup_left) {
      EXPECT_EQ(read_file(reuse.backup), old_bytes);
    }
    if (file) {
      EXPECT_EQ(directory_part(temporary), "area/");
      EXPECT_TRUE(is_temporary_name_of(file_name_part(temporary), "qzfiles.bbs"))
          << temporary;
      struct stat taken;
      ASSERT_EQ(::stat(temporary.c_str(), &taken), 0);
      // The same inode shows that the old backup itself was renamed to the temporary name, and not
      // copied into a new file.
      EXPECT_EQ(taken.st_ino, old.st_ino);
      // Held against cleanup as a created temporary is.
      fs_.remove_stale_temporaries("area/qzfiles.bbs");
      EXPECT_TRUE(file_exists(temporary));
      // Written from the start, the header last, over the old bytes; the
      // cut leaves exactly what was written.
      ASSERT_TRUE(file->seek(5));
      ASSERT_TRUE(file->write("lines", 5));
      ASSERT_TRUE(file->seek(0));
      ASSERT_TRUE(file->write("head:", 5));
      ASSERT_TRUE(file->end_after_written());
      ASSERT_TRUE(file->close());
      EXPECT_EQ(read_file(temporary), "head:lines");
      EXPECT_EQ(permissions_of(temporary), 0644u);
    } else {
      std::vector<std::string> names = list_directory("area");
      for (const std::string& name : names) {
        // A backup that was refused must not linger under a temporary name, which matters most for
        // the locked case, where the rename had already happened.
        EXPECT_FALSE(is_temporary_name_of(name, "qzfiles.bbs")) << name;
      }
    }
    if (held >= 0) ::close(held);
  }
}

// A file made fresh is never cut: its end is where its bytes end.
TEST_F(FileSystemTest, AFreshFileIsNotCutWhereItsWritingEnded) {
  std::string temporary;
  auto file = fs_.create_temporary_beside("qzfiles.bbs", temporary);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->write("0123456789", 10));
  // The second write ends at byte 2. Cutting there would leave "ab", but the result keeps all ten
  // bytes with the first two overwritten.
  ASSERT_TRUE(file->seek(0));
  ASSERT_TRUE(file->write("ab", 2));
  ASSERT_TRUE(file->end_after_written());
  ASSERT_TRUE(file->close());
  EXPECT_EQ(read_file(temporary), "ab23456789");
}

class FaultyFileSystemTest : public ::testing::Test {
 protected:
  std::unique_ptr<WritableFile> create(const std::string& path) {
    return fs_.create_new(path);
  }

  TempDir dir_;
  FaultyFileSystem fs_;
};

TEST_F(FaultyFileSystemTest, FailsTheNthWriteAlone) {
  auto file = create("listing");
  ASSERT_NE(file, nullptr);
  // The count starts when the failure is armed and covers this kind of operation alone. The first
  // write passes, the second fails without storing its byte, and the third works again, which
  // leaves "ac".
  fs_.fail(FsOp::kWrite, 2);
  EXPECT_TRUE(file->write("a", 1));
  EXPECT_FALSE(fs_.failure_struck());
  EXPECT_FALSE(file->write("b", 1));
  EXPECT_TRUE(fs_.failure_struck());
  EXPECT_TRUE(file->write("c", 1));
  EXPECT_TRUE(file->close());
  EXPECT_EQ(read_file("listing"), "ac");
}

TEST_F(FaultyFileSystemTest, FailsAnOpenAndARead) {
  ASSERT_TRUE(write_file("listing", "abc"));
  fs_.fail(FsOp::kOpenForReading);
  EXPECT_EQ(fs_.open_for_reading("listing"), nullptr);
  auto file = fs_.open_for_reading("listing");
  ASSERT_NE(file, nullptr);
  // Without a number the next operation of that kind fails, once. The failed read gives -1 and
  // does not move the position, so the read after it still returns the three bytes from the start.
  fs_.fail(FsOp::kRead);
  char buffer[8];
  EXPECT_EQ(file->read(buffer, sizeof buffer), -1);
  EXPECT_EQ(file->read(buffer, sizeof buffer), 3);
  // A failed create leaves the disk alone.
  fs_.fail(FsOp::kCreateNew);
  EXPECT_EQ(create("new"), nullptr);
  EXPECT_FALSE(file_exists("new"));
}

TEST_F(FaultyFileSystemTest, FailsTheNthOperationOfAnyKind) {
  ASSERT_TRUE(write_file("backup", "backup"));
  // Counts operations of mixed kinds: the existence check is 1, the link check 2 and the remove 3,
  // which fails and leaves the file. The helpers write_file and file_exists do not go through fs_
  // and so do not count.
  fs_.fail_operation_number(3);
  EXPECT_TRUE(fs_.plain_file_exists("backup"));
  EXPECT_FALSE(fs_.is_symbolic_link("backup"));
  EXPECT_FALSE(fs_.remove("backup"));
  EXPECT_TRUE(file_exists("backup"));
  EXPECT_TRUE(fs_.remove("backup"));
  EXPECT_FALSE(file_exists("backup"));
}

// The out-of-memory and append sweeps throw from hooks: the double must
// go on hooking, counting and failing after one did.
TEST_F(FaultyFileSystemTest, AHookThatThrowsLeavesTheDoubleWorking) {
  ASSERT_TRUE(write_file("listing", "abc"));
  int hooked = 0;
  // Throws on its first run only. The counter goes up before the throw, so it reaches 2 with the
  // second check, and 3 with the remove, as the hook runs even before an operation that is set to
  // fail.
  fs_.before_operation = [&](FsOp, const std::string&) {
    if (++hooked == 1) throw std::bad_alloc();
  };
  EXPECT_THROW(fs_.plain_file_exists("listing"), std::bad_alloc);
  EXPECT_TRUE(fs_.plain_file_exists("listing"));
  EXPECT_EQ(hooked, 2);
  fs_.fail(FsOp::kRemove);
  EXPECT_FALSE(fs_.remove("listing"));
  EXPECT_TRUE(fs_.failure_struck());
  EXPECT_EQ(hooked, 3);
}

TEST_F(FaultyFileSystemTest, CountsAndLogsEveryOperation) {
  ASSERT_TRUE(write_file("listing", "abc"));
  EXPECT_TRUE(fs_.plain_file_exists("listing"));
  std::string temporary;
  auto out = fs_.create_temporary_beside("listing", temporary);
  ASSERT_NE(out, nullptr);
  auto in = fs_.open_for_reading("listing");
  ASSERT_NE(in, nullptr);
  char buffer[8];
  EXPECT_EQ(in->read(buffer, sizeof buffer), 3);
  EXPECT_EQ(in->read(buffer, sizeof buffer), 0);
  EXPECT_TRUE(out->write(buffer, 3));
  EXPECT_TRUE(out->close());
  EXPECT_TRUE(fs_.rename_replacing(temporary, "listing"));

  EXPECT_EQ(fs_.count(FsOp::kRead), 2);
  EXPECT_EQ(fs_.count(FsOp::kWrite), 1);
  EXPECT_EQ(fs_.count(FsOp::kRemove), 0);
  // One existence check, one temporary, one open, two reads, one write, one close and one rename
  // make 8. The read that returned 0 at the end of the file counts like any other, and the reader
  // is still open, so it adds no close.
  EXPECT_EQ(fs_.operation_count(), 8);
  EXPECT_EQ(fs_.log_text(),
            "exists listing\n"
            "create_temporary listing\n"
            "open_for_reading listing\n"
            "read listing\n"
            "read listing\n"
            "write " + temporary + "\n"
            "close " + temporary + "\n"
            "rename_replacing " + temporary + " listing\n");
}

TEST_F(FaultyFileSystemTest, RefusesHardLinksAsFatDoes) {
  ASSERT_TRUE(write_file("listing", "abc"));
  fs_.refuse_hard_links(true);
  EXPECT_EQ(fs_.hard_link("listing", "backup"), LinkResult::kNotSupported);
  EXPECT_FALSE(file_exists("backup"));
  fs_.refuse_hard_links(false);
  EXPECT_EQ(fs_.hard_link("listing", "backup"), LinkResult::kLinked);
}

TEST_F(FaultyFileSystemTest, AFailedEntryCheckKeepsTheBackup) {
  ASSERT_TRUE(write_file("listing", "abc"));
  ASSERT_TRUE(write_file("backup", "old"));
  fs_.fail(FsOp::kSameEntry);
  // A check that fails answers true, as if the backup were the listing itself, so a caller that
  // spares such a backup does not remove a file it knows nothing about. The failure strikes once,
  // and the second call gives the real answer for two separate files.
  EXPECT_TRUE(fs_.backup_is_listing_entry("listing", "backup"));
  EXPECT_FALSE(fs_.backup_is_listing_entry("listing", "backup"));
}

TEST_F(FaultyFileSystemTest, RunsTheHookBeforeEachOperation) {
  ASSERT_TRUE(write_file("listing", "first\n"));
  std::vector<std::string> seen;
  fs_.before_operation = [&](FsOp op, const std::string& path) {
    seen.push_back(std::string(fs_op_name(op)) + " " + path);
    // The board adds a line just before the listing is read; what the hook
    // does through the file system itself goes uncounted.
    if (op == FsOp::kRead) {
      // A failed assertion leaves only the hook, which has to return void for ASSERT to compile;
      // the test goes on after it.
      ASSERT_TRUE(append_file("listing", "added\n"));
      EXPECT_TRUE(fs_.plain_file_exists("listing"));
    }
  };
  auto in = fs_.open_for_reading("listing");
  ASSERT_NE(in, nullptr);
  char buffer[64];
  long got = in->read(buffer, sizeof buffer);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)),
            "first\nadded\n");
  // The existence check made inside the hook appears neither here nor in the count below, so the
  // hook is not entered again by its own calls and cannot recurse.
  EXPECT_EQ(seen, (std::vector<std::string>{"open_for_reading listing",
                                            "read listing"}));
  EXPECT_EQ(fs_.count(FsOp::kExists), 0);
}

}  // namespace
}  // namespace caps

#endif  // _WIN32
