/*
 * Runs fsync on one descriptor in a worker thread that request() starts when none is there. The
 * two sides share the wanted flag and generation under mutex_, so requests made during a flush
 * merge into one more flush for the newest generation. wait() stops and joins the thread and gives
 * back the first error.
 */
#include "platform/background_flush.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace caps {

bool BackgroundFlush::request(unsigned long generation) {
  std::unique_lock<std::mutex> lock(mutex_);
  wanted_ = true;
  wanted_generation_ = generation;
  if (thread_.joinable()) {
    wake_.notify_one();
    return true;
  }
  // A request after wait() starts a new thread, which would otherwise find the old stop flag still
  // set.
  stopping_ = false;
  // The new thread starts with the mask of the one that makes it.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    started = false;
    wanted_ = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

void BackgroundFlush::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return wanted_ || stopping_; });
    // Stopping counts only when nothing is wanted, so a flush asked for before wait() is still
    // made.
    if (!wanted_) return;
    wanted_ = false;
    // Noted before the fsync, so that changes made while it runs are not counted as flushed.
    unsigned long generation = wanted_generation_;
    lock.unlock();
    int result;
    do {
      result = ::fsync(fd_);
    } while (result != 0 && errno == EINTR);
    int error = result == 0 ? 0 : errno;
    lock.lock();
    if (error != 0 && error_ == 0) error_ = error;
    if (error == 0 && generation > flushed_through_) {
      flushed_through_ = generation;
    }
  }
}

bool BackgroundFlush::wait() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  // Joined without the lock, which run() needs in order to finish.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  if (error_ == 0) return true;
  errno = error_;
  return false;
}

}  // namespace caps
