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
// A rewrite marks at most its backup copy and its temporary, delbak.bat
// its temporary; the rest is room to spare.
constexpr int kMarkPlaces = 8;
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
static_assert(std::atomic<bool>::is_always_lock_free,
              "the handler reads the terminal flag, so it must take no lock");

// The handler can be given nothing but the signal's number, so what it
// needs lies here, made ready before any signal can need it: the marked
// paths in fixed buffers (the handler may not allocate) and whether
// standard output is a terminal.
MarkPlace g_marks[kMarkPlaces];
std::atomic<bool> g_output_is_terminal{false};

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

// Runs with the other interrupt signals blocked, so it is never entered
// twice. Only async-signal-safe calls: unlink, write, _exit.
void on_interrupt(int signal_number) {
  for (MarkPlace& place : g_marks) {
    if (place.state.load(std::memory_order_acquire) == kMarked) {
      ::unlink(place.path);
    }
  }
  if (g_output_is_terminal.load(std::memory_order_relaxed)) {
    write_all(STDOUT_FILENO, kTerminalResetSequence,
              sizeof kTerminalResetSequence - 1);
  }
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
  g_output_is_terminal.store(::isatty(STDOUT_FILENO) == 1,
                             std::memory_order_relaxed);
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

}  // namespace caps
