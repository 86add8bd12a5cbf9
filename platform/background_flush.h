#ifndef PLATFORM_BACKGROUND_FLUSH_H_
#define PLATFORM_BACKGROUND_FLUSH_H_

#include <condition_variable>
#include <mutex>
#include <thread>

namespace caps {

// Flushes a file (its bytes and its settings) to the disk in a thread of
// its own while the program goes on with it, so that the file's last flush
// waits only for what came after the last of these, or is not needed at
// all. A disk that makes its cache flush as slow as the data it holds (a
// virtual disk, most of all) is then paid while the file is still being
// written rather than after, and the flushes of several files overlap.
//
// The descriptor must stay open until wait() returns (the destructor
// waits). The thread blocks every signal, so that signals reach the
// program's own thread, whose holds keep them out of the steps that must
// not be cut.
class BackgroundFlush {
 public:
  explicit BackgroundFlush(int fd) : fd_(fd) {}
  ~BackgroundFlush() { wait(); }
  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;

  // Asks for a flush of everything written so far, which the caller counts
  // as `generation` (it grows with every change); one that is running then
  // runs again once it is done. False where no thread could be
  // started: nothing was asked, and the caller may start the writeback
  // some other way.
  bool request(unsigned long generation);
  // The newest generation a completed flush was asked for, 0 for none.
  unsigned long flushed_through() {
    std::lock_guard<std::mutex> lock(mutex_);
    return flushed_through_;
  }
  // Waits for every flush asked for. False when any of them failed, with
  // errno set to its error: a write error is told to one flush only, so
  // the file's last flush may not hear of it again.
  bool wait();

 private:
  void run();

  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool wanted_ = false;
  unsigned long wanted_generation_ = 0;
  unsigned long flushed_through_ = 0;
  bool stopping_ = false;
  int error_ = 0;
};

}  // namespace caps

#endif  // PLATFORM_BACKGROUND_FLUSH_H_
