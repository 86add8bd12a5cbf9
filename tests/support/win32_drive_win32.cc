/*
 * Makes a new directory on the volume that an environment variable names, provided it differs from
 * the volume of the current directory, and removes it at the end. The constructor checks the
 * setting, then the volume, then tries names; a failure at any of these steps leaves path_ empty
 * and puts the reason in why_not_. The destructor takes an empty path_ to mean there is nothing to
 * remove. Since the current directory is the point of comparison, it has to be set before the
 * object is made.
 */
#include <windows.h>

#include <string>

#include "tests/support/win32_drive.h"

namespace caps {

namespace {

constexpr int kNameAttempts = 100;

// Unset, empty and too long for the buffer all come back as an empty string.
std::string environment(const char* name) {
  char value[MAX_PATH * 4];
  DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : "";
}

std::string volume_root_of(const std::string& path) {
  char root[MAX_PATH * 4];
  return GetVolumePathNameA(path.c_str(), root, sizeof root) ? root : "";
}

}  // namespace

OtherDrive::OtherDrive() {
  std::string base = environment("CAPS_TEST_OTHER_DRIVE");
  if (base.empty()) {
    why_not_ =
        "CAPS_TEST_OTHER_DRIVE names no directory on another volume "
        "(cmake/wine-run sets it under Wine; on Windows, set it to a "
        "directory on a second drive)";
    return;
  }
  if (base.back() != '\\' && base.back() != '/') base += '\\';
  char here[MAX_PATH * 4];
  GetCurrentDirectoryA(sizeof here, here);
  std::string root = volume_root_of(base);
  // Case is ignored because "y:\" and "Y:\" are the same volume.
  if (root.empty() ||
      CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, root.c_str(), -1,
                     volume_root_of(here).c_str(), -1) == CSTR_EQUAL) {
    why_not_ = "CAPS_TEST_OTHER_DRIVE (" + base +
               ") is not on another volume than " + here;
    return;
  }
  unsigned seed = GetCurrentProcessId() ^ GetTickCount();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    seed = seed * 1103515245u + 12345u;
    std::string candidate =
        base + "caps-drive-" + std::to_string((seed >> 8) % 1000000);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate + "\\";
      return;
    }
  }
  why_not_ = "cannot make a directory in " + base;
}

OtherDrive::~OtherDrive() {
  if (path_.empty()) return;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path_ + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        std::string file = path_ + found.cFileName;
        // Clears a read-only mark, which would make the deletion fail.
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(file.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path_.c_str());
}

}  // namespace caps
