// One contract, two file systems: every case runs on the POSIX file system
// in a temporary directory and on the in-memory one that the fuzz targets
// use, so that what a fuzz target finds in memory holds on disk.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "platform/file_system_posix.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

// A board directory on the real file system: built and inspected with the
// system's own calls, never through the file system under test.
class PosixBoard {
 public:
  // New files get 0666 less this umask, as in memory.
  PosixBoard() : umask_(::umask(022)) {}
  ~PosixBoard();
  FileSystem& fs() { return fs_; }
  // Follows links and drops the file type. A path that cannot be examined gives 0, the value the
  // memory board starts from as well.
  unsigned mode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  bool set_mode(const std::string& path, unsigned mode) {
    return ::chmod(path.c_str(), mode) == 0;
  }
  // Under the constructor's umask the directory gets 0755.
  bool make_directory(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
  }
  // The target is stored as written. A relative one is later taken from the link's own directory,
  // not from the current one.
  bool make_link(const std::string& target, const std::string& name) {
    return ::symlink(target.c_str(), name.c_str()) == 0;
  }
  bool write(const std::string& path, const std::string& bytes) {
    return write_file(path, bytes);
  }
  bool append(const std::string& path, const std::string& bytes) {
    return append_file(path, bytes);
  }
  std::string read(const std::string& path) { return read_file(path); }
  std::vector<std::string> names_in(const std::string& directory) {
    return list_directory(directory);
  }
  // A writer of the board that opens the file for appending now, on a
  // thread of its own, where a lease may hold its open back.
  void begin_append(const std::string& path, const std::string& bytes) {
    // The strings are captured by value, since the caller's may be gone before the thread uses
    // them. One append can be pending at a time: assigning to a thread that is still joinable ends
    // the program.
    writer_ = std::thread([path, bytes] { append_file(path, bytes); });
  }
  bool finish_append() {
    // The joinable test lets both a test and the destructor call this. The join lasts as long as a
    // lease holds the writer's open back, so a test gives its lease back first. The result says
    // nothing about the append itself, which tests check by reading the file.
    if (writer_.joinable()) writer_.join();
    return true;
  }

 private:
  std::thread writer_;
  // Declared before dir_, so that the umask is already 022 when the temporary directory is made.
  mode_t umask_;
  TempDir dir_;
  PosixFileSystem fs_;
};

// Destroying a joinable thread ends the program, so a writer left by a test that stopped early is
// joined here, while the directory still exists. The test's own file objects are gone by then, and
// their leases with them, so the join is not held up. The umask belongs to the whole process and
// has to be put back for later tests.
PosixBoard::~PosixBoard() {
  finish_append();
  ::umask(umask_);
}

// The same board in memory, built with the double's own helpers.
class MemoryBoard {
 public:
  FileSystem& fs() { return fs_; }
  unsigned mode(const std::string& path) {
    // The result of mode_of is not looked at. The 0 set here matches what PosixBoard answers for a
    // missing path.
    unsigned mode = 0;
    fs_.mode_of(path, mode);
    return mode;
  }
  bool set_mode(const std::string& path, unsigned mode) {
    return fs_.set_mode(path, mode);
  }
  bool make_directory(const std::string& path) {
    return fs_.make_directory(path);
  }
  bool make_link(const std::string& target, const std::string& name) {
    return fs_.make_symbolic_link(target, name);
  }
  bool write(const std::string& path, const std::string& bytes) {
    return fs_.write_file(path, bytes);
  }
  bool append(const std::string& path, const std::string& bytes) {
    return fs_.append_to_file(path, bytes);
  }
  std::string read(const std::string& path) {
    std::string bytes;
    // As with the mode, the result is dropped and the caller judges the bytes alone.
    fs_.read_file(path, bytes);
    return bytes;
  }
  std::vector<std::string> names_in(const std::string& directory) {
    return fs_.names_in(directory);
  }
  void begin_append(const std::string& path, const std::string& bytes) {
    fs_.begin_append(path, bytes);
  }
  bool finish_append() { return fs_.finish_append(); }

 private:
  MemoryFileSystem fs_;
};

// Reads from the file's present position and leaves it at the end, so a second call gives just
// what was appended in between. A negative result ends the loop like the end of the file does, and
// the bytes read so far are returned. A small chunk forces several reads: 9 bytes in chunks of 2
// take five reads, and a sixth gives 0.
std::string read_all(ReadableFile& file, std::size_t chunk = 4096) {
  std::string bytes;
  std::vector<char> buffer(chunk);
  long got;
  while ((got = file.read(buffer.data(), buffer.size())) > 0) {
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return bytes;
}

// Stops at the first step that fails. A file that could not be opened gives false, and after a
// failed write the file is let go by its unique_ptr without a close of its own.
bool write_through(FileSystem& fs, const std::string& path,
                   const std::string& bytes) {
  std::unique_ptr<WritableFile> file = fs.create_or_replace(path);
  return file && file->write(bytes.data(), bytes.size()) && file->close();
}

// Each test gets a new board, and thus an empty directory or an empty memory. The tests reach
// these members through this->, because the base class depends on the template parameter and its
// names are not looked up otherwise.
template <typename Board>
class FileSystemContractTest : public ::testing::Test {
 protected:
  FileSystem& fs() { return board_.fs(); }
  Board board_;
};

using Boards = ::testing::Types<PosixBoard, MemoryBoard>;
// GoogleTest puts these words into the test names in place of type indexes, so a failure tells at
// once which file system broke the contract.
class BoardNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same<T, PosixBoard>::value ? "Posix" : "Memory";
  }
};
TYPED_TEST_SUITE(FileSystemContractTest, Boards, BoardNames);

// A file being written takes its next bytes where it was moved to, past its
// end too, the gap reading as zeros.
TYPED_TEST(FileSystemContractTest, WritesGoWhereTheFileWasMoved) {
  // The writes fill bytes 5 to 8, then 0 to 3, then byte 1 again. Byte 4 is never written and must
  // read as zero.
  auto& board = this->board_;
  std::unique_ptr<WritableFile> out = this->fs().create_new("data");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->seek(5));
  ASSERT_TRUE(out->write("tail", 4));
  ASSERT_TRUE(out->seek(0));
  ASSERT_TRUE(out->write("head", 4));
  ASSERT_TRUE(out->seek(1));
  ASSERT_TRUE(out->write("E", 1));
  // A negative position is refused, and the file can still be closed with its contents intact.
  EXPECT_FALSE(out->seek(-1));
  ASSERT_TRUE(out->close());
  // The length is given because the literal holds a zero byte, at which the string would otherwise
  // end after "hEad".
  EXPECT_EQ(board.read("data"), std::string("hEad\0tail", 9));
}

TYPED_TEST(FileSystemContractTest, FindsPlainFilesOnly) {
  auto& board = this->board_;
  ASSERT_TRUE(board.make_directory("area"));
  ASSERT_TRUE(board.write("area/qzfiles.bbs", "x"));
  ASSERT_TRUE(board.make_link("area/qzfiles.bbs", "link"));
  ASSERT_TRUE(board.make_link("nowhere", "dangling"));
  struct Case {
    const char* path;
    bool plain;
    bool link;
  };
  // The two questions treat a link differently: plain_file_exists follows it, is_symbolic_link
  // looks at the entry itself. A link to a file is therefore both, and a dangling one is a link
  // alone. A trailing slash asks for a directory, so "area/qzfiles.bbs/" is no plain file, while
  // doubled slashes and ".." inside a path do no harm. The empty path names nothing.
  const Case cases[] = {
      {"area/qzfiles.bbs", true, false}, {"./area//qzfiles.bbs", true, false},
      {"area/../area/qzfiles.bbs", true, false},
      {"link", true, true},              {"dangling", false, true},
      {"area", false, false},            {"area/", false, false},
      {"area/qzfiles.bbs/", false, false}, {"missing", false, false},
      {"missing/qzfiles.bbs", false, false}, {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(this->fs().plain_file_exists(c.path), c.plain) << c.path;
    EXPECT_EQ(this->fs().is_symbolic_link(c.path), c.link) << c.path;
  }
}

TYPED_TEST(FileSystemContractTest, FilesCarryRawBytesAndKnowWhichFileTheyAre) {
  auto& board = this->board_;
  // Carriage returns, a zero byte, 0x1A and 0xFF are bytes that text handling might translate,
  // drop or take for an end. The length of 9 carries the literal past its zero byte.
  const std::string bytes("a\r\nb\0c\x1A\xFF\n", 9);
  ASSERT_TRUE(write_through(this->fs(), "listing", bytes));
  EXPECT_EQ(board.read("listing"), bytes);
  auto in = this->fs().open_for_reading("listing");
  ASSERT_NE(in, nullptr);
  // Chunks of 2 do not divide the 9 bytes evenly, so the last read comes back short and must still
  // be kept.
  EXPECT_EQ(read_all(*in, 2), bytes);
  char byte;
  // Reading again at the end gives 0 once more, not an error, and rewind then makes the whole file
  // readable again.
  EXPECT_EQ(in->read(&byte, 1), 0);
  ASSERT_TRUE(in->rewind());
  EXPECT_EQ(read_all(*in), bytes);

  FileIdentity opened;
  FileIdentity named;
  ASSERT_TRUE(in->identity(opened));
  ASSERT_TRUE(this->fs().identity("listing", named));
  // same_file asks whether both are one file, unchanged also whether it is still in the same
  // state. With nothing written between the two looks, both hold.
  EXPECT_TRUE(opened.same_file(named));
  EXPECT_TRUE(opened.unchanged(named));
  EXPECT_EQ(named.size, 9);
  EXPECT_EQ(named.links, 1u);
  EXPECT_EQ(this->fs().open_for_reading("missing"), nullptr);
  FileIdentity none;
  EXPECT_FALSE(this->fs().identity("missing", none));
}

TYPED_TEST(FileSystemContractTest, AnOpenFileSeesWhatTheBoardAppends) {
  auto& board = this->board_;
  ASSERT_TRUE(board.write("listing", "one\r\n"));
  auto in = this->fs().open_for_reading("listing");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(read_all(*in), "one\r\n");
  FileIdentity before;
  ASSERT_TRUE(in->identity(before));
  ASSERT_TRUE(board.append("listing", "two\r\n"));
  // The reader stands at byte 5 after the first pass, so it gets the appended five bytes and not
  // the whole file.
  EXPECT_EQ(read_all(*in), "two\r\n");
  FileIdentity after;
  ASSERT_TRUE(this->fs().identity("listing", after));
  EXPECT_TRUE(after.same_file(before));
  EXPECT_EQ(after.size, 10);
  // An append leaves the file the same one but not unchanged: the size has gone from 5 to 10. This
  // is how a reader can tell that lines have arrived since it looked.
  EXPECT_FALSE(after.unchanged(before));
}

TYPED_TEST(FileSystemContractTest, CreateOrReplaceEmptiesTheSameFile) {
  auto& board = this->board_;
  ASSERT_TRUE(board.write("listing", "former"));
  FileIdentity before;
  ASSERT_TRUE(this->fs().identity("listing", before));
  auto out = this->fs().create_or_replace("listing");
  ASSERT_NE(out, nullptr);
  // The former contents are gone as soon as the file is opened, before a byte is written. Whoever
  // needs them must have saved them earlier.
  EXPECT_EQ(board.read("listing"), "");
  ASSERT_TRUE(out->write("new", 3));
  ASSERT_TRUE(out->flush_to_disk());
  FileIdentity written;
  ASSERT_TRUE(out->identity(written));
  // The file is emptied in place, so it keeps its identity, and other names or open readers of it
  // see the new contents.
  EXPECT_TRUE(written.same_file(before));
  ASSERT_TRUE(out->close());
  EXPECT_EQ(board.read("listing"), "new");
  // Missing directories are not created, and a directory is not replaced by a file.
  EXPECT_EQ(this->fs().create_or_replace("missing/listing"), nullptr);
  ASSERT_TRUE(board.make_directory("area"));
  EXPECT_EQ(this->fs().create_or_replace("area"), nullptr);
}

TYPED_TEST(FileSystemContractTest, CreateNewNeverTouchesAnExistingEntry) {
  auto& board = this->board_;
  ASSERT_TRUE(board.write("listing", "former"));
  ASSERT_TRUE(board.make_link("nowhere", "dangling"));
  ASSERT_TRUE(board.make_directory("area"));
  // A dangling link counts as taken although nothing lies behind it. "missing/x" fails for another
  // reason, its directory does not exist.
  for (const char* taken : {"listing", "dangling", "area", "missing/x"}) {
    EXPECT_EQ(this->fs().create_new(taken), nullptr) << taken;
  }
  EXPECT_EQ(board.read("listing"), "former");
  // Had the open followed the dangling link, a file called "nowhere" would have appeared. The list
  // of names below rules out any other leftover of the refused calls.
  EXPECT_FALSE(this->fs().plain_file_exists("nowhere"));
  EXPECT_EQ(board.names_in("."),
            (std::vector<std::string>{"area", "dangling", "listing"}));
  auto fresh = this->fs().create_new("area/new");
  ASSERT_NE(fresh, nullptr);
  ASSERT_TRUE(fresh->close());
  EXPECT_TRUE(this->fs().plain_file_exists("area/new"));
  EXPECT_EQ(board.read("area/new"), "");
}

TYPED_TEST(FileSystemContractTest, RemoveTakesTheEntryOnly) {
  auto& board = this->board_;
  ASSERT_TRUE(board.write("file", "file"));
  ASSERT_TRUE(board.make_link("file", "link"));
  ASSERT_TRUE(board.make_directory("area"));
  EXPECT_TRUE(this->fs().remove("link"));
  // Removing the link leaves the file it led to with its contents.
  EXPECT_EQ(board.read("file"), "file");
  EXPECT_FALSE(this->fs().remove("area"));
  EXPECT_FALSE(this->fs().remove("missing"));
  // A file open for writing outlives its name.
  auto out = this->fs().create_or_replace("file");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(this->fs().remove("file"));
  // The name is gone but the open file is not, so writing and closing still succeed. Success here
  // does not mean that the bytes can be found under any name.
  EXPECT_TRUE(out->write("x", 1));
  EXPECT_TRUE(out->close());
  EXPECT_FALSE(this->fs().plain_file_exists("file"));
  EXPECT_EQ(board.names_in("."), std::vector<std::string>{"area"});
}

TYPED_TEST(FileSystemContractTest, RenameNoReplaceNeverReplaces) {
  auto& board = this->board_;
  ASSERT_TRUE(board.write("listing", "listing"));
  ASSERT_TRUE(board.write("backup", "backup"));
  ASSERT_TRUE(board.make_link("nowhere", "dangling"));
  FileIdentity before;
  ASSERT_TRUE(this->fs().identity("listing", before));

  // The refusals come first, while "listing" is still in place: a target that is a file, one that
  // is a dangling link, the source's own name, a directory that does not exist, and a missing
  // source. The reads below show that none of them moved or emptied anything.
  EXPECT_FALSE(this->fs().rename_no_replace("listing", "backup"));
  EXPECT_FALSE(this->fs().rename_no_replace("listing", "dangling"));
  EXPECT_FALSE(this->fs().rename_no_replace("listing", "listing"));
  EXPECT_FALSE(this->fs().rename_no_replace("listing", "missing/listing"));
  EXPECT_FALSE(this->fs().rename_no_replace("missing", "free"));
  EXPECT_EQ(board.read("listing"), "listing");
  EXPECT_EQ(board.read("backup"), "backup");
  EXPECT_TRUE(this->fs().is_symbolic_link("dangling"));

  EXPECT_TRUE(this->fs().rename_no_replace("listing", "free"));
  FileIdentity moved;
  ASSERT_TRUE(this->fs().identity("free", moved));
  // The file itself has moved, it was not copied: the identity taken under the old name still fits
  // the new one.
  EXPECT_TRUE(moved.same_file(before));
  EXPECT_FALSE(this->fs().plain_file_exists("listing"));
  EXPECT_EQ(board.read("free"), "listing");
}

TYPED_TEST(FileSystemContractTest, RenameReplacingReplacesTheEntryItself) {
  auto& board = this->board_;
  ASSERT_TRUE(board.write("new", "new"));
  ASSERT_TRUE(board.write("target", "target"));
  ASSERT_TRUE(board.make_link("target", "listing"));
  // "listing" is a link to "target". The rename puts the new file in the link's place, and
  // "target" keeps its old contents.
  ASSERT_TRUE(this->fs().rename_replacing("new", "listing"));
  EXPECT_FALSE(this->fs().is_symbolic_link("listing"));
  EXPECT_EQ(board.read("listing"), "new");
  EXPECT_EQ(board.read("target"), "target");
  EXPECT_FALSE(this->fs().plain_file_exists("new"));

  ASSERT_TRUE(board.write("other", "other"));
  ASSERT_TRUE(this->fs().rename_replacing("other", "target"));
  EXPECT_EQ(board.read("target"), "other");
  // A missing source or a directory as the target makes the rename fail, and the file at "target"
  // survives both attempts.
  EXPECT_FALSE(this->fs().rename_replacing("missing", "target"));
  ASSERT_TRUE(board.make_directory("area"));
  EXPECT_FALSE(this->fs().rename_replacing("target", "area"));
  EXPECT_EQ(board.read("target"), "other");

  // Two names of one file: the rename does nothing, and says it did it.
  ASSERT_EQ(this->fs().hard_link("target", "second"), LinkResult::kLinked);
  // Both names remain after this success. A caller therefore cannot conclude from true alone that
  // the old name is gone.
  EXPECT_TRUE(this->fs().rename_replacing("target", "second"));
  EXPECT_EQ(board.read("target"), "other");
  EXPECT_EQ(board.read("second"), "other");
}

TYPED_TEST(FileSystemContractTest, HardLinkMakesASecondNameAndNeverReplaces) {
  auto& board = this->board_;
  ASSERT_TRUE(board.write("listing", "listing"));
  ASSERT_TRUE(board.write("taken", "taken"));
  ASSERT_TRUE(board.make_directory("area"));
  // The second name may lie in another directory, as long as that directory exists.
  EXPECT_EQ(this->fs().hard_link("listing", "area/backup"),
            LinkResult::kLinked);
  FileIdentity listing;
  FileIdentity backup;
  ASSERT_TRUE(this->fs().identity("listing", listing));
  ASSERT_TRUE(this->fs().identity("area/backup", backup));
  EXPECT_TRUE(listing.same_file(backup));
  EXPECT_EQ(listing.links, 2u);
  // The bytes are appended under one name and read under the other, which shows that there is one
  // file and no copy.
  ASSERT_TRUE(board.append("area/backup", "+"));
  EXPECT_EQ(board.read("listing"), "listing+");

  // A name already taken gets an answer of its own, kExists, so that a caller can tell it from a
  // link that cannot be made at all, as with a missing source or directory.
  EXPECT_EQ(this->fs().hard_link("listing", "taken"), LinkResult::kExists);
  EXPECT_EQ(board.read("taken"), "taken");
  EXPECT_EQ(this->fs().hard_link("missing", "other"), LinkResult::kFailed);
  EXPECT_EQ(this->fs().hard_link("listing", "missing/other"),
            LinkResult::kFailed);
  EXPECT_TRUE(this->fs().remove("listing"));
  ASSERT_TRUE(this->fs().identity("area/backup", backup));
  // Removing one name brings the count from 2 back to 1, and the file lives on under the other.
  EXPECT_EQ(backup.links, 1u);
}

TYPED_TEST(FileSystemContractTest, SameFileSystemNeedsBothDirectories) {
  auto& board = this->board_;
  ASSERT_TRUE(board.make_directory("area"));
  // The files themselves need not exist. The answer comes from the directories they would lie in,
  // and a bare name counts as lying in the current one.
  EXPECT_TRUE(this->fs().same_file_system("qzfiles.bbs", "area/qzfiles.bak"));
  EXPECT_TRUE(this->fs().same_file_system("area/x", "./y"));
  EXPECT_FALSE(this->fs().same_file_system("qzfiles.bbs", "missing/qzfiles.bak"));
}

// The answer is true when the backup's path names an entry that is passed on the way from the
// listing to its file: the listing itself, a link in the chain or the file at its end. Removing
// any of these would leave the listing's name without its contents.
TYPED_TEST(FileSystemContractTest, TellsWhenRemovingTheBackupTakesTheListingAway) {
  auto& board = this->board_;
  ASSERT_TRUE(board.make_directory("area"));
  ASSERT_TRUE(board.write("file", "listing"));
  ASSERT_TRUE(board.write("other", "other"));
  ASSERT_TRUE(board.write("area/file", "area listing"));
  // A second hard link is not such an entry. The file keeps its name "file" when "second" is
  // removed, so that pair is false even though both are one file.
  ASSERT_EQ(this->fs().hard_link("file", "second"), LinkResult::kLinked);
  ASSERT_TRUE(board.make_link("file", "link"));
  ASSERT_TRUE(board.make_link("link", "link_to_link"));
  // This target is taken from "area", so the link leads to "area/file" and not to the "file"
  // beside "area". The next link climbs out with ".." and does reach the outer one.
  ASSERT_TRUE(board.make_link("file", "area/relative_link"));
  ASSERT_TRUE(board.make_link("../file", "area/up_link"));
  ASSERT_TRUE(board.make_link("area", "alias"));
  // These two links lead to each other. The question about them must end with false and not go
  // round for ever.
  ASSERT_TRUE(board.make_link("loop_b", "loop_a"));
  ASSERT_TRUE(board.make_link("loop_a", "loop_b"));
  struct Case {
    const char* listing;
    const char* backup;
    bool is_entry;
  };
  // Entries are compared, not spellings: "./file" and "area/../file" are "file", and "alias/file"
  // is "area/file" in either position. The direction matters too. "link" against "file" is true,
  // as the file lies behind the link, but "file" against "link" is false, as the file does without
  // the link.
  const Case cases[] = {
      {"file", "file", true},
      {"./file", "file", true},
      {"file", "./file", true},
      {"area/../file", "file", true},
      {"link", "file", true},
      {"link", "link", true},
      {"link_to_link", "link", true},
      {"link_to_link", "file", true},
      {"area/relative_link", "area/file", true},
      {"area/relative_link", "file", false},
      {"area/up_link", "file", true},
      {"alias/file", "area/file", true},
      {"area/file", "alias/file", true},
      {"file", "second", false},
      {"file", "link", false},
      {"file", "other", false},
      {"file", "missing", false},
      {"file", "missing/file", false},
      {"loop_a", "file", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(this->fs().backup_is_listing_entry(c.listing, c.backup),
              c.is_entry)
        << c.listing << " / " << c.backup;
  }
}

// Two temporaries for one listing are open at once and must differ in name. Both lie in the
// listing's own directory, and their names pass is_temporary_name_of, the pattern by which
// leftovers are told from other files.
TYPED_TEST(FileSystemContractTest, TemporariesAreNamedBesideAndExclusive) {
  auto& board = this->board_;
  ASSERT_TRUE(board.make_directory("area"));
  std::string first;
  std::string second;
  auto a = this->fs().create_temporary_beside("area/qzfiles.bbs", first);
  auto b = this->fs().create_temporary_beside("area/qzfiles.bbs", second);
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
  EXPECT_EQ(board.read(first), "new");
  std::string none;
  // Without the listing's directory there is no place for a temporary, and none is made elsewhere.
  EXPECT_EQ(this->fs().create_temporary_beside("missing/qzfiles.bbs", none),
            nullptr);
}

TYPED_TEST(FileSystemContractTest, RemovesOnlyTemporariesNoProgramHolds) {
  auto& board = this->board_;
  ASSERT_TRUE(board.make_directory("area"));
  ASSERT_TRUE(board.write("area/qzfiles.bbs", "qzfiles.bbs"));
  // A leftover of an earlier run is imitated by a plain file with a fitting name that nobody has
  // open.
  const std::string stale =
      "area/" + temporary_name_of("qzfiles.bbs", "old123");
  ASSERT_TRUE(board.write(stale, "stale"));
  std::string live;
  // The open writer is what protects this temporary. It has to stay in scope until the first
  // removal has been checked.
  auto writer = this->fs().create_temporary_beside("area/qzfiles.bbs", live);
  ASSERT_NE(writer, nullptr);
  std::string closed;
  // Created and closed in one statement, so this one has a proper name but no holder and must be
  // removed like the stale one.
  ASSERT_TRUE(this->fs().create_temporary_beside("area/qzfiles.bbs", closed)
                  ->close());
  // Each of these misses the pattern or the kind by one thing: no leading dot, a suffix of five or
  // of seven characters, an underscore in the suffix, another file's name, a directory, a link,
  // and last the listing itself. All have to survive both removals.
  std::vector<std::string> lookalikes = {
      "qzfiles.bbs.rewrite-abc123",   ".qzfiles.bbs.rewrite-abc12",
      ".qzfiles.bbs.rewrite-abc1234", ".qzfiles.bbs.rewrite-ab_123",
      ".qzfiles.bak.rewrite-abc123",  ".qzfiles.bbs.rewrite-dir123",
      ".qzfiles.bbs.rewrite-lnk123",  "qzfiles.bbs",
  };
  for (const std::string& name : lookalikes) {
    if (name == ".qzfiles.bbs.rewrite-dir123") {
      ASSERT_TRUE(board.make_directory("area/" + name));
    } else if (name == ".qzfiles.bbs.rewrite-lnk123") {
      ASSERT_TRUE(board.make_link("qzfiles.bbs", "area/" + name));
    } else if (name != "qzfiles.bbs") {
      ASSERT_TRUE(board.write("area/" + name, name));
    }
  }
  this->fs().remove_stale_temporaries("area/qzfiles.bbs");
  std::vector<std::string> expected = lookalikes;
  // After the first removal the live temporary is the sole addition to the lookalikes. The stale
  // and the closed one are gone.
  expected.push_back(file_name_part(live));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(board.names_in("area"), expected);
  EXPECT_EQ(board.read("area/qzfiles.bbs"), "qzfiles.bbs");

  // Once its writer lets go, it is stale too.
  writer.reset();
  // The same call on the same name now has the opposite result, since the writer has been let go.
  this->fs().remove_stale_temporaries("area/qzfiles.bbs");
  std::sort(lookalikes.begin(), lookalikes.end());
  EXPECT_EQ(board.names_in("area"), lookalikes);
}

// The links at the end of a path, each where the one before leads, and the
// entry they end at; a dangling chain ends at a missing entry.
TYPED_TEST(FileSystemContractTest, LinkChainFollowsTheTrailingLinks) {
  auto& board = this->board_;
  ASSERT_TRUE(board.make_directory("shared"));
  ASSERT_TRUE(board.write("shared/games.bbs", "x"));
  ASSERT_TRUE(board.make_link("games.bbs", "shared/games.lnk"));
  ASSERT_TRUE(board.make_link("shared/games.lnk", "listing"));
  ASSERT_TRUE(board.make_link("nowhere", "dangling"));
  LinkChain chain;
  // "listing" leads to "shared/games.lnk", whose target "games.bbs" is taken from "shared". The
  // chain so has two links and ends at "shared/games.bbs". Its paths can be used from where the
  // first path was.
  ASSERT_TRUE(this->fs().link_chain("listing", chain));
  ASSERT_EQ(chain.links.size(), 2u);
  EXPECT_EQ(chain.links[0].path, "listing");
  EXPECT_EQ(chain.links[1].path, "shared/games.lnk");
  EXPECT_EQ(chain.final_path, "shared/games.bbs");
  EXPECT_TRUE(chain.final_exists);
  FileIdentity file;
  ASSERT_TRUE(this->fs().identity("shared/games.bbs", file));
  EXPECT_TRUE(chain.final_file.same_file(file));
  // The chain object is used again on purpose: the two links of the call before must not remain in
  // it. A path that is no link gives an empty chain with the path itself at the end.
  ASSERT_TRUE(this->fs().link_chain("shared/games.bbs", chain));
  EXPECT_TRUE(chain.links.empty());
  EXPECT_EQ(chain.final_path, "shared/games.bbs");
  // A missing end is a result and no failure: the call succeeds, names "nowhere" and leaves it to
  // final_exists to say that nothing is there.
  ASSERT_TRUE(this->fs().link_chain("dangling", chain));
  EXPECT_EQ(chain.links.size(), 1u);
  EXPECT_EQ(chain.final_path, "nowhere");
  EXPECT_FALSE(chain.final_exists);
}

// The open of a file to rewrite takes the entry itself, and a regular file
// only; the file it gives is one whose settings can be carried.
TYPED_TEST(FileSystemContractTest, OpenRegularOpensTheEntryItselfAndFilesOnly) {
  auto& board = this->board_;
  ASSERT_TRUE(board.write("games.bbs", "GAME.ZIP\r\n"));
  // 0640 is neither the 0600 of a private file nor the 0644 of a default one, so the check at the
  // end can pass only if the mode was really carried.
  ASSERT_TRUE(board.set_mode("games.bbs", 0640));
  ASSERT_TRUE(board.make_link("games.bbs", "games.lnk"));
  ASSERT_TRUE(board.make_link("nowhere", "dangling"));
  ASSERT_TRUE(board.make_directory("area"));
  struct Case {
    const char* path;
    OpenResult result;
  };
  // Even a link to a regular file is refused, where open_for_reading might be led elsewhere.
  // Entries of the wrong kind are kept apart from a missing one by the result.
  for (const Case& c : {Case{"games.bbs", OpenResult::kOpened},
                        Case{"games.lnk", OpenResult::kNotRegular},
                        Case{"dangling", OpenResult::kNotRegular},
                        Case{"area", OpenResult::kNotRegular},
                        Case{"missing.bbs", OpenResult::kFailed}}) {
    SCOPED_TRACE(c.path);
    long wait_left = 0;
    std::unique_ptr<ReadableFile> file;
    EXPECT_EQ(this->fs().open_regular(c.path, wait_left, file), c.result);
    // A file is handed out with kOpened and with no other result, so a caller need not let go of
    // anything after a refusal.
    EXPECT_EQ(file != nullptr, c.result == OpenResult::kOpened);
  }
  long wait_left = 0;
  std::unique_ptr<ReadableFile> file;
  ASSERT_EQ(this->fs().open_regular("games.bbs", wait_left, file),
            OpenResult::kOpened);
  EXPECT_EQ(read_all(*file), "GAME.ZIP\r\n");
  FileIdentity opened;
  FileIdentity named;
  ASSERT_TRUE(file->identity(opened));
  ASSERT_TRUE(this->fs().identity("games.bbs", named));
  EXPECT_TRUE(opened.same_file(named));
  auto fresh = this->fs().create_private("fresh");
  ASSERT_NE(fresh, nullptr);
  SettingsCarried carried;
  // The settings are read from the open file and given to the open new one, so neither depends on
  // what the names mean by now.
  ASSERT_TRUE(this->fs().carry_settings(*file, *fresh, carried));
  ASSERT_TRUE(fresh->close());
  EXPECT_EQ(board.mode("fresh"), 0640u);
}

// The backup's link is made from the open file, not from its name, which
// the board may have given to another file since.
TYPED_TEST(FileSystemContractTest, LinkOpenFileLinksTheFileItselfAndNeverReplaces) {
  auto& board = this->board_;
  ASSERT_TRUE(board.write("qzfiles.bbs", "former"));
  ASSERT_TRUE(board.write("taken", "x"));
  long wait_left = 0;
  std::unique_ptr<ReadableFile> file;
  ASSERT_EQ(this->fs().open_regular("qzfiles.bbs", wait_left, file),
            OpenResult::kOpened);
  // From here the name "qzfiles.bbs" belongs to another file. A link made by name would hold
  // "another", while the one made from the open file holds "former".
  ASSERT_TRUE(this->fs().rename_no_replace("qzfiles.bbs", "moved"));
  ASSERT_TRUE(board.write("qzfiles.bbs", "another"));
  EXPECT_EQ(this->fs().link_open_file(*file, "qzfiles.bak"), LinkResult::kLinked);
  EXPECT_EQ(board.read("qzfiles.bak"), "former");
  EXPECT_EQ(this->fs().link_open_file(*file, "taken"), LinkResult::kExists);
  EXPECT_EQ(board.read("taken"), "x");
  // A file whose every name is gone has none to link.
  ASSERT_TRUE(this->fs().remove("moved"));
  ASSERT_TRUE(this->fs().remove("qzfiles.bak"));
  // The open file still exists, but its last name went with the two removals above. The link fails
  // and leaves no entry behind.
  EXPECT_EQ(this->fs().link_open_file(*file, "again"), LinkResult::kFailed);
  EXPECT_FALSE(this->fs().plain_file_exists("again"));
}

// The links among a path's directories, not its last component's.
TYPED_TEST(FileSystemContractTest, DirectoryLinksAreTheLinksAmongTheDirectories) {
  auto& board = this->board_;
  ASSERT_TRUE(board.make_directory("shared"));
  ASSERT_TRUE(board.make_directory("shared/sub"));
  ASSERT_TRUE(board.write("shared/sub/qzfiles.bbs", "x"));
  ASSERT_TRUE(board.make_link("shared", "area"));
  ASSERT_TRUE(board.make_link("shared/sub/qzfiles.bbs", "listing.lnk"));
  ASSERT_TRUE(board.make_link("gone", "dangling"));
  struct Case {
    const char* path;
    std::vector<std::string> links;
  };
  // The links of the path's last component are not counted, so "listing.lnk" gives none.
  // "area/qzfiles.bbs" still reports "area" although no such file lies in "shared". A directory
  // that is missing or a link that leads nowhere gives an empty list, yet the call succeeds.
  const Case cases[] = {
      {"area/sub/qzfiles.bbs", {"area"}},
      {"area/qzfiles.bbs", {"area"}},
      {"shared/sub/qzfiles.bbs", {}},
      {"listing.lnk", {}},
      {"dangling/qzfiles.bbs", {}},
      {"missing/qzfiles.bbs", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<DirectoryLink> links;
    ASSERT_TRUE(this->fs().directory_links(c.path, links));
    std::vector<std::string> paths;
    for (const DirectoryLink& link : links) {
      paths.push_back(link.path);
      // One user built the whole board, so the three owners agree for each link that is reported.
      EXPECT_EQ(link.owner, link.target_owner);
      EXPECT_EQ(link.owner, link.holder_owner);
    }
    EXPECT_EQ(paths, c.links);
  }
}

TYPED_TEST(FileSystemContractTest, CreatePrivateNeverTouchesAnExistingEntry) {
  auto& board = this->board_;
  ASSERT_TRUE(board.write("listing", "old lines\n"));
  ASSERT_TRUE(board.make_link("nowhere", "dangling"));
  // As with create_new, a file or a dangling link in the way is left as it is, and the caller gets
  // no file.
  EXPECT_EQ(this->fs().create_private("listing"), nullptr);
  EXPECT_EQ(this->fs().create_private("dangling"), nullptr);
  EXPECT_EQ(board.read("listing"), "old lines\n");
  std::unique_ptr<WritableFile> made = this->fs().create_private("new");
  ASSERT_NE(made, nullptr);
  std::unique_ptr<ReadableFile> former = this->fs().open_for_reading("listing");
  ASSERT_NE(former, nullptr);
  SettingsCarried carried;
  EXPECT_TRUE(this->fs().carry_settings(*former, *made, carried));
  // The new file ends up open to no more readers than the former one, and the flag says so.
  EXPECT_FALSE(carried.more_readable);
  ASSERT_TRUE(made->write("abc", 3) && made->close());
  EXPECT_EQ(board.read("new"), "abc");
}

// Names that differ in case alone are separate entries, and a subdirectory and a dangling link are
// listed along with the files. "." and ".." are left out, or the exact comparison would fail.
TYPED_TEST(FileSystemContractTest, ListsEveryEntryOfADirectory) {
  auto& board = this->board_;
  ASSERT_TRUE(board.make_directory("area"));
  ASSERT_TRUE(board.make_directory("area/SUB"));
  ASSERT_TRUE(board.write("area/QZFILES.BBS", "x"));
  ASSERT_TRUE(board.write("area/qzfiles.bbs", "y"));
  ASSERT_TRUE(board.make_link("nowhere", "area/dangling"));
  ASSERT_TRUE(board.make_link("area", "here"));
  // The list starts with a foreign name, and each round leaves its own behind. The comparison
  // holds only if the call replaces the contents and does not add to them.
  std::vector<std::string> names = {"left over"};
  const std::vector<std::string> expected = {"QZFILES.BBS", "SUB", "dangling",
                                             "qzfiles.bbs"};
  for (const char* directory : {"area", "area/", "./area", "here/"}) {
    ASSERT_EQ(this->fs().list_directory(directory, names),
              DirectoryListing::kListed)
        << directory;
    // The listing promises no order, so it is sorted first. Upper case sorts before lower case,
    // which is why "SUB" stands before "dangling" in the expected list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected) << directory;
  }
  // An empty path stands for the current directory, as directory_part would give it for a bare
  // file name.
  ASSERT_EQ(this->fs().list_directory("", names), DirectoryListing::kListed);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"area", "here"}));
  ASSERT_EQ(this->fs().list_directory("area/SUB", names),
            DirectoryListing::kListed);
  EXPECT_TRUE(names.empty());
  // A file, a dangling link and a path with no directory behind it all count as missing. The list
  // is emptied here as well, so names from an earlier call cannot be taken for entries.
  for (const char* missing : {"missing", "area/QZFILES.BBS", "area/dangling",
                              "missing/deeper"}) {
    names = {"left over"};
    EXPECT_EQ(this->fs().list_directory(missing, names),
              DirectoryListing::kMissing)
        << missing;
    EXPECT_TRUE(names.empty()) << missing;
  }
}

TYPED_TEST(FileSystemContractTest, ExchangeSwapsTheFilesOfTwoNames) {
  auto& board = this->board_;
  ASSERT_TRUE(board.write("listing", "former"));
  ASSERT_TRUE(board.write("new", "new"));
  FileIdentity former;
  ASSERT_TRUE(this->fs().identity("listing", former));
  ExchangeResult swapped = this->fs().exchange("new", "listing");
  // A file system need not offer the swap. The test is then skipped, not failed, as callers have
  // to reckon with this answer too.
  if (swapped == ExchangeResult::kNotSupported) {
    GTEST_SKIP() << "this file system swaps no names";
  }
  ASSERT_EQ(swapped, ExchangeResult::kExchanged);
  EXPECT_EQ(board.read("listing"), "new");
  EXPECT_EQ(board.read("new"), "former");
  FileIdentity moved;
  // The identity follows the file to its other name, so the files were exchanged and not their
  // bytes.
  ASSERT_TRUE(this->fs().identity("new", moved));
  EXPECT_TRUE(moved.same_file(former));
  // Both names must exist. When one is missing the other keeps its file, and no plain rename takes
  // the swap's place.
  EXPECT_EQ(this->fs().exchange("new", "missing"), ExchangeResult::kFailed);
  EXPECT_EQ(board.read("new"), "former");
}

TYPED_TEST(FileSystemContractTest, AppendingWritesGoAfterEveryOtherWriter) {
  auto& board = this->board_;
  auto out = this->fs().create_new("listing");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->write("head\r\n", 6));
  // The writer stands at byte 6 at this point, and the board then adds 7 bytes. From its own
  // position the next write would land on them. In appending mode it goes to the end as it is at
  // that time, byte 13.
  ASSERT_TRUE(out->append_from_now());
  ASSERT_TRUE(board.append("listing", "board\r\n"));
  ASSERT_TRUE(out->write("ours\r\n", 6));
  ASSERT_TRUE(out->close());
  EXPECT_EQ(board.read("listing"), "head\r\nboard\r\nours\r\n");
}

TYPED_TEST(FileSystemContractTest, KeepsAFileUnderANameNoRunRemoves) {
  auto& board = this->board_;
  ASSERT_TRUE(board.make_directory("area"));
  ASSERT_TRUE(board.write("area/.qzfiles.bbs.rewrite-abc123", "former"));
  ASSERT_TRUE(board.write("area/second", "second"));
  std::string moved;
  // With true the file moves to its new name. With false, below, it gets the new name and keeps
  // the old one.
  ASSERT_TRUE(this->fs().keep_beside("area/.qzfiles.bbs.rewrite-abc123",
                                     "area/qzfiles.bbs", true, moved));
  EXPECT_EQ(directory_part(moved), "area/");
  const std::string mark = ".qzfiles.bbs.kept-";
  // The mark differs from that of the temporaries, so remove_stale_temporaries passes the kept
  // file by. The suffix has the same length as theirs and keeps two kept files apart.
  EXPECT_EQ(file_name_part(moved).compare(0, mark.size(), mark), 0) << moved;
  EXPECT_EQ(file_name_part(moved).size(), mark.size() + kTemporarySuffixLength);
  EXPECT_EQ(board.read(moved), "former");
  std::string linked;
  ASSERT_TRUE(this->fs().keep_beside("area/second", "area/qzfiles.bbs", false,
                                     linked));
  EXPECT_NE(linked, moved);
  EXPECT_EQ(board.read(linked), "second");
  EXPECT_EQ(board.read("area/second"), "second");
  this->fs().remove_stale_temporaries("area/qzfiles.bbs");
  std::vector<std::string> names = board.names_in("area");
  // After the removal there remain the moved file, "second" and the name linked to it.
  EXPECT_EQ(names.size(), 3u);
  std::string none;
  EXPECT_FALSE(this->fs().keep_beside("area/missing", "area/qzfiles.bbs", true,
                                      none));
}

TYPED_TEST(FileSystemContractTest, OneRewriteLockAtATimeAndNoWriterLeft) {
  auto& board = this->board_;
  ASSERT_TRUE(board.write("listing", "listing"));
  // The lock belongs to an open, not to the program, so two opens within one test can compete for
  // it.
  auto first = this->fs().open_for_reading("listing");
  auto second = this->fs().open_for_reading("listing");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  long wait = 0;
  WaitResult locked = first->lock_for_rewrite(wait);
  if (locked == WaitResult::kNotSupported) {
    GTEST_SKIP() << "this file system keeps no locks";
  }
  EXPECT_EQ(locked, WaitResult::kDone);
  // The wait is passed by reference and may be changed by the call, so it is set anew before each
  // one. With 0 a held lock is reported at once.
  wait = 0;
  EXPECT_EQ(second->lock_for_rewrite(wait), WaitResult::kTimedOut);
  // Letting go of the file releases its lock, with no call needed for it.
  first.reset();
  wait = 0;
  EXPECT_EQ(second->lock_for_rewrite(wait), WaitResult::kDone);

  WaitResult alone = second->wait_until_no_writer(0);
  // A plain return and not a skip, since the checks of the lock have already been made and should
  // count.
  if (alone == WaitResult::kNotSupported) return;  // no leases here
  EXPECT_EQ(alone, WaitResult::kDone);
  auto writer = this->fs().create_or_replace("listing");
  ASSERT_NE(writer, nullptr);
  // The question concerns opens for writing. The reader that asks does not count against itself,
  // and the answer changes as soon as the writer closes.
  EXPECT_EQ(second->wait_until_no_writer(0), WaitResult::kTimedOut);
  ASSERT_TRUE(writer->close());
  EXPECT_EQ(second->wait_until_no_writer(0), WaitResult::kDone);
}

// Waits, for a few seconds at most, until the lease shows the break that an
// open on another thread has begun.
template <typename File>
bool broken_soon(File& file) {
  // The other thread begins its open at an unknown moment, so the lease is looked at again every
  // millisecond or so. After 5000 looks false is returned, and the test fails instead of hanging.
  for (int tries = 0; tries < 5000; ++tries) {
    if (file.look_at_lease() == LeaseLook::kBroken) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A read lease is refused while a writer has the file open and granted
// once it closed; an open for writing breaks it, and that writer's open is
// held back, bound to the file it found, until the lease is given back:
// its bytes land in that file, whatever its name is by then.
TYPED_TEST(FileSystemContractTest, AReadLeaseHoldsBackWritersOfItsFile) {
  auto& board = this->board_;
  ASSERT_TRUE(board.write("listing", "former\r\n"));
  ASSERT_TRUE(board.write("other", "other\r\n"));
  auto former = this->fs().open_for_reading("listing");
  ASSERT_NE(former, nullptr);
  long wait = 0;
  // This first lease only finds out whether leases are granted here. It is given back before the
  // board is put to work.
  LeaseResult first = former->take_read_lease(wait);
  if (first == LeaseResult::kNotHere) {
    GTEST_SKIP() << "this system grants no leases here";
  }
  ASSERT_EQ(first, LeaseResult::kTaken);
  EXPECT_EQ(former->look_at_lease(), LeaseLook::kHeld);
  former->give_back_lease();

  {
    auto kept_open = this->fs().open_for_reading("other");
    // This empties "other", which the last check of the test relies on.
    auto other_writer = this->fs().create_or_replace("other");
    ASSERT_NE(other_writer, nullptr);
    ASSERT_NE(kept_open, nullptr);
    wait = 0;
    EXPECT_EQ(kept_open->take_read_lease(wait), LeaseResult::kBusy);
    ASSERT_TRUE(other_writer->close());
    wait = 0;
    // The reader's lease ends with this block, when its file is closed, so none is left on "other"
    // when the names are swapped.
    EXPECT_EQ(kept_open->take_read_lease(wait), LeaseResult::kTaken);
  }

  wait = 0;
  ASSERT_EQ(former->take_read_lease(wait), LeaseResult::kTaken);
  board.begin_append("listing", "late\r\n");
  // The swap must wait for this. Before the break shows, the writer may not have reached the file
  // yet, and an open after the swap would find the other one under the name.
  ASSERT_TRUE(broken_soon(*former));
  ASSERT_EQ(this->fs().exchange("listing", "other"), ExchangeResult::kExchanged);
  // Given back after the swap and before the join. Earlier, the late bytes could arrive under the
  // old name. Later, finish_append would wait for a writer that is still held back.
  former->give_back_lease();
  ASSERT_TRUE(board.finish_append());
  // The writer opened "listing", but its file is called "other" by now, and the late line is found
  // there. "listing" names the file that was emptied above.
  EXPECT_EQ(board.read("other"), "former\r\nlate\r\n");
  EXPECT_EQ(board.read("listing"), "");
}

// A write lease is granted only to a file's one open, and any other open
// breaks it.
TYPED_TEST(FileSystemContractTest, AWriteLeaseIsTheOnlyOpensAlone) {
  auto& board = this->board_;
  std::string temporary;
  auto fresh = this->fs().create_temporary_beside("listing", temporary);
  ASSERT_NE(fresh, nullptr);
  ASSERT_TRUE(fresh->write("new\r\n", 5));
  LeaseResult alone = LeaseResult::kNotHere;
  {
    // A reader is enough to refuse the write lease, unlike the read lease, which tolerates other
    // readers. The block closes it so that the second attempt can succeed.
    auto reader = this->fs().open_for_reading(temporary);
    ASSERT_NE(reader, nullptr);
    LeaseResult shared = fresh->take_write_lease();
    if (shared == LeaseResult::kNotHere) {
      GTEST_SKIP() << "this system grants no leases here";
    }
    EXPECT_EQ(shared, LeaseResult::kBusy);
  }
  alone = fresh->take_write_lease();
  ASSERT_EQ(alone, LeaseResult::kTaken);
  EXPECT_EQ(fresh->look_at_lease(), LeaseLook::kHeld);
  board.begin_append(temporary, "board\r\n");
  // A failure here does not stop the test, so the lease is still given back and the waiting writer
  // joined.
  EXPECT_TRUE(broken_soon(*fresh));
  fresh->give_back_lease();
  ASSERT_TRUE(board.finish_append());
  ASSERT_TRUE(fresh->close());
  // The writer was let in while the new file was still open. Its line has to be found in that
  // file, and the start of the file's own bytes must have outlasted it.
  EXPECT_EQ(board.read(temporary).substr(0, 4), "new\r");
  EXPECT_NE(board.read(temporary).find("board\r\n"), std::string::npos);
}

TYPED_TEST(FileSystemContractTest, NewFilesGetTheirPermissionsAndCarryOthers) {
  auto& board = this->board_;
  ASSERT_TRUE(this->fs().create_new("plain")->close());
  ASSERT_TRUE(this->fs().create_private("private")->close());
  std::string temporary;
  ASSERT_TRUE(this->fs().create_temporary_beside("listing", temporary)->close());
  // A plain file gets 0666 less the umask of 022, thus 0644. Private files and temporaries start
  // at 0600, so nobody else can read them before their settings are carried.
  EXPECT_EQ(board.mode("plain"), 0644u);
  EXPECT_EQ(board.mode("private"), 0600u);
  EXPECT_EQ(board.mode(temporary), 0600u);

  // 0660 is more than the umask leaves of a new file, since it would be cut to 0640. The mode must
  // therefore be set on the open file and not just asked for at its creation.
  for (unsigned former_mode : {0640u, 0660u, 0444u, 0600u}) {
    ASSERT_TRUE(board.write("former", "former"));
    ASSERT_TRUE(board.set_mode("former", former_mode));
    auto former = this->fs().open_for_reading("former");
    ASSERT_NE(former, nullptr);
    // create_private refuses a taken name, so the file has to go first. In the first round there
    // is none, and the failed removal is ignored.
    this->fs().remove("fresh");  // the one of the round before
    auto fresh = this->fs().create_private("fresh");
    ASSERT_NE(fresh, nullptr);
    SettingsCarried carried;
    ASSERT_TRUE(this->fs().carry_settings(*former, *fresh, carried));
    EXPECT_FALSE(carried.more_readable) << std::oct << former_mode;
    EXPECT_FALSE(carried.owner_differs);
    ASSERT_TRUE(fresh->close());
    EXPECT_EQ(board.mode("fresh"), former_mode);
  }
  auto fresh = this->fs().create_private("defaults");
  ASSERT_NE(fresh, nullptr);
  // Without a former file to copy from, the private 0600 is opened up to what create_new would
  // have given.
  ASSERT_TRUE(this->fs().give_default_settings(*fresh));
  ASSERT_TRUE(fresh->close());
  EXPECT_EQ(board.mode("defaults"), 0644u);
}

// The owner's execute bit joins whatever bits a new file has, private or
// not, and nothing else changes.
TYPED_TEST(FileSystemContractTest, OwnerExecuteAddsThatOneBit) {
  auto& board = this->board_;
  auto fresh = this->fs().create_private("script");
  ASSERT_NE(fresh, nullptr);
  ASSERT_TRUE(this->fs().give_owner_execute(*fresh));
  ASSERT_TRUE(fresh->close());
  // 0600 with the owner's 0100 added is 0700. In the second half 0644 becomes 0744, and group and
  // others gain no right to execute.
  EXPECT_EQ(board.mode("script"), 0700u);
  std::string temporary;
  fresh = this->fs().create_temporary_beside("other", temporary);
  ASSERT_NE(fresh, nullptr);
  // The order matters in this pair: the default settings come first, and the execute bit is then
  // added to them.
  ASSERT_TRUE(this->fs().give_default_settings(*fresh));
  ASSERT_TRUE(this->fs().give_owner_execute(*fresh));
  ASSERT_TRUE(fresh->close());
  EXPECT_EQ(board.mode(temporary), 0744u);
}

// The current directory is named from the root, and relative paths are
// taken from it.
TYPED_TEST(FileSystemContractTest, CurrentDirectoryIsAbsolute) {
  auto& board = this->board_;
  std::string here;
  ASSERT_TRUE(this->fs().current_directory(here));
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(here.front(), '/');
  // The root directory is the one path that may end in a slash. For any other, a caller can add
  // "/" and a name without doubling it.
  EXPECT_TRUE(here.size() == 1 || here.back() != '/') << here;
  ASSERT_TRUE(board.write("marker", "here"));
  // The path of the memory file system does not lie on the disk, so reading through it with the
  // system's own calls makes sense for the POSIX board alone.
  if (std::is_same<TypeParam, PosixBoard>::value) {
    EXPECT_EQ(read_file(here + "/marker"), "here");
  }
}

}  // namespace
}  // namespace caps
#endif  // _WIN32
