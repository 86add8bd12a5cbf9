// A large file's flushes run beside its writing: they must never lose an
// error, never outlive the descriptor, and leave the bytes as written.
#include "platform/background_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_system_posix.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

TEST(BackgroundFlushTest, AFailedFlushIsToldToEveryWait) {
  // A pipe takes no flush: each one fails, as one that met a write error.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    BackgroundFlush flush(ends[1]);
    ASSERT_TRUE(flush.request(1));
    EXPECT_FALSE(flush.wait());
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(flush.flushed_through(), 0u);  // nothing reached the disk
    // Asked again after the wait, and waited for again: still told.
    ASSERT_TRUE(flush.request(1));
    errno = 0;
    EXPECT_FALSE(flush.wait());
    EXPECT_EQ(errno, EINVAL);
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(BackgroundFlushTest, FlushesOfAFileSucceedAndTellHowFarTheyReached) {
  TempDir dir;
  int fd = ::open("file", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "abc\r\n", 5), 5);
  {
    BackgroundFlush flush(fd);
    EXPECT_EQ(flush.flushed_through(), 0u);
    for (unsigned long i = 1; i <= 50; ++i) ASSERT_TRUE(flush.request(i));
    EXPECT_TRUE(flush.wait());
    // The newest change asked for is on the disk: the file's own flush
    // need not be made again.
    EXPECT_EQ(flush.flushed_through(), 50u);
  }
  {
    // Gone while a flush may still run: the destructor waits for it.
    BackgroundFlush flush(fd);
    ASSERT_TRUE(flush.request(1));
  }
  EXPECT_EQ(::close(fd), 0);
}

// Large enough for several flushes on the way.
constexpr std::size_t kLargeFileSize = 40 * 1024 * 1024 + 123;

std::string large_bytes() {
  std::string bytes(kLargeFileSize, 'x');
  for (std::size_t i = 0; i < bytes.size(); i += 4099) bytes[i] = '\n';
  return bytes;
}

TEST(BackgroundFlushTest, ALargeFileIsWholeAfterItsFlushAndClose) {
  TempDir dir;
  PosixFileSystem fs;
  const std::string bytes = large_bytes();
  std::unique_ptr<WritableFile> file = fs.create_private("large");
  ASSERT_TRUE(file);
  for (std::size_t at = 0; at < bytes.size(); at += 1 << 20) {
    std::size_t size = std::min<std::size_t>(1 << 20, bytes.size() - at);
    ASSERT_TRUE(file->write(bytes.data() + at, size));
  }
  EXPECT_TRUE(file->flush_to_disk());
  EXPECT_TRUE(file->close());
  EXPECT_TRUE(read_file("large") == bytes);
}

TEST(BackgroundFlushTest, ALargeFileDroppedUnflushedIsClosedSafely) {
  TempDir dir;
  PosixFileSystem fs;
  const std::string bytes = large_bytes();
  for (int round = 0; round < 3; ++round) {
    std::unique_ptr<WritableFile> file = fs.create_private("dropped");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(bytes.data(), bytes.size()));
    file.reset();  // a temporary given up on: its flush may be running
    EXPECT_EQ(::unlink("dropped"), 0);
  }
}

}  // namespace
}  // namespace caps
