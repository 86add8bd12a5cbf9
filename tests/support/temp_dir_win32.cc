// The temporary board directory of tests/support/temp_dir.h on Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace caps {

namespace {

constexpr int kNameAttempts = 100;

// On success the call returns the length without the ending NUL, and for a buffer that is too
// small the size it needs, so a length from 1 to below the buffer size is the one usable answer.
// Anything else falls back to the root of C:.
std::string current_directory() {
  char buffer[MAX_PATH * 4];
  DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  return length > 0 && length < sizeof buffer ? std::string(buffer, length)
                                              : std::string("C:\\");
}

std::string temporary_base() {
  char buffer[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof buffer, buffer);
  std::string base = length > 0 && length < sizeof buffer
                         ? std::string(buffer, length)
                         : std::string(".\\");
  // Callers append a name directly to the result, so it has to end in a separator.
  if (base.back() != '\\' && base.back() != '/') base += '\\';
  return base;
}

// The same seed gives the same six characters. The letter is picked from the upper bits because
// the low bits of such a generator repeat after a few steps; the minus one keeps the array's
// ending NUL out of the choice.
std::string random_suffix(unsigned seed) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    seed = seed * 1103515245u + 12345u;
    suffix += kLetters[(seed >> 16) % (sizeof kLetters - 1)];
  }
  return suffix;
}

// The entries of a directory, "." and ".." left out.
std::vector<WIN32_FIND_DATAA> entries_of(const std::string& directory) {
  // The whole listing is gathered and the search closed before the caller sees it, so remove_tree
  // can delete entries without disturbing a running search. A directory that cannot be searched
  // gives an empty list.
  std::vector<WIN32_FIND_DATAA> entries;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") entries.push_back(found);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return entries;
}

// Removes a tree, files a test marked read-only, hidden or system too; a
// link to a directory is removed, not followed.
void remove_tree(const std::string& directory) {
  for (const WIN32_FIND_DATAA& entry : entries_of(directory)) {
    std::string path = directory + "\\" + entry.cFileName;
    // A read-only file cannot be deleted, so the attributes are cleared first. The tests below use
    // the attributes saved in the listing, which this call does not change.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    bool is_directory =
        (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    bool is_link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (is_directory && !is_link) {
      remove_tree(path);
    } else if (is_directory) {
      RemoveDirectoryA(path.c_str());
    } else {
      DeleteFileA(path.c_str());
    }
  }
  // Works on an empty directory alone, hence after the loop. Failures in here are not reported.
  RemoveDirectoryA(directory.c_str());
}

}  // namespace

// The former directory is saved before anything changes. If no name can be made, path_ stays empty
// and the current directory is left as it was, which the destructor relies on to know there is no
// tree to remove.
TempDir::TempDir() : previous_directory_(current_directory()) {
  const std::string base = temporary_base();
  // Process id and clock together make it likely that test programs running side by side begin
  // with different names.
  unsigned seed = GetCurrentProcessId() ^ GetTickCount();
  for (int attempt = 0; attempt < kNameAttempts && path_.empty(); ++attempt) {
    seed = seed * 69069u + static_cast<unsigned>(attempt) + 1u;
    std::string candidate = base + "caps-test-" + random_suffix(seed);
    // Creation fails when the name is taken, so success proves that the directory is new; no
    // separate check is needed.
    if (CreateDirectoryA(candidate.c_str(), nullptr)) path_ = candidate;
  }
  if (path_.empty()) {
    ADD_FAILURE() << "cannot make a temporary directory in " << base;
    return;
  }
  if (!SetCurrentDirectoryA(path_.c_str())) {
    ADD_FAILURE() << "cannot change to " << path_;
  }
}

TempDir::~TempDir() {
  // Must come before the removal: Windows does not remove a directory that is a process's current
  // one.
  if (!SetCurrentDirectoryA(previous_directory_.c_str())) {
    ADD_FAILURE() << "cannot change back to " << previous_directory_;
  }
  if (!path_.empty()) remove_tree(path_);
}

bool write_file(const std::string& path, const std::string& bytes) {
  // Binary mode keeps "\n" from becoming "\r\n" on disk.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings a late write error into the result. A failed open also ends as false,
  // since the stream then stays in its failed state.
  return static_cast<bool>(out.flush());
}

bool append_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool file_exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> list_directory(const std::string& path) {
  std::vector<std::string> names;
  for (const WIN32_FIND_DATAA& entry : entries_of(path)) {
    names.push_back(entry.cFileName);
  }
  // Sorted by byte value, so "B" comes before "a".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace caps
