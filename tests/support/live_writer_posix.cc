/*
 * Forks a child process that writes numbered lines into a file while the test goes on, and checks
 * afterwards what became of those lines. The child reports through two pipes: one byte once its
 * first write or open has succeeded or failed, which start() waits for, and its line count at the
 * end, which stop() reads after sending SIGTERM. The line format is shared by writer and checker,
 * so find_writer_lines() can rebuild each expected line and compare it byte for byte. A separate
 * probe tells whether read leases are granted here.
 */
#include "tests/support/live_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace caps {

namespace {

// What marks a line as a writer's: its first bytes.
constexpr char kLineMark[] = "LIVE";
constexpr long kHalfLineGapUs = 100;

// Set in the child's own copy of memory after the fork, so the test process never sees it change.
volatile sig_atomic_t stop_asked = 0;
void on_stop(int) { stop_asked = 1; }

void sleep_us(long us) {
  // 1500000 us becomes 1 s and 500000000 ns. A signal ends the pause early, so a stop need not
  // wait out a long interval.
  struct timespec pause = {us / 1000000, (us % 1000000) * 1000};
  ::nanosleep(&pause, nullptr);
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t done = ::write(fd, data, size);
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

bool write_one(const std::string& path, WriterKind kind, long number) {
  const std::string text = LiveWriter::line(number);
  const int flags = kind == WriterKind::kSeekToEnd ? O_WRONLY : O_WRONLY | O_APPEND;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = true;
  if (kind == WriterKind::kSeekToEnd) {
    // The offset is fixed here, so bytes another process appends before the write below can be
    // overwritten.
    written = ::lseek(fd, 0, SEEK_END) >= 0;
  }
  if (kind == WriterKind::kTwoWrites) {
    // A line of 50 bytes goes out as 25 and 25; another writer's bytes can land between them.
    const std::size_t half = text.size() / 2;
    written = write_all(fd, text.data(), half);
    sleep_us(kHalfLineGapUs);
    written = written && write_all(fd, text.data() + half, text.size() - half);
  } else {
    written = written && write_all(fd, text.data(), text.size());
  }
  // The close comes first in the condition, so the descriptor is released even after a failed
  // write.
  return ::close(fd) == 0 && written;
}

// The writer's own loop, in the child; its count goes to `report`.
[[noreturn]] void write_lines(const std::string& path, WriterKind kind,
                              long interval_us, int report, int started) {
  struct sigaction action = {};
  action.sa_handler = on_stop;
  // An open that a lease holds back goes on waiting.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  long count = 0;
  bool failed = false;
  int kept = -1;
  if (kind == WriterKind::kKeepOpen) {
    kept = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    failed = kept < 0;
  } else {
    failed = !write_one(path, kind, ++count);
  }
  char ready = failed ? 'f' : 'r';
  (void)!::write(started, &ready, 1);
  ::close(started);
  while (!failed && !stop_asked) {
    sleep_us(interval_us);
    if (kind != WriterKind::kKeepOpen) failed = !write_one(path, kind, ++count);
  }
  if (kept >= 0) ::close(kept);
  long told = failed ? -1 : count;
  (void)!::write(report, &told, sizeof told);
  // Leaves without running the exit handlers or flushing the stdio buffers copied from the test
  // process.
  std::_Exit(0);
}

}  // namespace

const char* writer_kind_name(WriterKind kind) {
  switch (kind) {
    case WriterKind::kAppend:
      return "append";
    case WriterKind::kSeekToEnd:
      return "seek-to-end";
    case WriterKind::kTwoWrites:
      return "two-writes";
    case WriterKind::kKeepOpen:
      break;
  }
  return "keep-open";
}

std::string LiveWriter::line(long number) {
  char text[96];
  std::snprintf(text, sizeof text,
                "%s%06ld.ZIP      1 01-01-99  live line %06ld\r\n", kLineMark,
                number, number);
  return text;
}

LiveWriter::~LiveWriter() {
  if (pid_ > 0) stop();
}

bool LiveWriter::start(const std::string& path, WriterKind kind,
                       long interval_us) {
  int report[2];
  int started[2];
  if (::pipe(report) != 0) return false;
  if (::pipe(started) != 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(report[0]);
    ::close(started[0]);
    write_lines(path, kind, interval_us, report[1], started[1]);
  }
  ::close(report[1]);
  ::close(started[1]);
  report_ = report[0];
  char ready = 0;
  // The parent's write ends are closed by now, so a child that dies early gives end of file here
  // instead of a wait without end.
  bool ok = pid_ > 0 && ::read(started[0], &ready, 1) == 1 && ready == 'r';
  ::close(started[0]);
  return ok;
}

long LiveWriter::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  long count = -1;
  // Waits until the child finishes its current line and reports; end of file without a count
  // becomes -1.
  if (::read(report_, &count, sizeof count) != sizeof count) count = -1;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ::close(report_);
  pid_ = -1;
  report_ = -1;
  return count;
}

bool leases_granted_here() {
#ifdef F_SETLEASE
  const char* probe = ".lease-probe";
  int fd = ::open(probe, O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct sigaction ignore = {};
  struct sigaction before = {};
  // A broken lease is announced by SIGIO, whose default action would end the process.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGIO, &ignore, &before);
  bool granted = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  ::close(fd);
  ::sigaction(SIGIO, &before, nullptr);
  ::unlink(probe);
  return granted;
#else
  return false;
#endif
}

WriterLinesFound find_writer_lines(const std::string& listing, long count) {
  WriterLinesFound found;
  std::vector<int> seen(static_cast<std::size_t>(count) + 1, 0);
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find('\n', at);
    // A last line without a newline runs to the end of the listing and then fails the whole-line
    // comparison.
    end = end == std::string::npos ? listing.size() : end + 1;
    const std::string text = listing.substr(at, end - at);
    at = end;
    const std::size_t mark = text.find(kLineMark);
    if (mark == std::string::npos) continue;
    long number = std::atol(text.c_str() + mark + std::strlen(kLineMark));
    // A mark further in means the line was glued behind other bytes; a cut line still yields a
    // number but differs from the rebuilt text.
    if (mark != 0 || number < 1 || number > count || text != LiveWriter::line(number)) {
      ++found.garbled;
      continue;
    }
    ++seen[static_cast<std::size_t>(number)];
  }
  for (long n = 1; n <= count; ++n) {
    if (seen[static_cast<std::size_t>(n)] == 0) ++found.missing;
    if (seen[static_cast<std::size_t>(n)] > 1) ++found.repeated;
  }
  return found;
}

}  // namespace caps
