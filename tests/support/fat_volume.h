#ifndef TESTS_SUPPORT_FAT_VOLUME_H_
#define TESTS_SUPPORT_FAT_VOLUME_H_

#include <string>

namespace caps {

// A small, empty FAT volume mounted for a test, made with mkfs.vfat
// (dosfstools). It is mounted through a loop device with the kernel's vfat
// driver where the machine allows it (as root, with the driver there);
// otherwise through fusefat where that is installed, which keeps FAT's
// rules (no hard links, names without letter case) but not its attribute
// ioctl. Unmounted when the object goes.
class FatVolume {
 public:
  // The image and the mount point go into `work_directory`.
  explicit FatVolume(const std::string& work_directory);
  ~FatVolume();
  FatVolume(const FatVolume&) = delete;
  FatVolume& operator=(const FatVolume&) = delete;

  bool mounted() const { return mounted_; }
  // Why it is not mounted, each way tried, for the skip message.
  const std::string& why_not() const { return why_not_; }
  // True when the kernel's vfat driver serves it.
  bool kernel_driver() const { return kernel_driver_; }
  // The mount point, without a trailing separator.
  const std::string& path() const { return mount_point_; }

  // Marks a file hidden or system through the FAT attribute ioctl (kernel
  // driver only); false when that fails.
  bool set_attributes(const std::string& path, bool hidden, bool system);

 private:
  bool run(const std::string& command, const std::string& what);

  std::string work_directory_;
  std::string mount_point_;
  std::string why_not_;
  bool mounted_ = false;
  bool kernel_driver_ = false;
};

}  // namespace caps

#endif  // TESTS_SUPPORT_FAT_VOLUME_H_
