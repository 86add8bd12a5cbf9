#ifndef FUZZ_FUZZ_FILE_SYSTEM_H_
#define FUZZ_FUZZ_FILE_SYSTEM_H_

#include <cstddef>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace caps {

// The real file system, kept inside the current directory: the targets feed
// the programs paths made of arbitrary bytes, and none of them may reach a
// file outside the scratch directory. A path that is absolute or climbs out
// with ".." is answered as a missing file would be. Besides, hard links can
// be refused (as FAT refuses them, to force the copy order of the backup),
// and every read can be cut short, so that the text reader meets the ends of
// its buffer at every place of its input.
class FuzzFileSystem : public FileSystem {
 public:
  FuzzFileSystem();

  void refuse_hard_links(bool refuse) { refuse_hard_links_ = refuse; }
  // Every read of a file opened from now on returns at most this many
  // bytes; 0 for no limit.
  void limit_reads(std::size_t bytes) { read_limit_ = bytes; }

  // True for a path that stays inside the current directory.
  static bool is_confined(const std::string& path);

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
  bool same_file_system(const std::string& a, const std::string& b) override;
  bool backup_is_listing_entry(const std::string& listing,
                               const std::string& backup) override;
  std::unique_ptr<WritableFile> create_temporary_beside(
      const std::string& path, std::string& temporary_path) override;
  void remove_stale_temporaries(const std::string& path) override;
  DirectoryListing list_directory(const std::string& directory,
                                  std::vector<std::string>& names) override;
  void remove_if_interrupted(const std::string& path, bool wanted) override;
  long lease_break_ms() override;

 private:
  std::unique_ptr<FileSystem> real_;
  bool refuse_hard_links_ = false;
  std::size_t read_limit_ = 0;
};

// The whole of a file, through the file system; false when it cannot be
// read.
bool read_whole_file(FileSystem& fs, const std::string& path,
                     std::string& bytes);
bool write_whole_file(FileSystem& fs, const std::string& path,
                      const std::string& bytes);

}  // namespace caps

#endif  // FUZZ_FUZZ_FILE_SYSTEM_H_
