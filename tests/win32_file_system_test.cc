// The Windows file system; tests/file_system_test.cc has the POSIX one.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/header_fields.h"
#include "core/listing_rewrite.h"
#include "platform/file_system.h"
#include "platform/file_system_win32.h"
#include "platform/screen_buffer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win32_drive.h"

namespace caps {
namespace {

// Tests the Windows file system class on real files in a temporary directory that is also the
// current directory, so names without a path land there. Tests make their entries with the
// helpers, call methods of fs_ and then look at the disk by other means, such as read_file or
// GetFileAttributesA, rather than trust the returned value alone. HeldFile plays the part of a
// second program, and the access-list helpers compare lists in their text form. The last test runs
// rewrite_listing on the same class, where the single operations have to work together.
void make_directory(const std::string& path) {
  ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
}

// Replaces the file's whole attribute set rather than adding to it. A file must be written before
// it is made read-only here, as it could not be opened for writing afterwards.
void set_attributes(const std::string& path, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path;
}

std::string read_all(ReadableFile& file) {
  std::string bytes;
  char buffer[4096];
  long got;
  // Zero or a negative value stops the loop, so a read that fails shows as missing bytes in the
  // caller's comparison. Reading starts at the file's current position.
  while ((got = file.read(buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Holds a file open as a running writer holds its temporary: without
// letting anyone delete it.
class HeldFile {
 public:
  // Sharing for reading but not for deletion is what makes another's delete fail. The constructor
  // does not report a failed open, of a missing file for example; the caller has to ask held().
  explicit HeldFile(const std::string& path)
      : handle_(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  ~HeldFile() { release(); }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  // May be called more than once: the handle is marked invalid after closing, so the destructor
  // does not close it again.
  void release() {
    if (held()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

class Win32FileSystemTest : public ::testing::Test {
 protected:
  // The temporary directory's drive, "C:" say.
  std::string drive() const { return dir_.path().substr(0, 2); }

  TempDir dir_;
  Win32FileSystem fs_;
};

TEST(Win32PathPartsTest, SplitsAtEitherSeparatorAndAfterADrive) {
  struct Case {
    const char* path;
    const char* directory;
    const char* file_name;
  };
  // The split falls after the last separator of either kind, or after a drive's colon if there is
  // none. "C:" stays without a backslash, for C:QZFILES.BBS is relative to the drive's current
  // directory, while C:\QZFILES.BBS lies in its root. The two parts joined give the path back.
  const Case cases[] = {
      {"C:\\BOARD\\FILES\\QZFILES.BBS", "C:\\BOARD\\FILES\\", "QZFILES.BBS"},
      {"area\\qzfiles.bbs", "area\\", "qzfiles.bbs"},
      {"area/qzfiles.bbs", "area/", "qzfiles.bbs"},
      {"C:\\BOARD/files\\qzfiles.bbs", "C:\\BOARD/files\\", "qzfiles.bbs"},
      {"C:QZFILES.BBS", "C:", "QZFILES.BBS"},
      {"C:\\", "C:\\", ""},
      {"\\\\SERVER\\SHARE\\QZFILES.BBS", "\\\\SERVER\\SHARE\\", "QZFILES.BBS"},
      {"qzfiles.bbs", "", "qzfiles.bbs"},
      // A colon past the drive names a stream, not a directory.
      {"qzfiles.bbs:stream", "", "qzfiles.bbs:stream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directory_part(c.path), c.directory) << c.path;
    EXPECT_EQ(file_name_part(c.path), c.file_name) << c.path;
  }
}

TEST_F(Win32FileSystemTest, HiddenSystemAndNonFilesCountAsMissing) {
  const std::pair<const char*, DWORD> files[] = {
      {"plain", FILE_ATTRIBUTE_NORMAL},
      {"archive", FILE_ATTRIBUTE_ARCHIVE},
      {"read_only", FILE_ATTRIBUTE_READONLY},
      {"hidden", FILE_ATTRIBUTE_HIDDEN},
      {"system", FILE_ATTRIBUTE_SYSTEM},
      {"hidden_read_only", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY},
  };
  for (const auto& [name, attributes] : files) {
    ASSERT_TRUE(write_file(name, name));
    set_attributes(name, attributes);
  }
  make_directory("directory");
  const std::string absolute = dir_.path() + "\\";
  // "C:plain" leads to the drive's current directory and so to the same file. "plain\" asks for a
  // directory, and NUL and CON are devices, so none of these is a plain file.
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},
      {"PLAIN", true},
      {".\\plain", true},
      {absolute + "plain", true},
      {drive() + "plain", true},
      {"archive", true},
      {"read_only", true},
      {"hidden", false},
      {absolute + "HIDDEN", false},
      {"system", false},
      {"hidden_read_only", false},
      {"directory", false},
      {"missing", false},
      {"plain\\", false},
      {"NUL", false},
      {"CON", false},
  };
  for (const auto& [path, exists] : cases) {
    EXPECT_EQ(fs_.plain_file_exists(path), exists) << path;
  }
  EXPECT_FALSE(fs_.is_symbolic_link("plain"));
  EXPECT_FALSE(fs_.is_symbolic_link("missing"));
}

// The open of a file to rewrite judges the handle: a directory is no file
// to read.
TEST_F(Win32FileSystemTest, OpenRegularGivesDiskFilesOnly) {
  ASSERT_TRUE(write_file("plain", "GAME.ZIP\r\n"));
  make_directory("directory");
  struct Case {
    const char* path;
    OpenResult result;
  };
  for (const Case& c : {Case{"plain", OpenResult::kOpened},
                        Case{"directory", OpenResult::kNotRegular},
                        Case{"missing", OpenResult::kFailed}}) {
    long wait_left = 0;
    std::unique_ptr<ReadableFile> file;
    EXPECT_EQ(fs_.open_regular(c.path, wait_left, file), c.result) << c.path;
    // The pointer must be set exactly when the result is kOpened, so that a caller may judge by
    // either.
    EXPECT_EQ(file != nullptr, c.result == OpenResult::kOpened) << c.path;
    if (file) {
      EXPECT_EQ(read_all(*file), "GAME.ZIP\r\n");
    }
  }
  std::vector<DirectoryLink> links;
  EXPECT_TRUE(fs_.directory_links("directory\\plain", links));
  EXPECT_TRUE(links.empty());
}

// The backup's link is made from the open file's own path, as its handle
// gives it.
TEST_F(Win32FileSystemTest, LinkOpenFileLinksTheFileItsHandleHolds) {
  ASSERT_TRUE(write_file("qzfiles.bbs", "former"));
  ASSERT_TRUE(write_file("taken", "x"));
  long wait_left = 0;
  std::unique_ptr<ReadableFile> file;
  ASSERT_EQ(fs_.open_regular("qzfiles.bbs", wait_left, file),
            OpenResult::kOpened);
  EXPECT_EQ(fs_.link_open_file(*file, "qzfiles.bak"), LinkResult::kLinked)
      << fs_.last_error();
  EXPECT_EQ(read_file("qzfiles.bak"), "former");
  // A taken name is reported as kExists, apart from other failures, and the file there keeps its
  // bytes.
  EXPECT_EQ(fs_.link_open_file(*file, "taken"), LinkResult::kExists);
  EXPECT_EQ(read_file("taken"), "x");
}

TEST_F(Win32FileSystemTest, ListsEveryEntryOfADirectory) {
  make_directory("area");
  make_directory("area\\SUB");
  ASSERT_TRUE(write_file("area\\QZFILES.BBS", "x"));
  ASSERT_TRUE(write_file("area\\hidden", "x"));
  set_attributes("area\\hidden", FILE_ATTRIBUTE_HIDDEN);
  // In the order std::sort gives, by byte value with capitals before small letters. The hidden
  // file is among the names; "." and ".." are not.
  const std::vector<std::string> expected = {"QZFILES.BBS", "SUB", "hidden"};
  // The stale entry must go: the call replaces the vector's contents instead of appending to them,
  // and further down it must empty the vector for a missing directory too.
  std::vector<std::string> names = {"left over"};
  for (const char* directory : {"area", "area\\", "area/", ".\\area"}) {
    ASSERT_EQ(fs_.list_directory(directory, names), DirectoryListing::kListed)
        << directory;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected) << directory;
  }
  ASSERT_EQ(fs_.list_directory("", names), DirectoryListing::kListed);
  EXPECT_EQ(names, std::vector<std::string>{"area"});
  // A name that is not there, a file in a directory's place and a path through a missing directory
  // get the same answer.
  for (const char* missing : {"missing", "area\\QZFILES.BBS", "missing\\x"}) {
    names = {"left over"};
    EXPECT_EQ(fs_.list_directory(missing, names), DirectoryListing::kMissing)
        << missing;
    EXPECT_TRUE(names.empty()) << missing;
  }
}

// The current directory with its drive, as relative paths are taken from
// it; a file needs no bit to be run.
TEST_F(Win32FileSystemTest, TellsTheCurrentDirectoryAndNeedsNoExecuteBit) {
  std::string here;
  ASSERT_TRUE(fs_.current_directory(here));
  EXPECT_EQ(here, dir_.path());
  ASSERT_TRUE(write_file("marker", "here"));
  EXPECT_EQ(read_file(here + "\\marker"), "here");
  std::unique_ptr<WritableFile> fresh = fs_.create_new("script");
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fs_.give_owner_execute(*fresh));
  EXPECT_TRUE(fresh->close());
}

TEST_F(Win32FileSystemTest, CreateNewNeverTouchesAnExistingEntry) {
  ASSERT_TRUE(write_file("listing", "old lines\r\n"));
  ASSERT_TRUE(write_file("hidden", "hidden lines\r\n"));
  set_attributes("hidden", FILE_ATTRIBUTE_HIDDEN);
  make_directory("directory");
  for (const char* path : {"listing", "LISTING", "hidden", "directory"}) {
    EXPECT_EQ(fs_.create_new(path), nullptr) << path;
  }
  EXPECT_EQ(read_file("listing"), "old lines\r\n");
  EXPECT_EQ(read_file("hidden"), "hidden lines\r\n");

  // create_or_replace, by contrast, empties the file, a hidden one too,
  // and leaves its attributes.
  for (const char* path : {"listing", "hidden"}) {
    auto file = fs_.create_or_replace(path);
    ASSERT_NE(file, nullptr) << path;
    EXPECT_TRUE(file->close());
    EXPECT_EQ(read_file(path), "") << path;
  }
  // Opening with CREATE_ALWAYS is refused for a hidden file unless the hidden attribute is passed
  // again, so a plain open of that kind would not get this far.
  EXPECT_TRUE(GetFileAttributesA("hidden") & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(Win32FileSystemTest, FilesCarryRawBytesAndKnowWhichFileTheyAre) {
  // The length is given because the text holds a null, at which a C string would end: 4 + 2 + 7 +
  // 1 characters and three single bytes make 17. CR LF, a lone LF and 0x1A are bytes that a text
  // mode would change or stop at.
  std::string bytes("line\r\nlone LF\n\0\x1A\xFF", 17);
  // Makes 100,017 bytes in total, so read_all with its buffer of 4,096 needs at least 25 reads.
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
  ASSERT_TRUE(fs_.identity("DATA", named));
  EXPECT_TRUE(opened.same_file(written));
  EXPECT_TRUE(opened.unchanged(named));
  EXPECT_EQ(named.size, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(named.links, 1u);
  // Closes the reader first, so that the replacement below does not depend on what sharing its
  // handle allows.
  in.reset();

  ASSERT_TRUE(write_file("other", "other"));
  ASSERT_TRUE(fs_.rename_replacing("other", "data"));
  ASSERT_TRUE(fs_.identity("data", named));
  // The name now leads to another file, and the identity kept from before tells the two apart
  // although the name is the same.
  EXPECT_FALSE(opened.same_file(named));
  EXPECT_EQ(read_file("data"), "other");
  EXPECT_EQ(fs_.open_for_reading("missing"), nullptr);

  EXPECT_NE(fs_.last_error(), "");

  // A directory is no file to read, as on DOS and on POSIX.
  make_directory("directory");
  EXPECT_EQ(fs_.open_for_reading("directory"), nullptr);
  // Windows itself answers with an access error when a directory is opened as a file, so this
  // clearer text has to come from the file system class.
  EXPECT_EQ(fs_.last_error(), "Is a directory");
  EXPECT_TRUE(fs_.remove("data"));
  // A call that succeeds clears the message of the earlier failure.
  EXPECT_EQ(fs_.last_error(), "");
}

TEST_F(Win32FileSystemTest, RenameNoReplaceNeverReplaces) {
  ASSERT_TRUE(write_file("listing", "listing"));
  ASSERT_TRUE(write_file("backup", "backup"));
  ASSERT_TRUE(write_file("hidden", "hidden"));
  set_attributes("hidden", FILE_ATTRIBUTE_HIDDEN);
  for (const char* taken : {"backup", "BACKUP", "hidden"}) {
    // The hidden file has to block the name too, although plain_file_exists calls it missing; a
    // caller that relied on that answer would otherwise overwrite it.
    EXPECT_FALSE(fs_.rename_no_replace("listing", taken)) << taken;
  }
  EXPECT_EQ(read_file("listing"), "listing");
  EXPECT_EQ(read_file("backup"), "backup");
  EXPECT_EQ(read_file("hidden"), "hidden");

  EXPECT_TRUE(fs_.rename_no_replace("listing", "free"));
  EXPECT_FALSE(file_exists("listing"));
  EXPECT_EQ(read_file("free"), "listing");
  EXPECT_FALSE(fs_.rename_no_replace("listing", "again"));
}

TEST_F(Win32FileSystemTest, HardLinkMakesASecondNameAndNeverReplaces) {
  ASSERT_TRUE(write_file("listing", "listing"));
  ASSERT_TRUE(write_file("taken", "taken"));
  EXPECT_EQ(fs_.hard_link("listing", "backup"), LinkResult::kLinked);
  FileIdentity listing;
  FileIdentity backup;
  ASSERT_TRUE(fs_.identity("listing", listing));
  ASSERT_TRUE(fs_.identity("backup", backup));
  EXPECT_TRUE(listing.same_file(backup));
  EXPECT_EQ(listing.links, 2u);

  EXPECT_EQ(fs_.hard_link("listing", "taken"), LinkResult::kExists);
  EXPECT_EQ(read_file("taken"), "taken");
  EXPECT_EQ(fs_.hard_link("missing", "other"), LinkResult::kFailed);
}

TEST_F(Win32FileSystemTest, SameFileSystemComparesTheHoldingDirectories) {
  make_directory("area");
  // Neither file exists: the directories that would hold them are compared, so the question can be
  // asked before a backup is made.
  EXPECT_TRUE(fs_.same_file_system("qzfiles.bbs", "area\\qzfiles.bak"));
  EXPECT_TRUE(fs_.same_file_system(dir_.path() + "\\x", "./y"));
  EXPECT_TRUE(fs_.same_file_system(drive() + "x", "AREA/y"));
  // Without a holding directory there is nothing to compare, and the answer is false.
  EXPECT_FALSE(fs_.same_file_system("qzfiles.bbs", "missing\\qzfiles.bak"));
}

TEST_F(Win32FileSystemTest, AnotherDriveIsAnotherFileSystem) {
  OtherDrive other;
  if (!other.ok()) GTEST_SKIP() << other.why_not();
  const std::string there = other.path() + "listing";
  ASSERT_TRUE(write_file(there, "there"));
  ASSERT_TRUE(write_file("here", "here"));
  EXPECT_TRUE(fs_.same_file_system(there, other.path() + "backup"));
  EXPECT_FALSE(fs_.same_file_system(there, "backup"));
  // Both directions must fail and leave the source in place; a move between drives would take a
  // copy and a delete, which can stop halfway.
  EXPECT_FALSE(fs_.rename_no_replace(there, "moved"));
  EXPECT_FALSE(fs_.rename_no_replace("here", other.path() + "moved"));
  EXPECT_EQ(read_file(there), "there");
  EXPECT_EQ(read_file("here"), "here");
  EXPECT_FALSE(file_exists("moved"));
  EXPECT_FALSE(file_exists(other.path() + "moved"));
}

TEST_F(Win32FileSystemTest, TellsWhenRemovingTheBackupTakesTheListingAway) {
  make_directory("area");
  ASSERT_TRUE(write_file("file", "listing"));
  ASSERT_TRUE(write_file("other", "other"));
  ASSERT_TRUE(write_file("area\\file", "area listing"));
  ASSERT_TRUE(write_file("a long listing name.bbs", "long"));
  // "second" has the same file identity as "file" but is another directory entry, so a comparison
  // of identities alone would give the wrong answer for that pair.
  ASSERT_EQ(fs_.hard_link("file", "second"), LinkResult::kLinked);
  const std::string absolute = dir_.path() + "\\";
  std::string forward = absolute;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  struct Case {
    std::string listing;
    std::string backup;
    bool is_entry;
  };
  std::vector<Case> cases = {
      {"file", "file", true},
      {"file", "FILE", true},
      {".\\file", "file", true},
      {"file", "./file", true},
      {"area\\..\\file", "file", true},
      {"file", absolute + "file", true},
      {forward + "FILE", "file", true},
      {drive() + "file", "file", true},
      {"area/file", "AREA\\File", true},
      // Removing a second hard link or another file leaves the listing.
      {"file", "second", false},
      {"file", "other", false},
      {"file", "missing", false},
      {"area\\file", "file", false},
  };
  char short_name[MAX_PATH];
  DWORD length = GetShortPathNameA("a long listing name.bbs", short_name,
                                   sizeof short_name);
  // A volume may keep no short names; the call then gives the long name back and the case is left
  // out. Otherwise a short form such as ALONGL~1.BBS must be seen as the same entry.
  if (length > 0 && std::string(short_name) != "a long listing name.bbs") {
    cases.push_back({"a long listing name.bbs", short_name, true});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(fs_.backup_is_listing_entry(c.listing, c.backup), c.is_entry)
        << c.listing << " / " << c.backup;
  }
}

TEST_F(Win32FileSystemTest, TemporariesAreNamedBesideTheListing) {
  make_directory("area");
  const std::pair<std::string, std::string> listings[] = {
      {"area\\qzfiles.bbs", "area\\"},
      {"area/qzfiles.bbs", "area/"},
      {dir_.path() + "\\area\\qzfiles.bbs", dir_.path() + "\\area\\"},
      {drive() + "qzfiles.bbs", drive()},
      {"qzfiles.bbs", ""},
  };
  std::vector<std::string> made;
  std::vector<std::unique_ptr<WritableFile>> open;
  for (const auto& [listing, directory] : listings) {
    std::string temporary;
    auto file = fs_.create_temporary_beside(listing, temporary);
    ASSERT_NE(file, nullptr) << listing;
    // The directory is kept as the listing spells it, down to its separator: for
    // "area/qzfiles.bbs" the temporary begins with "area/", and for a drive-relative listing with
    // the bare drive, "C:" say.
    EXPECT_EQ(directory_part(temporary), directory) << temporary;
    EXPECT_TRUE(is_temporary_name_of(file_name_part(temporary), "qzfiles.bbs"))
        << temporary;
    EXPECT_TRUE(file_exists(temporary)) << temporary;
    EXPECT_EQ(std::count(made.begin(), made.end(), temporary), 0) << temporary;
    made.push_back(temporary);
    open.push_back(std::move(file));
  }
  // Ties the handle to the name: bytes written through the first file are read back under the
  // first name returned.
  ASSERT_TRUE(open[0]->write("new", 3));
  ASSERT_TRUE(open[0]->close());
  EXPECT_EQ(read_file(made[0]), "new");
}

TEST_F(Win32FileSystemTest, RemovesOnlyTemporariesNoProgramHolds) {
  make_directory("area");
  const std::string stale =
      "area\\" + temporary_name_of("qzfiles.bbs", "old123");
  const std::string held =
      "area\\" + temporary_name_of("qzfiles.bbs", "held12");
  ASSERT_TRUE(write_file(stale, "stale"));
  ASSERT_TRUE(write_file(held, "held"));
  HeldFile holder(held);
  ASSERT_TRUE(holder.held());
  std::string live;
  // This temporary stays open in `writer`, so it stands for the file of a program still at work;
  // the class has to open it in a way that keeps a sweep from deleting it.
  auto writer = fs_.create_temporary_beside("area\\qzfiles.bbs", live);
  ASSERT_NE(writer, nullptr);

  // Near misses of a dot, the listing's name, ".rewrite-" and six letters or digits. In turn: no
  // leading dot, five characters, seven, an underscore, another file's name, a directory whose
  // name does fit, and the listing itself.
  std::vector<std::string> lookalikes = {
      "qzfiles.bbs.rewrite-abc123",
      ".qzfiles.bbs.rewrite-abc12",
      ".qzfiles.bbs.rewrite-abc1234",
      ".qzfiles.bbs.rewrite-ab_123",
      ".qzfiles.bak.rewrite-abc123",
      ".qzfiles.bbs.rewrite-dir123",
      "qzfiles.bbs",
  };
  for (const std::string& name : lookalikes) {
    if (name == ".qzfiles.bbs.rewrite-dir123") {
      make_directory("area\\" + name);
    } else {
      ASSERT_TRUE(write_file("area\\" + name, name));
    }
  }

  // Three files have fitting names, but two of them are open, so just the stale one goes: the
  // seven lookalikes and two temporaries remain.
  fs_.remove_stale_temporaries("area\\qzfiles.bbs");
  std::vector<std::string> expected = lookalikes;
  expected.push_back(file_name_part(held));
  expected.push_back(file_name_part(live));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_directory("area"), expected);

  // Once their writers let go, they are stale too.
  holder.release();
  // Closing leaves the temporary on the disk, so it takes the next sweep to remove it, this time
  // with '/' in the listing's path.
  ASSERT_TRUE(writer->close());
  fs_.remove_stale_temporaries("area/qzfiles.bbs");
  std::sort(lookalikes.begin(), lookalikes.end());
  EXPECT_EQ(list_directory("area"), lookalikes);
}

// The access list of a file, as the system gives it back, in its text
// form; empty where it cannot be read.
std::string access_list_of(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "";
  }
  LPSTR text = nullptr;
  std::string out;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorA(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
          nullptr)) {
    out = text;
    LocalFree(text);
  }
  // The system allocated the descriptor, so it is released here whether or not the conversion to
  // text succeeded.
  LocalFree(descriptor);
  return out;
}

// A protected access list that lets everyone read and nothing more.
bool set_read_only_access_list(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // "D:P" begins a protected list, one that takes no entries from the directory above. FR for WD
  // gives everyone read access; FA for SY gives the local system full access.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(
          "D:P(A;;FR;;;WD)(A;;FA;;;SY)", SDDL_REVISION_1, &descriptor,
          nullptr)) {
    return false;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL access = nullptr;
  // `access` points into the descriptor, so the descriptor must not be freed before the second
  // call is done. The protected flag goes with the list; without it, entries inherited from the
  // directory could be added.
  bool set =
      GetSecurityDescriptorDacl(descriptor, &present, &access, &defaulted) &&
      SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION |
                                PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, access, nullptr) == ERROR_SUCCESS;
  LocalFree(descriptor);
  return set;
}

// The attributes that make a file count as missing stay behind, and so does
// read-only; the others and the access list go with the settings.
TEST_F(Win32FileSystemTest, CarriesAttributesAndTheAccessList) {
  ASSERT_TRUE(write_file("former", "old"));
  set_attributes("former", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
  std::unique_ptr<WritableFile> fresh = fs_.create_private("fresh");
  ASSERT_NE(fresh, nullptr);
  // The former file is hidden, system and read-only, yet has to open: unlike plain_file_exists,
  // opening for reading does not turn such files away.
  std::unique_ptr<ReadableFile> former = fs_.open_for_reading("former");
  ASSERT_NE(former, nullptr);
  SettingsCarried carried;
  // Works on the two open files while the new one is still empty, so its settings are in place
  // before the first byte of content.
  ASSERT_TRUE(fs_.carry_settings(*former, *fresh, carried));
  EXPECT_FALSE(carried.more_readable);
  ASSERT_TRUE(fresh->write("new", 3));
  ASSERT_TRUE(fresh->close());
  DWORD attributes = GetFileAttributesA("fresh");
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_READONLY),
            0u);
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_ARCHIVE,
            static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  // Windows refuses to delete a read-only file, which would be in the way of clearing the
  // temporary directory.
  set_attributes("former", FILE_ATTRIBUTE_NORMAL);

  ASSERT_TRUE(write_file("guarded", "old"));
  // A FAT volume, for example, keeps no access lists. The attribute checks above have been made by
  // then, so the skip leaves out just the rest.
  if (!set_read_only_access_list("guarded") ||
      access_list_of("guarded").empty()) {
    GTEST_SKIP() << "this system keeps no access list of its own on files";
  }
  std::unique_ptr<WritableFile> copy = fs_.create_private("copy");
  ASSERT_NE(copy, nullptr);
  std::unique_ptr<ReadableFile> guarded = fs_.open_for_reading("guarded");
  ASSERT_NE(guarded, nullptr);
  ASSERT_TRUE(fs_.carry_settings(*guarded, *copy, carried));
  EXPECT_TRUE(carried.attributes_not_copied.empty());
  ASSERT_TRUE(copy->close());
  EXPECT_EQ(access_list_of("copy"), access_list_of("guarded"));
}

// A read-only listing is rewritten; neither it nor its backup stays
// read-only, so the next run deletes the backup and rewrites it again.
TEST_F(Win32FileSystemTest, AReadOnlyListingIsRewrittenRunAfterRun) {
  ASSERT_TRUE(write_file("qzfiles.bbs", "GAME.ZIP  1,000 01-01-96 A game\r\n"));
  set_attributes("qzfiles.bbs", FILE_ATTRIBUTE_READONLY);
  ScreenBuffer screen;
  FixedClock clock(Date{2026, 3, 7}, TimeOfDay{21, 5, 0});
  HeaderFields fields;
  RewriteRequest request;
  request.listing_path = "qzfiles.bbs";
  request.backup_path = "qzfiles.bak";
  request.area_title = area_title(3, "Utilities");
  // Run 1 meets a read-only listing and turns it into the backup; run 2 finds that backup in its
  // way and has to delete it. A read-only attribute left on either file would show in the checks
  // below.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(rewrite_listing(RewriteServices{screen, fs_, clock}, request,
                              fields),
              RewriteResult::kRewritten)
        << screen.text_at(1, 15, 80);
    EXPECT_EQ(GetFileAttributesA("qzfiles.bbs") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(GetFileAttributesA("qzfiles.bak") & FILE_ATTRIBUTE_READONLY, 0u);
  }
  // A backup left read-only by an older run is deleted all the same.
  set_attributes("qzfiles.bak", FILE_ATTRIBUTE_READONLY);
  // DeleteFileA refuses a read-only file, so remove has to deal with the attribute itself.
  EXPECT_TRUE(fs_.remove("qzfiles.bak"));
  EXPECT_FALSE(file_exists("qzfiles.bak"));
}

}  // namespace
}  // namespace caps
