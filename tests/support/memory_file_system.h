#ifndef TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
#define TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/faulty_file_system.h"

namespace caps {

// A whole file system held in memory, with the semantics of the POSIX one
// on a single device (the contract suite in
// tests/file_system_contract_test.cc runs against both): files with inode
// numbers, link counts, sizes and a modification time that every change
// moves on; directories; symbolic links; exclusive creates; renames with
// and without replacing; temporaries held against the cleanup of other runs
// while they are open. Its root is the current directory: a path that is
// absolute or climbs above it with ".." names nothing, as a missing file
// would.
// The system sees a path up to its first NUL only, and so does this one.
//
// Like FaultyFileSystem it counts every operation, runs a hook before each
// and fails one on cue, so that a fuzz target can change the board under a
// run at any step, or fail any step, at the speed of memory.
class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // Back to an empty root, every counter, hook and failure cleared.
  void clear();

  // Building and inspecting a board; these go straight through: they are
  // neither hooked, counted nor failed.
  bool make_directory(const std::string& path);
  bool make_symbolic_link(const std::string& target, const std::string& name);
  bool write_file(const std::string& path, const std::string& bytes);
  // Adds the bytes at the end of the file the path names, as a writer that
  // opens it for appending does: the file keeps its identity.
  bool append_to_file(const std::string& path, const std::string& bytes);
  // Gives the name to a new file of these bytes, as an editor that writes
  // a new file and renames it over the old one does; the old file lives on
  // under its other names and in the hands of those who hold it open.
  bool replace_file(const std::string& path, const std::string& bytes);
  // A board's writer that opens the file the path names now and appends
  // the bytes: at once, unless a read lease is held on that file, whose
  // break the open then is; the bytes then wait, bound to that file
  // whatever its names become, for finish_append(), as a writer waits in
  // the system's open until the lease is given back.
  bool begin_append(const std::string& path, const std::string& bytes);
  // Appends what begin_append held back; false where a read lease on its
  // file is still held.
  bool finish_append();
  // Cuts the file the path names to its first `size` bytes, in place.
  bool shorten_file(const std::string& path, std::size_t size);
  bool read_file(const std::string& path, std::string& bytes) const;
  // The permission bits of the file the path names.
  bool mode_of(const std::string& path, unsigned& mode) const;
  bool set_mode(const std::string& path, unsigned mode);
  // Marks a file hidden, as DOS attributes do: it then counts as missing.
  bool set_hidden(const std::string& path, bool hidden);
  // Every file and symbolic link (directories left out), as a path from
  // the root, sorted.
  std::vector<std::string> entries() const;
  // The names in one directory, directories included, sorted.
  std::vector<std::string> names_in(const std::string& directory) const;

  // Makes hard_link answer kNotSupported and link nothing, as FAT does.
  void refuse_hard_links(bool refuse) { refuse_hard_links_ = refuse; }
  // Every read of a file opened from now on returns at most this many
  // bytes; 0 for no limit.
  void limit_reads(std::size_t bytes) { read_limit_ = bytes; }
  // Makes every lease answer kNotHere, as where the system grants none.
  void refuse_leases(bool refuse) { refuse_leases_ = refuse; }
  bool leases_refused() const { return refuse_leases_; }

  // The failure on cue and the hook, as FaultyFileSystem has them.
  void fail(FsOp op, long nth = 1);
  void fail_operation_number(long n);
  bool failure_struck() const { return cue_.struck(); }
  long operation_count() const { return cue_.operations(); }
  // Called before each operation with its kind and (first) path, before it
  // is counted. What the hook does to this file system goes straight
  // through.
  std::function<void(FsOp, const std::string& path)> before_operation;
  // Counts one operation, runs the hook; true when it must fail.
  bool strikes(FsOp op, const std::string& path);

  std::unique_ptr<ReadableFile> open_for_reading(
      const std::string& path) override;
  std::unique_ptr<WritableFile> create_or_replace(
      const std::string& path) override;
  std::unique_ptr<WritableFile> create_new(const std::string& path) override;
  std::unique_ptr<WritableFile> create_private(
      const std::string& path) override;
  // Files here have permission bits and no owners: the bits are carried.
  // Only files of this file system can be carried between.
  bool carry_settings(ReadableFile& former, WritableFile& fresh,
                      SettingsCarried& out) override;
  bool give_default_settings(WritableFile& fresh) override;
  bool give_owner_execute(WritableFile& fresh) override;
  // The root, which is the current directory, is "/".
  bool current_directory(std::string& out) override;
  // Every link here is root's.
  bool link_chain(const std::string& path, LinkChain& out) override;
  // No leases here: nothing is waited for.
  OpenResult open_regular(const std::string& path, long& wait_left_ms,
                          std::unique_ptr<ReadableFile>& out) override;
  // The links among the path's own directories (not those inside their
  // targets), every one root's in a directory only root writes.
  bool directory_links(const std::string& path,
                       std::vector<DirectoryLink>& out) override;
  bool plain_file_exists(const std::string& path) override;
  bool is_symbolic_link(const std::string& path) override;
  bool identity(const std::string& path, FileIdentity& out) override;
  bool remove(const std::string& path) override;
  bool rename_no_replace(const std::string& from,
                         const std::string& to) override;
  bool rename_replacing(const std::string& from,
                        const std::string& to) override;
  // Swaps two entries in one step, as renameat2 with RENAME_EXCHANGE.
  ExchangeResult exchange(const std::string& a, const std::string& b) override;
  LinkResult hard_link(const std::string& existing,
                       const std::string& new_name) override;
  LinkResult link_open_file(ReadableFile& file,
                            const std::string& new_name) override;
  bool keep_beside(const std::string& existing, const std::string& beside,
                   bool move, std::string& kept_path) override;
  bool same_file_system(const std::string& a, const std::string& b) override;
  bool backup_is_listing_entry(const std::string& listing,
                               const std::string& backup) override;
  std::unique_ptr<WritableFile> create_temporary_beside(
      const std::string& path, std::string& temporary_path) override;
  void remove_stale_temporaries(const std::string& path) override;
  DirectoryListing list_directory(const std::string& directory,
                                  std::vector<std::string>& names) override;
  // The kernel's default.
  long lease_break_ms() override { return refuse_leases_ ? 0 : 45000; }

  // The file behind an entry; shared with the open files.
  struct Inode {
    std::uint64_t number = 0;
    bool directory = false;
    bool hidden = false;
    std::string bytes;
    std::uint64_t links = 0;
    std::int64_t modified_ns = 0;
    // The permission bits; a new file gets 0666 less a umask of 022.
    unsigned mode = 0644;
    // Open temporaries hold their file against remove_stale_temporaries.
    int holds = 0;
    // Files open for writing, and the rewrite locks taken through it.
    int writers = 0;
    int locks = 0;
    // Every open file of it, and how many opens, and opens for writing,
    // were ever made: a lease taken sees a later open as its break.
    int readers = 0;
    std::uint64_t opens_made = 0;
    std::uint64_t write_opens_made = 0;
    int read_leases = 0;
  };

 private:
  struct Entry {
    std::shared_ptr<Inode> inode;  // null for a symbolic link
    std::string link_target;
  };
  // Where a path leads: the canonical key of its last entry ("" is the
  // root) and that entry when there is one.
  struct Resolved {
    bool ok = false;
    std::string key;
    Entry* entry = nullptr;
  };
  // A new file where no entry of that name is; `mode` null for the mode of
  // any new file.
  std::unique_ptr<WritableFile> create_exclusive(const std::string& path,
                                                 const unsigned* mode);

  Resolved resolve(const std::string& path, bool follow_last);
  const Entry* find_followed(const std::string& path) const;
  std::shared_ptr<Inode> new_inode(bool directory);
  void touch(Inode& inode);
  bool parent_is_directory(const std::string& key) const;
  void put(const std::string& key, Entry entry);
  void drop(const std::string& key);
  std::string holding_directory_key(const std::string& path);
  std::string next_suffix();
  std::unique_ptr<WritableFile> writable(std::shared_ptr<Inode> inode,
                                         const std::string& path,
                                         bool hold);

  std::map<std::string, Entry> entries_;
  std::uint64_t next_inode_ = 1;
  std::int64_t clock_ns_ = 0;
  unsigned long long suffixes_ = 0;
  bool refuse_hard_links_ = false;
  bool refuse_leases_ = false;
  std::size_t read_limit_ = 0;
  std::shared_ptr<Inode> held_append_;
  std::string held_bytes_;

  FailureCue cue_;
};

}  // namespace caps

#endif  // TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
