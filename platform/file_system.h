#ifndef PLATFORM_FILE_SYSTEM_H_
#define PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace caps {

// What names one file on disk, and what shows that it changed.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;

  bool same_file(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
  bool unchanged(const FileIdentity& other) const {
    return same_file(other) && size == other.size &&
           modified_ns == other.modified_ns;
  }
};

// A file open for reading raw bytes. Closed when destroyed.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to `size` bytes; returns the count, 0 at the end, -1 on error.
  virtual long read(char* buffer, std::size_t size) = 0;
  // Back to the first byte; false on error.
  virtual bool rewind() = 0;
  // Identity of the open file itself (not of whatever its name names now).
  virtual bool identity(FileIdentity& out) = 0;
};

// A file open for writing raw bytes. Destroying it without close() closes it
// and ignores any error.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all `size` bytes or fails.
  virtual bool write(const char* data, std::size_t size) = 0;
  // Pushes the written bytes to the disk itself (fsync).
  virtual bool flush_to_disk() = 0;
  // Closes the file; false when the close reports an error.
  virtual bool close() = 0;
  // Identity of the open file itself.
  virtual bool identity(FileIdentity& out) = 0;
};

// Why a hard link was not made.
enum class LinkResult {
  kLinked,
  kExists,        // the new name is taken; nothing was replaced
  kNotSupported,  // the file system has no hard links (FAT)
  kFailed,        // any other error
};

// The file operations of both programs. Paths are the bytes from the board's
// files, passed to the system unchanged; relative paths are relative to the
// current directory.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a file for reading raw bytes (text files are read through the DOS
  // text reader on top of this); null on failure.
  virtual std::unique_ptr<ReadableFile> open_for_reading(
      const std::string& path) = 0;
  // Creates the file, or empties an existing one; null on failure.
  virtual std::unique_ptr<WritableFile> create_or_replace(
      const std::string& path) = 0;
  // Creates a new file; fails when any entry of that name exists, a
  // dangling symbolic link included. Permissions 0666 less the umask.
  virtual std::unique_ptr<WritableFile> create_new(const std::string& path) = 0;

  // True for a regular file (through symbolic links). A directory, any other
  // kind of entry, a missing one, and where the file system keeps DOS
  // attributes a file marked hidden or system, count as missing.
  virtual bool plain_file_exists(const std::string& path) = 0;
  // True when the last component of the path is a symbolic link.
  virtual bool is_symbolic_link(const std::string& path) = 0;
  // Identity of the file the path names, through symbolic links.
  virtual bool identity(const std::string& path, FileIdentity& out) = 0;

  virtual bool remove(const std::string& path) = 0;
  // Never replaces an existing file; fails between file systems.
  virtual bool rename_no_replace(const std::string& from,
                                 const std::string& to) = 0;
  // Replaces `to` (the entry itself, even a symbolic link) in one atomic
  // step.
  virtual bool rename_replacing(const std::string& from,
                                const std::string& to) = 0;
  // Makes `new_name` a second name of the file `existing`; never replaces.
  virtual LinkResult hard_link(const std::string& existing,
                               const std::string& new_name) = 0;

  // True when the directories that hold the two paths lie on the same file
  // system (where a rename between them can work).
  virtual bool same_file_system(const std::string& a, const std::string& b) = 0;
  // True when deleting `backup` would take the listing away: `backup` is one
  // of the entries that `listing` passes through (the listing's own entry and
  // each entry its trailing symbolic links lead to, down to the file), or it
  // is the same single-linked regular file spelled another way. A second hard
  // link of the file is not such an entry.
  virtual bool backup_is_listing_entry(const std::string& listing,
                                       const std::string& backup) = 0;

  // Creates, exclusively, a temporary file beside `path` named
  // ".<file name of path>.rewrite-XXXXXX" (six random letters and digits),
  // with the permissions of any new file, and holds it against the cleanup
  // of other runs until it is closed. Null on failure.
  virtual std::unique_ptr<WritableFile> create_temporary_beside(
      const std::string& path, std::string& temporary_path) = 0;
  // Removes the temporaries of that form beside `path` that no running
  // program holds.
  virtual void remove_stale_temporaries(const std::string& path) = 0;

  // Marks a file the program is writing (a temporary, a backup copy not yet
  // complete) for removal should the run be interrupted, or unmarks it once
  // it is complete or gone.
  virtual void remove_if_interrupted(const std::string& path, bool wanted) {
    (void)path;
    (void)wanted;
  }
};

// The file system of the machine the program runs on.
std::unique_ptr<FileSystem> open_system_file_system();

// The part of a path up to and including its last separator ("" for none).
std::string directory_part(const std::string& path);
// The part of a path after its last separator.
std::string file_name_part(const std::string& path);
// True for a name of the form ".<name>.rewrite-XXXXXX".
bool is_temporary_name_of(const std::string& candidate,
                          const std::string& file_name);
// The temporary name for `file_name` with the given six-character suffix.
std::string temporary_name_of(const std::string& file_name,
                              const std::string& suffix);
constexpr std::size_t kTemporarySuffixLength = 6;
// The suffix a temporary's name gets from random bytes: lower-case letters
// and digits only, so that two names stay distinct on a file system that
// ignores letter case.
std::string temporary_suffix_from(const unsigned char (&bytes)[kTemporarySuffixLength]);
// Where the system gives no random bytes, spreads a seed made of the clock
// and the process id over the bytes: names still differ from run to run, and
// a clash only costs another attempt.
void spread_seed(unsigned long long seed, unsigned char* bytes, std::size_t count);

}  // namespace caps

#endif  // PLATFORM_FILE_SYSTEM_H_
