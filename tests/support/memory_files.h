/*
 * Backs the reading and writing file interfaces with strings, so code that takes such files can
 * run without a disk. Reads advance one shared position until the bytes run out; writes pile up in
 * a public string that a test can inspect afterwards.
 */
#ifndef TESTS_SUPPORT_MEMORY_FILES_H_
#define TESTS_SUPPORT_MEMORY_FILES_H_

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/file_system.h"

namespace caps {

// A file held in memory, for tests of readers that need no disk.
class MemoryReadableFile : public ReadableFile {
 public:
  explicit MemoryReadableFile(std::string bytes, std::size_t chunk = 1 << 20)
      : bytes_(std::move(bytes)), chunk_(chunk) {}
  long read(char* buffer, std::size_t size) override {
    // With 10 bytes and a chunk of 4, reads of 8 return 4, 4, 2 and then 0 at the end. The
    // position never passes the size, so the subtraction cannot wrap.
    std::size_t n = std::min({size, chunk_, bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<long>(n);
  }
  bool rewind() override {
    position_ = 0;
    return true;
  }
  bool identity(FileIdentity& out) override {
    out = FileIdentity{};
    return true;
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

// Collects what is written, for tests of writers.
class MemoryWritableFile : public WritableFile {
 public:
  bool write(const char* data, std::size_t size) override {
    bytes.append(data, size);
    return true;
  }
  bool flush_to_disk() override { return true; }
  bool close() override { return true; }
  bool identity(FileIdentity& out) override {
    out = FileIdentity{};
    return true;
  }
  std::string bytes;
};

}  // namespace caps

#endif  // TESTS_SUPPORT_MEMORY_FILES_H_
