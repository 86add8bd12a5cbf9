#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_streams.h"

namespace caps {

namespace {

constexpr int kStandardDescriptors[] = {STDIN_FILENO, STDOUT_FILENO,
                                        STDERR_FILENO};

bool is_closed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// The lowest free descriptor is the closed one when those below it are open,
// which holds as the descriptors are taken in order.
bool open_null_on(int fd) {
  int opened = ::open("/dev/null", O_RDWR);
  if (opened < 0) return false;
  if (opened == fd) return true;
  bool moved = ::dup2(opened, fd) == fd;
  ::close(opened);
  return moved;
}

}  // namespace

bool secure_standard_streams() {
  for (int fd : kStandardDescriptors) {
    if (is_closed(fd) && !open_null_on(fd)) return false;
  }
  // A write to a pipe nobody reads then fails with EPIPE instead.
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}

// Nothing changes the bytes written here.
void keep_standard_output_bytes() {}

}  // namespace caps
