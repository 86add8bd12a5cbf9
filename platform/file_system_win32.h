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

  // Two drive letters are two file systems, even where one volume lies
  // behind both: DOS never renamed from one drive to another either.
  bool same_file_system(const std::string& a, const std::string& b) override;
  bool backup_is_listing_entry(const std::string& listing,
                               const std::string& backup) override;

  // The temporary is open without sharing its deletion, which is what holds
  // it against the cleanup of other runs: no name can be removed while such
  // a handle is open.
  std::unique_ptr<WritableFile> create_temporary_beside(
      const std::string& path, std::string& temporary_path) override;
  void remove_stale_temporaries(const std::string& path) override;

  // Marks the path for the Ctrl-C handler of platform/interrupt.h; takes
  // effect once main has installed it.
  void remove_if_interrupted(const std::string& path, bool wanted) override;
};

}  // namespace caps

#endif  // PLATFORM_FILE_SYSTEM_WIN32_H_
