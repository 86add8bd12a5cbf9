#ifndef PLATFORM_FILE_SYSTEM_H_
#define PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// How a wait on a file ended.
enum class WaitResult {
  kDone,          // what was waited for holds now
  kTimedOut,      // it did not before the time was up
  kNotSupported,  // the system cannot give or tell it for this file
};

// What asking for a lease on an open file came to.
enum class LeaseResult {
  kTaken,
  // Another open of the file stands in the way (a writer, for a read
  // lease; any other open, for a write lease): EAGAIN.
  kBusy,
  // No lease can be had on this file here: another user's file without the
  // lease capability (EACCES), a file system that keeps none (EINVAL), a
  // network file system (whose leases stop no writer on another machine),
  // a system without leases (Windows).
  kNotHere,
};

// What a look at a lease this file holds found.
enum class LeaseLook {
  kHeld,
  // Another process's open waits for it to be given back (a break is
  // pending), or the system took it away after its lease-break time; a
  // failed look counts as one.
  kBroken,
};

// Where a file system and the files it opened keep the reason of their
// latest failure.
using ReasonSlot = std::shared_ptr<std::string>;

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

  // Takes, through this very open file, the lock that keeps two runs from
  // rewriting one listing at once (flock; on Windows one byte past any end
  // of the file, which keeps no writer from appending). The lock goes with
  // the file. A lock another run holds is waited for at most `wait_left_ms`,
  // and the time waited is taken off it. kNotSupported where the file
  // system keeps no such locks.
  virtual WaitResult lock_for_rewrite(long& wait_left_ms) {
    (void)wait_left_ms;
    return WaitResult::kNotSupported;
  }
  // Waits at most `timeout_ms` until no process holds this file open for
  // writing (Linux: a read lease, granted only then, taken and given back
  // at once; Windows: a second handle that shares no writing). kDone then:
  // every write of any writer that had it open is complete. kNotSupported
  // where the system cannot tell (not the file's owner, a network file).
  virtual WaitResult wait_until_no_writer(long timeout_ms) {
    (void)timeout_ms;
    return WaitResult::kNotSupported;
  }

  // A read lease through this very open file (Linux F_SETLEASE F_RDLCK):
  // granted only while no process has the file open for writing; from
  // then on an open of the file for writing waits in the system's open,
  // bound to this file whatever its name names meanwhile, until the lease
  // is given back (or the system's lease-break time is up). kBusy is tried
  // again for at most `wait_left_ms`, and the time waited is taken off it.
  // The lease goes with the file.
  virtual LeaseResult take_read_lease(long& wait_left_ms) {
    (void)wait_left_ms;
    return LeaseResult::kNotHere;
  }
  // Whether the lease taken above still holds, no opener waiting for it
  // (F_GETLEASE answers F_RDLCK). Read after a break, never from a signal.
  virtual LeaseLook look_at_lease() { return LeaseLook::kBroken; }
  // Gives the lease back, if one is held: openers waiting for it go on.
  virtual void give_back_lease() {}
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
  // Makes the next write go `offset` bytes from the start, past the end
  // too (the bytes between then read as zeros until written). False on
  // error; this default, for a file written from start to end alone, is
  // always false.
  virtual bool seek(std::int64_t offset) {
    (void)offset;
    return false;
  }
  // Closes the file; false when the close reports an error.
  virtual bool close() = 0;
  // Identity of the open file itself.
  virtual bool identity(FileIdentity& out) = 0;
  // From now on each write goes to the end of the file as it is at that
  // moment, in one step with any other appending writer (O_APPEND): the
  // file can take lines from the board and from this run alike.
  virtual bool append_from_now() { return false; }
  // Starts what was written so far on its way to the disk, without waiting
  // for it (on POSIX its whole flush, in a thread of the file's own): a
  // hint for a file whose flush comes a little later, so that the flushes
  // of several files overlap. Nothing is promised; only flush_to_disk()
  // tells.
  virtual void start_writeback() {}
  // Cuts the file at the furthest byte written through this object. A file
  // made fresh ends there already; one taken over with bytes in it (see
  // FileSystem::reuse_backup_as_temporary) keeps those beyond the new ones
  // until this is called. False where the cut failed.
  virtual bool end_after_written() { return true; }

  // A write lease through this very open file (Linux F_SETLEASE F_WRLCK):
  // granted only while this is the file's only open, by any process; from
  // then on any other open of the file waits in the system's open until the
  // lease is given back (or the system's lease-break time is up). Never
  // waited for: kBusy at once. The lease goes with the file.
  virtual LeaseResult take_write_lease() { return LeaseResult::kNotHere; }
  // Whether the lease still holds, no opener waiting for it (F_GETLEASE
  // answers F_WRLCK).
  virtual LeaseLook look_at_lease() { return LeaseLook::kBroken; }
  virtual void give_back_lease() {}
};

// What a swap of two names came to.
enum class ExchangeResult {
  kExchanged,
  kNotSupported,  // the system or the file system swaps no names; nothing done
  kFailed,        // any other error; nothing done
};

// Why a hard link was not made.
enum class LinkResult {
  kLinked,
  kExists,        // the new name is taken; nothing was replaced
  kNotSupported,  // the file system has no hard links (FAT)
  kFailed,        // any other error
};

// How a copy between two open files ended.
enum class CopyResult {
  kCopied,
  kNotSupported,  // nothing was copied: the caller copies by read and write
  kReadFailed,
  kWriteFailed,
};
// The length of a copy that goes on to the end of the file.
constexpr std::int64_t kToTheEnd = -1;
// What carry_settings could not give the new file.
struct AttributeNote {
  std::string name;    // "user.comment", "system.posix_acl_access"
  std::string reason;  // the system's text: "Operation not supported"
};
struct SettingsCarried {
  // The new file still belongs to another user than the former one: this
  // process may not give files away. `owner_reason` says why.
  bool owner_differs = false;
  std::string owner_reason;
  // The same for the group, where the user is no member of the former's.
  bool group_differs = false;
  std::string group_reason;
  std::vector<AttributeNote> attributes_not_copied;
  // Judged on the new file as it now is, whatever the calls answered: it
  // would be readable by users who could not read the former file.
  bool more_readable = false;
};

// The symbolic links a path passes through at its end, down to the file.
struct LinkStep {
  std::string path;
  long long owner = -1;     // the link's owner; -1 where the system has none
  bool by_superuser = false;  // the link belongs to root
};
struct LinkChain {
  // Each symbolic link from the path itself on; empty for a path that is no
  // link.
  std::vector<LinkStep> links;
  // The entry the last link leads to (the path itself without links), as a
  // path the file operations take.
  std::string final_path;
  bool final_exists = false;  // false for a dangling link or a missing path
  long long final_owner = -1;
  // The file the chain was judged to end at, where it has links and ends
  // at a file: a later open of final_path must find this very file.
  FileIdentity final_file;
};

// A symbolic link among the directories a path passes through, with what
// tells who could have put it there and whose directory it leads to.
struct DirectoryLink {
  std::string path;  // the link, as the path spells it up to there
  long long owner = -1;
  // The directory that holds the link: its owner, and whether a group or
  // other write bit or an access list entry lets other users write in it.
  long long holder_owner = -1;
  bool holder_writable_by_others = false;
  // The directory the link leads to.
  long long target_owner = -1;
};

// How an open of a file for its rewrite went.
enum class OpenResult {
  kOpened,
  kBusy,        // another program held a lease on it all the time allowed
  kNotRegular,  // the name is a symbolic link, or no regular file
  kFailed,      // any other error, a missing file among them
};

// What listing a directory came to.
enum class DirectoryListing {
  kListed,
  kMissing,  // the path names no directory (nothing there, or a file)
  kFailed,   // a directory that could not be read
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

  // Opens the entry the path names for reading raw bytes, as the file a
  // rewrite reads: a final symbolic link is not followed (O_NOFOLLOW), the
  // open does not wait for a FIFO's writer or a device (O_NONBLOCK, cleared
  // once open), and the file is given only where the open file itself is a
  // regular one (kNotRegular otherwise). An open refused because another
  // program holds a lease on the file is tried again for at most
  // `wait_left_ms`, and the time waited is taken off it (kBusy when it is
  // spent).
  virtual OpenResult open_regular(const std::string& path, long& wait_left_ms,
                                  std::unique_ptr<ReadableFile>& out) = 0;

  // True for a regular file (through symbolic links). A directory, any other
  // kind of entry, a missing one, and where the file system keeps DOS
  // attributes a file marked hidden or system, count as missing.
  virtual bool plain_file_exists(const std::string& path) = 0;
  // Creates a new file as create_new does, but readable and writable by its
  // owner alone (0600), for a file that gets the settings of another one
  // (carry_settings) before its first byte.
  virtual std::unique_ptr<WritableFile> create_private(
      const std::string& path) = 0;

  // Gives `fresh`, a file this run created and has not written yet, the
  // settings of the open file `former`: where the system has them, the owner
  // and group (as far as the process may set them), the extended
  // attributes (ACLs among them; entries `fresh` inherited from its
  // directory's default ACL go unless `former` has them too), and the
  // permission bits, set-user-ID and set-group-ID only where owner and group
  // were both kept. On Windows, the attributes other than hidden and system,
  // and the security descriptor's access list. What could not be kept is
  // in `out`; false only when the settings of either file cannot be read
  // at all. The caller must not use a file that is more readable.
  virtual bool carry_settings(ReadableFile& former, WritableFile& fresh,
                              SettingsCarried& out) = 0;
  // Gives a file made by create_private or create_temporary_beside the
  // permissions any new file gets (0666 less the umask).
  virtual bool give_default_settings(WritableFile& fresh) = 0;
  // Adds execute permission for the owner of a file this run created and
  // has not put in place yet, for a script the owner runs; no other bit
  // changes. True where there is nothing to add: a system without
  // permission bits (Windows) runs a file by its name alone. This default
  // adds nothing and answers false.
  virtual bool give_owner_execute(WritableFile& fresh) {
    (void)fresh;
    return false;
  }
  // The absolute path of the current directory, as the system names it,
  // without a trailing separator but for the root. False where it cannot be
  // told (the directory was removed, a name longer than the system gives);
  // this default never tells.
  virtual bool current_directory(std::string& out) {
    (void)out;
    return false;
  }

  // The symbolic links at the end of the path and the file they lead to;
  // false when a link cannot be read, or the chain loops. Where the system
  // keeps no owners of links, the chain is empty and the path its own end.
  virtual bool link_chain(const std::string& path, LinkChain& out) = 0;

  // Every symbolic link among the directories the path passes through
  // before its last component (in the links' own targets too), in the
  // order they are met; judged on the entries opened one by one, never by
  // a second lookup of a name. False when a component cannot be opened
  // for any other reason than being missing (the walk ends there), or the
  // links loop. Where the system keeps no owners of links, none.
  virtual bool directory_links(const std::string& path,
                               std::vector<DirectoryLink>& out) = 0;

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
  // Makes `new_name` a second name of the open file itself, whatever its
  // own name names by now (Linux: linkat of the descriptor, AT_EMPTY_PATH,
  // else through /proc/self/fd); never replaces. kNotSupported as
  // hard_link gives it, and where the system links no open file.
  virtual LinkResult link_open_file(ReadableFile& file,
                                    const std::string& new_name) = 0;
  // Swaps the files that two names of one directory name, in one atomic
  // step (Linux renameat2 with RENAME_EXCHANGE): each name then names the
  // other's file. Both must exist.
  virtual ExchangeResult exchange(const std::string& a, const std::string& b) {
    (void)a;
    (void)b;
    return ExchangeResult::kNotSupported;
  }
  // False where a rename cannot replace a file that is open (Windows,
  // whose renames are refused while any handle of the file is open): the
  // caller then lets the file go before the rename.
  virtual bool renames_over_open_files() const { return true; }
  // Gives the file `existing` a name that no run ever removes,
  // ".<file name of beside>.kept-XXXXXX" beside `beside` (six random
  // letters and digits), by moving that name (`move`) or as a second hard
  // link; never replaces anything. False when neither can be done.
  virtual bool keep_beside(const std::string& existing,
                           const std::string& beside, bool move,
                           std::string& kept_path) {
    (void)existing;
    (void)beside;
    (void)move;
    (void)kept_path;
    return false;
  }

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
  // readable and writable by its owner alone (0600, as create_private),
  // and holds it against the cleanup
  // of other runs until it is closed. Null on failure.
  virtual std::unique_ptr<WritableFile> create_temporary_beside(
      const std::string& path, std::string& temporary_path) = 0;
  // Takes the old backup, in place of its removal, as the temporary the new
  // listing beside `path` is written into: renamed, exclusively, to a
  // temporary name as create_temporary_beside gives (in `temporary_path`),
  // opened for writing from its first byte and held as that one is, so that
  // the new bytes go where the old ones were and no blocks are freed and
  // taken again. Only where that gives no user anything: the backup is a
  // regular file beside `path` with no other link, no extended attributes,
  // no set-ID bits, no lock held on it, and the owner, group and
  // permissions of `listing_file`, the listing as this run opened it. Null
  // where it is not taken; then the backup is still there, or, where it
  // was renamed before a check failed, removed. Its bytes beyond the new
  // ones stay until WritableFile::end_after_written. This default takes
  // none.
  virtual std::unique_ptr<WritableFile> reuse_backup_as_temporary(
      const std::string& backup, const std::string& path,
      ReadableFile& listing_file, std::string& temporary_path) {
    (void)backup;
    (void)path;
    (void)listing_file;
    (void)temporary_path;
    return nullptr;
  }
  // Removes the temporaries of that form beside `path` that no running
  // program holds.
  virtual void remove_stale_temporaries(const std::string& path) = 0;

  // Appends to `to` the bytes of `from` that start at `offset`: `length` of
  // them, or all up to its end (kToTheEnd), inside the system where it can
  // (a clone of the whole file, a copy from page to page) so that they need
  // not pass through the caller. The read position of `from` does not move.
  // A `from` that ends before `length` bytes is a read failure.
  // kNotSupported, with nothing written, where these two files take no such
  // copies at all: the answer depends on the files alone, never on the
  // range, so a copy of no bytes asks, and the caller then copies by read
  // and write. This default takes none.
  virtual CopyResult copy_range(ReadableFile& from, std::int64_t offset,
                                std::int64_t length, WritableFile& to) {
    (void)from;
    (void)offset;
    (void)length;
    (void)to;
    return CopyResult::kNotSupported;
  }

  // The names of the entries of a directory ("" is the current one), of
  // every kind, "." and ".." left out, in no particular order; the bytes as
  // the system gives them. `names` is emptied first. Only kListed leaves
  // names in it.
  virtual DirectoryListing list_directory(const std::string& directory,
                                          std::vector<std::string>& names) = 0;

  // Makes `directory` the current directory of the process, against which
  // every relative path is taken from then on; false, with last_error()
  // saying why, where it cannot be entered. This default enters none.
  virtual bool change_directory(const std::string& directory) {
    (void)directory;
    return false;
  }
  // The path as one from the root of this machine, for a message that must
  // say where a file was looked for: a relative path is taken from the
  // current directory, and nothing is looked up or resolved (a missing
  // file still has its path). The path itself where the system cannot
  // tell, as in this default, and for the empty path, which names none.
  virtual std::string absolute_path(const std::string& path) { return path; }

  // The system's text for why the latest operation of this file system, or
  // of a file it opened, failed ("Permission denied", "No space left on
  // device"); empty when it succeeded or the system gave no reason. The
  // operations that fail or succeed set it, the queries that only answer
  // (is_symbolic_link, backup_is_listing_entry) and the cleanups that
  // report nothing leave it, so read it right after the failure, before any
  // cleanup call.
  virtual std::string last_error() { return {}; }

  // How long the system lets an open wait for a lease to be given back
  // before it takes the lease away (Linux /proc/sys/fs/lease-break-time);
  // 0 where it grants no leases.
  virtual long lease_break_ms() { return 0; }

  // Marks a file the program is writing (a temporary, a backup copy not yet
  // complete) for removal should the run be interrupted, or unmarks it once
  // it is complete or gone.
  virtual void remove_if_interrupted(const std::string& path, bool wanted) {
    (void)path;
    (void)wanted;
  }
  // Holds an interrupt back (it waits, and comes once released) from before
  // a file that is marked above is created until it is marked; holds nest.
  virtual void hold_interrupts(bool held) { (void)held; }
};

// Holds interrupts back while it lives: the create of a file and its
// marking for removal go in one such scope.
class InterruptHold {
 public:
  explicit InterruptHold(FileSystem& fs) : fs_(fs) { fs_.hold_interrupts(true); }
  ~InterruptHold() { fs_.hold_interrupts(false); }
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;

 private:
  FileSystem& fs_;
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
// How one try at a new name went.
enum class NameTry { kMade, kTaken, kFailed };
// keep_beside() on either system: tries names of its form beside `beside`,
// each with a fresh suffix from `suffix`, through `make`, until one is made
// or a try fails otherwise, for at most a few names.
bool make_kept_name(const std::string& beside,
                    const std::function<std::string()>& suffix,
                    const std::function<NameTry(const std::string&)>& make,
                    std::string& kept_path);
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
