/*
 * Makes one temporary directory with mkdtemp and empties it by a tree walk before each visit and
 * at destruction. The walk callbacks get their root and output through the two file-level
 * pointers, which clear() and entries() set before a walk and reset after it. An empty path_ means
 * that the directory could not be made.
 */
#include "fuzz/scratch_dir.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace caps {

namespace {

// nftw takes no context; a fuzzing process walks one tree at a time.
const std::string* walked_root = nullptr;
std::vector<std::string>* walked_entries = nullptr;

int remove_below_root(const char* path, const struct stat*, int, struct FTW*) {
  if (*walked_root != path) ::remove(path);
  return 0;
}

int collect_entry(const char* path, const struct stat*, int, struct FTW*) {
  std::string entry = path;
  // The root itself is skipped; under root /tmp/x the path /tmp/x/a/b is stored as a/b.
  if (entry.size() > walked_root->size()) {
    walked_entries->push_back(entry.substr(walked_root->size() + 1));
  }
  return 0;
}

std::string scratch_base() {
  for (const char* name : {"CAPS_FUZZ_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

}  // namespace

ScratchDir::ScratchDir() {
  std::string pattern = scratch_base() + "/caps-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  clear();
  ::rmdir(path_.c_str());
}

void ScratchDir::clear() {
  // FTW_DEPTH visits a directory after its contents, so remove() finds it empty; FTW_PHYS removes
  // a symbolic link instead of following it.
  walked_root = &path_;
  ::nftw(path_.c_str(), remove_below_root, 16, FTW_DEPTH | FTW_PHYS);
  walked_root = nullptr;
}

ScratchDir::Visit::Visit(ScratchDir& dir) {
  char buffer[4096];
  // An early return leaves previous_ empty, so the destructor changes no directory.
  if (dir.path_.empty() || ::getcwd(buffer, sizeof buffer) == nullptr) return;
  previous_ = buffer;
  dir.clear();
  ok_ = ::chdir(dir.path_.c_str()) == 0;
}

ScratchDir::Visit::~Visit() {
  if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) std::abort();
}

bool ScratchDir::make_directory(const std::string& relative_path) {
  // The path is taken from the current directory, so a Visit must be active.
  return ::mkdir(relative_path.c_str(), 0777) == 0;
}

std::vector<std::string> ScratchDir::entries() const {
  std::vector<std::string> found;
  walked_root = &path_;
  walked_entries = &found;
  ::nftw(path_.c_str(), collect_entry, 16, FTW_PHYS);
  walked_root = nullptr;
  walked_entries = nullptr;
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace caps
