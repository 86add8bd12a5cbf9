#ifndef TESTS_SUPPORT_TEMP_DIR_H_
#define TESTS_SUPPORT_TEMP_DIR_H_

#include <string>
#include <vector>

namespace caps {

// A fresh, empty directory that is the current directory while the object
// lives (the programs work with paths relative to it). The destructor goes
// back to the former current directory and removes the tree.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Absolute path of the directory, without a trailing separator.
  const std::string& path() const { return path_; }
  // An entry of the directory as the system names it from the root (the
  // programs' messages name start-up files so).
  std::string path_of(const std::string& name) const {
#ifdef _WIN32
    return path_ + "\\" + name;
#else
    return path_ + "/" + name;
#endif
  }

 private:
  std::string path_;
  std::string previous_directory_;
};

// Writes the bytes as they are, replacing any file of that name.
bool write_file(const std::string& path, const std::string& bytes);
// Adds the bytes to the end of the file.
bool append_file(const std::string& path, const std::string& bytes);
// The file's raw bytes; empty when it cannot be read.
std::string read_file(const std::string& path);
// True when an entry of that name exists, a dangling symbolic link included.
bool file_exists(const std::string& path);
// The names in a directory, "." and ".." left out, sorted.
std::vector<std::string> list_directory(const std::string& path = ".");

}  // namespace caps

#endif  // TESTS_SUPPORT_TEMP_DIR_H_
