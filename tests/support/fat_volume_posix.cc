/*
 * Makes a FAT image and mounts it by running system commands, trying the kernel's driver first and
 * fusefat second. The constructor never reports failure itself: run gathers each failed command's
 * output in why_not_, and the caller asks mounted. The destructor undoes the mount by the way that
 * fits the driver in use.
 */
#include <fcntl.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#endif

#include <cstdlib>
#include <filesystem>

#include "tests/support/fat_volume.h"
#include "tests/support/temp_dir.h"

namespace caps {

namespace {

// Small enough to make in a moment, large enough for a few listings.
constexpr const char* kImageKilobytes = "4096";

std::string shell_quoted(const std::string& path) { return "'" + path + "'"; }

// Command output is put into a one-line message, so line ends become spaces and those at the end
// go.
std::string without_line_ends(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

FatVolume::FatVolume(const std::string& work_directory)
    : work_directory_(work_directory), mount_point_(work_directory + "/fat") {
  const std::string image = work_directory_ + "/volume.img";
  std::error_code error;
  std::filesystem::create_directory(mount_point_, error);
  if (!run("mkfs.vfat -C " + shell_quoted(image) + " " + kImageKilobytes,
           "mkfs.vfat (dosfstools)")) {
    // Without an image no mount is tried, so why_not_ holds this one reason.
    return;
  }
  if (run("mount -t vfat -o loop " + shell_quoted(image) + " " +
              shell_quoted(mount_point_),
          "mount through a loop device")) {
    mounted_ = true;
    kernel_driver_ = true;
    return;
  }
  // When this succeeds, why_not_ still holds the reason the kernel mount failed; mounted_ is what
  // tells the outcome.
  if (run("fusefat -o rw+ " + shell_quoted(image) + " " + shell_quoted(mount_point_),
          "fusefat")) {
    mounted_ = true;
  }
}

FatVolume::~FatVolume() {
  if (!mounted_) return;
  const std::string target = shell_quoted(mount_point_);
  if (!kernel_driver_ &&
      std::system(("fusermount -u " + target + " >/dev/null 2>&1").c_str()) ==
          0) {
    return;
  }
  // The last way out: a volume it cannot unmount either is left mounted,
  // and nothing more can be done about it here.
  if (std::system(("umount " + target + " >/dev/null 2>&1").c_str()) != 0) {
    return;
  }
}

bool FatVolume::run(const std::string& command, const std::string& what) {
  const std::string log = work_directory_ + "/fat-command.log";
  // Each command empties the log again, so its text must be read before the next one runs.
  int status = std::system((command + " >" + shell_quoted(log) + " 2>&1").c_str());
  if (status == 0) return true;
  if (!why_not_.empty()) why_not_ += "; ";
  why_not_ += what + ": " + without_line_ends(read_file(log));
  return false;
}

#ifdef __linux__
bool FatVolume::set_attributes(const std::string& path, bool hidden,
                               bool system) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The present bits are read first because the second call sets them all at once. A false
  // argument leaves its bit as it was, and a failed read skips the setting.
  __u32 attributes = 0;
  bool done = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0;
  if (hidden) attributes |= ATTR_HIDDEN;
  if (system) attributes |= ATTR_SYS;
  done = done && ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) == 0;
  ::close(fd);
  return done;
}
#else
bool FatVolume::set_attributes(const std::string&, bool, bool) {
  return false;
}
#endif

}  // namespace caps
