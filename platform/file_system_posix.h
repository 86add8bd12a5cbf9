#ifndef PLATFORM_FILE_SYSTEM_POSIX_H_
#define PLATFORM_FILE_SYSTEM_POSIX_H_

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace caps {

// The file system of a POSIX machine. Every file is opened close-on-exec and
// read and written as raw bytes.
class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<ReadableFile> open_for_reading(
      const std::string& path) override;
  std::unique_ptr<WritableFile> create_or_replace(
      const std::string& path) override;
  std::unique_ptr<WritableFile> create_new(const std::string& path) override;

  std::unique_ptr<WritableFile> create_private(
      const std::string& path) override;
  bool carry_settings(ReadableFile& former, WritableFile& fresh,
                      SettingsCarried& out) override;
  bool give_default_settings(WritableFile& fresh) override;
  bool give_owner_execute(WritableFile& fresh) override;
  bool current_directory(std::string& out) override;
  bool link_chain(const std::string& path, LinkChain& out) override;

  // O_NOFOLLOW | O_NONBLOCK, then fstat; a lease break (EWOULDBLOCK) is
  // waited out as another run's lock is.
  OpenResult open_regular(const std::string& path, long& wait_left_ms,
                          std::unique_ptr<ReadableFile>& out) override;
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
  LinkResult link_open_file(ReadableFile& file,
                            const std::string& new_name) override;
  ExchangeResult exchange(const std::string& a, const std::string& b) override;
  bool keep_beside(const std::string& existing, const std::string& beside,
                   bool move, std::string& kept_path) override;

  bool same_file_system(const std::string& a, const std::string& b) override;
  bool backup_is_listing_entry(const std::string& listing,
                               const std::string& backup) override;

  std::unique_ptr<WritableFile> create_temporary_beside(
      const std::string& path, std::string& temporary_path) override;
  std::unique_ptr<WritableFile> reuse_backup_as_temporary(
      const std::string& backup, const std::string& path,
      ReadableFile& listing_file, std::string& temporary_path) override;
  void remove_stale_temporaries(const std::string& path) override;
  DirectoryListing list_directory(const std::string& directory,
                                  std::vector<std::string>& names) override;

  // A clone (FICLONE) of a whole file into an empty one where the file
  // system shares blocks, else copy_file_range, else pread and write: any
  // two files of this file system take copies.
  CopyResult copy_range(ReadableFile& from, std::int64_t offset,
                        std::int64_t length, WritableFile& to) override;

  bool change_directory(const std::string& directory) override;
  std::string absolute_path(const std::string& path) override;

  std::string last_error() override;
  long lease_break_ms() override;

  // Marks the path in the table that the interrupt handler of
  // platform/interrupt.h walks; takes effect once main has installed it.
  void remove_if_interrupted(const std::string& path, bool wanted) override;
  void hold_interrupts(bool held) override;

 private:
  ReasonSlot reason_ = std::make_shared<std::string>();
};

}  // namespace caps

#endif  // PLATFORM_FILE_SYSTEM_POSIX_H_
