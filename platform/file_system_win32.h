#ifndef PLATFORM_FILE_SYSTEM_WIN32_H_
#define PLATFORM_FILE_SYSTEM_WIN32_H_

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace caps {

// The file system of a Windows machine, on the Win32 API. Paths go to the
// ANSI functions byte for byte; every file is read and written as raw
// bytes, never through the C runtime's text mode; no handle is inherited
// by a child process.
class Win32FileSystem : public FileSystem {
 public:
  std::unique_ptr<ReadableFile> open_for_reading(
      const std::string& path) override;
  std::unique_ptr<WritableFile> create_or_replace(
      const std::string& path) override;
  // New files get the attributes of any new file (none set).
  std::unique_ptr<WritableFile> create_new(const std::string& path) override;

  // Open also for setting the access list (carry_settings).
  std::unique_ptr<WritableFile> create_private(
      const std::string& path) override;
  // The attributes other than hidden, system and read-only, and the access
  // list; the owner stays this process's. Whether more users could read
  // the new file is not judged here.
  bool carry_settings(ReadableFile& former, WritableFile& fresh,
                      SettingsCarried& out) override;
  bool give_default_settings(WritableFile& fresh) override;
  bool give_owner_execute(WritableFile& fresh) override;
  bool current_directory(std::string& out) override;
  bool link_chain(const std::string& path, LinkChain& out) override;
  // Opened with FILE_FLAG_OPEN_REPARSE_POINT and judged on the handle: a
  // reparse point, a directory or anything but a disk file is no regular
  // file. Windows grants no leases, so nothing is waited for.
  OpenResult open_regular(const std::string& path, long& wait_left_ms,
                          std::unique_ptr<ReadableFile>& out) override;
  // Links on Windows have no owner to judge by: none are given.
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
  LinkResult hard_link(const std::string& existing,
                       const std::string& new_name) override;
  // Windows links names only: the open file's own path, from its handle,
  // is linked, and the new name is checked against the handle (and
  // removed where another file took that path meanwhile).
  LinkResult link_open_file(ReadableFile& file,
                            const std::string& new_name) override;
  // No swap of two names: exchange() answers kNotSupported, and the rewrite
  // renames. A file this program writes is renamed through its own handle,
  // with POSIX semantics where the system has them.
  bool renames_over_open_files() const override { return false; }
  bool keep_beside(const std::string& existing, const std::string& beside,
                   bool move, std::string& kept_path) override;

  // Two drive letters are two file systems, even where one volume lies
  // behind both: DOS never renamed from one drive to another either.
  bool same_file_system(const std::string& a, const std::string& b) override;
  bool backup_is_listing_entry(const std::string& listing,
                               const std::string& backup) override;

  // The cleanup of other runs removes only a temporary that it can open
  // sharing nothing, which no open handle allows: that is what holds a
  // temporary against it while it is written.
  std::unique_ptr<WritableFile> create_temporary_beside(
      const std::string& path, std::string& temporary_path) override;
  void remove_stale_temporaries(const std::string& path) override;
  DirectoryListing list_directory(const std::string& directory,
                                  std::vector<std::string>& names) override;

  bool change_directory(const std::string& directory) override;
  std::string absolute_path(const std::string& path) override;

  std::string last_error() override;

  // Marks the path for the Ctrl-C handler of platform/interrupt.h; takes
  // effect once main has installed it.
  void remove_if_interrupted(const std::string& path, bool wanted) override;
  void hold_interrupts(bool held) override;

 private:
  ReasonSlot reason_ = std::make_shared<std::string>();
};

}  // namespace caps

#endif  // PLATFORM_FILE_SYSTEM_WIN32_H_
