/*
 * Changes existing files while another holder may have a lease on them. A change is made at once
 * if the open is granted; otherwise a thread repeats it with a blocking open, and the caller
 * carries on until it joins the threads.
 */
#include "tests/support/board_writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace caps {

namespace {

bool write_through(int fd, const std::string& bytes) {
  std::size_t done = 0;
  // One write may take only part: if 4 of 10 bytes go, the next starts at offset 4 with 6 left.
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool open_and_write(const std::string& path, int flags,
                    const std::string& bytes) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool written = write_through(fd, bytes);
  // Closing comes first in the test, so a failed write still releases the descriptor.
  return ::close(fd) == 0 && written;
}

}  // namespace

struct BoardWriters::Waiting {
  std::vector<std::thread> threads;
  int waited = 0;

  // A writer that the system holds back waits on its own thread; the open
  // that told of the hold has started the break of the run's lease.
  void change(const std::string& path, int flags, const std::string& bytes) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd >= 0) {
      write_through(fd, bytes);
      ::close(fd);
      return;
    }
    if (errno != EWOULDBLOCK) return;
    ++waited;
    // The thread holds its own copies of the strings, which may outlive the caller's.
    threads.emplace_back(open_and_write, path, flags, bytes);
  }
};

BoardWriters::BoardWriters() : waiting_(std::make_unique<Waiting>()) {}

// Destroying a thread that is still joinable would terminate the process.
BoardWriters::~BoardWriters() { wait_for_all(); }

void BoardWriters::append(const std::string& path, const std::string& bytes) {
  waiting_->change(path, O_WRONLY | O_APPEND, bytes);
}

void BoardWriters::write(const std::string& path, const std::string& bytes) {
  waiting_->change(path, O_WRONLY | O_TRUNC, bytes);
}

int BoardWriters::wait_for_all() {
  for (std::thread& thread : waiting_->threads) thread.join();
  waiting_->threads.clear();
  // Joining does not reset this count, so it covers the object's whole life.
  return waiting_->waited;
}

}  // namespace caps
