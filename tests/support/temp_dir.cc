/*
 * Gives a test its own current directory and small file helpers, whose relative paths then land
 * there. The constructor remembers the old directory before entering the new one; the destructor
 * returns and then deletes the tree. The current directory belongs to the whole process, so nested
 * objects must end in reverse order.
 */
#include "tests/support/temp_dir.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace caps {

namespace {

std::string current_directory() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
}

// A nonzero result stops the walk, so the first entry that cannot be removed ends the cleanup.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path);
}

// Lets the removal into directories a test made unreadable.
int open_up(const char* path, const struct stat* st, int type, struct FTW*) {
  if (type == FTW_D || type == FTW_DNR) ::chmod(path, st->st_mode | 0700);
  return 0;
}

}  // namespace

TempDir::TempDir() : previous_directory_(current_directory()) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
      "/caps-test-XXXXXX";
  // mkdtemp fills in the X's within the string itself. On failure path_ stays empty, which tells
  // the destructor there is nothing to delete.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory from " << pattern;
    return;
  }
  path_ = pattern;
  if (::chdir(path_.c_str()) != 0) {
    ADD_FAILURE() << "cannot change to " << path_;
  }
}

TempDir::~TempDir() {
  if (::chdir(previous_directory_.c_str()) != 0) {
    ADD_FAILURE() << "cannot change back to " << previous_directory_;
  }
  // Permissions are opened in a first walk; the second takes contents before their directory,
  // since only empty directories can be removed. FTW_PHYS keeps both from following symbolic links
  // out of the tree.
  if (path_.empty()) return;
  ::nftw(path_.c_str(), open_up, 16, FTW_PHYS);
  ::nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

bool append_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// A missing file reads as an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_directory(const std::string& path) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return names;
  while (const struct dirent* entry = ::readdir(directory)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  // readdir promises no order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace caps
