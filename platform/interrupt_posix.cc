#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/interrupt.h"
#include "platform/terminal_screen.h"

namespace caps {

namespace {

// A path of the board's files is at most a few hundred bytes; this is the
// longest path Linux takes, its NUL included.
constexpr std::size_t kMarkedPathRoom = 4096;
constexpr int kMarkPlaces = kMarkableFiles;
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalStatusBase = 128;

// A place is taken in two steps so that the handler never reads a path
// half copied: it only looks at places in the kMarked state.
enum MarkState : int { kFree, kFilling, kMarked };

struct MarkPlace {
  std::atomic<int> state{kFree};
  char path[kMarkedPathRoom];
};

static_assert(std::atomic<int>::is_always_lock_free,
              "the handler reads the marks, so they must take no lock");
static_assert(std::atomic<int>::is_always_lock_free,
              "the handler reads the row drawn, so it must take no lock");

// The handler can be given nothing but the signal's number, so what it
// needs lies here, made ready before any signal can need it: the marked
// paths in fixed buffers (the handler may not allocate) and how far the
// screen has drawn on the terminal.
MarkPlace g_marks[kMarkPlaces];
// The lowest row the screen has drawn on the terminal; kNotDrawing in line
// mode.
constexpr int kNotDrawing = -1;
std::atomic<int> g_lowest_row_drawn{kNotDrawing};
// The holds of hold_interrupts() and the signal mask from before the first.
int g_holds = 0;
sigset_t g_mask_before_hold;

// Async-signal-safe: write() only.
void write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Async-signal-safe: unlink only.
void unlink_marked_files() {
  for (MarkPlace& place : g_marks) {
    if (place.state.load(std::memory_order_acquire) == kMarked) {
      ::unlink(place.path);
    }
  }
}

// Async-signal-safe: the reset, then the cursor to column 1 of the lowest
// row drawn and a line feed from there, as the screen's finish does, so that
// a terminal of 25 rows scrolls only when row 25 was drawn.
void put_terminal_back(int lowest_row) {
  write_all(STDOUT_FILENO, kTerminalResetSequence,
            sizeof kTerminalResetSequence - 1);
  if (lowest_row <= 0) return;
  char move[16] = "\x1b[";
  std::size_t length = 2;
  if (lowest_row >= 10) move[length++] = static_cast<char>('0' + lowest_row / 10);
  move[length++] = static_cast<char>('0' + lowest_row % 10);
  for (char c : {';', '1', 'H', '\r', '\n'}) move[length++] = c;
  write_all(STDOUT_FILENO, move, length);
}

// Runs with the other interrupt signals blocked, so it is never entered
// twice. Only async-signal-safe calls: unlink, write, _exit.
void on_interrupt(int signal_number) {
  unlink_marked_files();
  int lowest_row = g_lowest_row_drawn.load(std::memory_order_relaxed);
  if (lowest_row >= 0) put_terminal_back(lowest_row);
  ::_exit(kSignalStatusBase + signal_number);
}

bool was_ignored(int signal_number) {
  struct sigaction previous;
  return ::sigaction(signal_number, nullptr, &previous) == 0 &&
         previous.sa_handler == SIG_IGN;
}

MarkPlace* marked_place_of(const std::string& path) {
  for (MarkPlace& place : g_marks) {
    if (place.state.load(std::memory_order_acquire) == kMarked &&
        path == place.path) {
      return &place;
    }
  }
  return nullptr;
}

}  // namespace

void install_interrupt_cleanup() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kInterruptSignals) {
    sigaddset(&action.sa_mask, signal_number);
  }
  for (int signal_number : kInterruptSignals) {
    if (was_ignored(signal_number)) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}

void note_terminal_rows_drawn(int lowest_row) {
  if (lowest_row < 0 || lowest_row > kScreenRows) lowest_row = 0;
  g_lowest_row_drawn.store(lowest_row, std::memory_order_relaxed);
}

bool mark_for_interrupt_removal(const std::string& path) {
  if (path.empty() || path.size() >= kMarkedPathRoom ||
      path.find('\0') != std::string::npos) {
    return false;
  }
  if (marked_place_of(path) != nullptr) return true;
  for (MarkPlace& place : g_marks) {
    int expected = kFree;
    if (!place.state.compare_exchange_strong(expected, kFilling,
                                             std::memory_order_acq_rel)) {
      continue;
    }
    std::memcpy(place.path, path.c_str(), path.size() + 1);
    place.state.store(kMarked, std::memory_order_release);
    return true;
  }
  return false;
}

void unmark_for_interrupt_removal(const std::string& path) {
  if (MarkPlace* place = marked_place_of(path)) {
    place->state.store(kFree, std::memory_order_release);
  }
}

void hold_interrupts() {
  if (g_holds++ > 0) return;
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : kInterruptSignals) sigaddset(&held, signal_number);
  // The thread's own mask: the run has flush threads, whose masks block
  // every signal from their start.
  ::pthread_sigmask(SIG_BLOCK, &held, &g_mask_before_hold);
}

void release_interrupts() {
  if (g_holds == 0 || --g_holds > 0) return;
  ::pthread_sigmask(SIG_SETMASK, &g_mask_before_hold, nullptr);
}

void remove_marked_files() {
  unlink_marked_files();
  for (MarkPlace& place : g_marks) {
    int expected = kMarked;
    place.state.compare_exchange_strong(expected, kFree,
                                        std::memory_order_acq_rel);
  }
}

}  // namespace caps
