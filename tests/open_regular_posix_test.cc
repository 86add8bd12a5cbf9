// The open of a file to rewrite on POSIX, where the things a name can stand
// for are many: a FIFO and a device give nothing and never make the open
// wait, and a lease another program holds is waited out for as long as the
// caller allows, no longer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/file_system_posix.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

TEST(OpenRegularPosixTest, AFifoOrADeviceIsNoRegularFileAndNoWait) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  PosixFileSystem fs;
  for (const char* path : {"fifo", "/dev/null", "/dev/zero"}) {
    SCOPED_TRACE(path);
    long wait_left = 0;
    std::unique_ptr<ReadableFile> file;
    EXPECT_EQ(fs.open_regular(path, wait_left, file), OpenResult::kNotRegular);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(fs.last_error(), "not a regular file");
  }
}

// The lease of another program, which the test itself holds: the open
// breaks it and is refused while it lasts.
TEST(OpenRegularPosixTest, ALeaseIsWaitedOutWithinTheTimeAllowed) {
  TempDir dir;
  ASSERT_TRUE(write_file("qzfiles.bbs", "GAME.ZIP\r\n"));
  // The break of a lease is told to its holder by SIGIO.
  struct sigaction ignore = {};
  struct sigaction former = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGIO, &ignore, &former), 0);
  int holder = ::open("qzfiles.bbs", O_RDONLY);
  ASSERT_GE(holder, 0);
  if (::fcntl(holder, F_SETLEASE, F_WRLCK) != 0) {
    ::close(holder);
    ::sigaction(SIGIO, &former, nullptr);
    GTEST_SKIP() << "this file system grants no leases";
  }
  PosixFileSystem fs;
  long wait_left = 200;
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(fs.open_regular("qzfiles.bbs", wait_left, file), OpenResult::kBusy);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(wait_left, 0);

  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::fcntl(holder, F_SETLEASE, F_UNLCK);
  });
  wait_left = 5000;
  EXPECT_EQ(fs.open_regular("qzfiles.bbs", wait_left, file),
            OpenResult::kOpened);
  release.join();
  EXPECT_NE(file, nullptr);
  EXPECT_GT(wait_left, 0);
  EXPECT_LT(wait_left, 5000);
  ::close(holder);
  ::sigaction(SIGIO, &former, nullptr);
}

}  // namespace
}  // namespace caps
