#ifndef TESTS_SUPPORT_WIN32_DRIVE_H_
#define TESTS_SUPPORT_WIN32_DRIVE_H_

#include <string>

namespace caps {

// A fresh directory on another volume than the test's temporary directory,
// for tests of a listing on another drive than the board. The volume is
// the directory that CAPS_TEST_OTHER_DRIVE names ("Y:\", say, which
// cmake/wine-run links into Wine's prefix as a drive of its own); without
// it, or when it lies on the same volume, ok() is false and why_not() says
// why. The directory and its files go when it is destroyed.
class OtherDrive {
 public:
  OtherDrive();
  ~OtherDrive();
  OtherDrive(const OtherDrive&) = delete;
  OtherDrive& operator=(const OtherDrive&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& why_not() const { return why_not_; }
  // The directory with a trailing backslash: "Y:\caps-drive-k3x9qa\".
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string why_not_;
};

}  // namespace caps

#endif  // TESTS_SUPPORT_WIN32_DRIVE_H_
