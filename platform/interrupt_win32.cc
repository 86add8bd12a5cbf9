#include "platform/interrupt_win32.h"

#include <windows.h>

#include <cstring>

#include "platform/console.h"
#include "platform/interrupt.h"

namespace caps {

namespace {

// The longest path the ANSI functions take without a "\\?\" prefix, and
// then some; a longer one is not marked, as on POSIX.
constexpr std::size_t kMarkedPathRoom = 1024;
// Each marked file may be open: the walk keeps the temporaries of several
// areas open at once, and one without a place would be removed by name on
// Ctrl-C, which its own open handle refuses.
constexpr int kMarkPlaces = kMarkableFiles;
constexpr int kOpenPlaces = kMarkPlaces;

struct MarkPlace {
  bool marked = false;
  char path[kMarkedPathRoom];
};

struct OpenPlace {
  HANDLE handle = nullptr;
  char path[kMarkedPathRoom];
};

// The console handler runs on a thread of its own while the program goes
// on, so the tables are guarded by one lock, which the handler takes and
// never gives back: once it has begun, nothing is marked, unmarked or
// closed any more, and the process ends. Nothing under the lock allocates.
SRWLOCK g_lock = SRWLOCK_INIT;
// Held shared by hold_interrupts() on the program's thread; the handler
// takes it exclusively first, so it waits until every hold is released.
SRWLOCK g_hold = SRWLOCK_INIT;
int g_holds = 0;
MarkPlace g_marks[kMarkPlaces];
OpenPlace g_open[kOpenPlaces];
// The console of standard output when the cleanup was installed; null for
// a pipe or a file.
HANDLE g_console = nullptr;
WORD g_console_attributes = 0;
// The console row the screen's row 1 is drawn on, and the lowest row drawn
// (-1 before the screen is drawn on the console at all).
int g_screen_top = 0;
int g_lowest_row_drawn = -1;

void lock() { AcquireSRWLockExclusive(&g_lock); }
void unlock() { ReleaseSRWLockExclusive(&g_lock); }

bool fits(const std::string& path) {
  return !path.empty() && path.size() < kMarkedPathRoom &&
         path.find('\0') == std::string::npos;
}

HANDLE open_handle_of(const char* path) {
  for (const OpenPlace& place : g_open) {
    if (place.handle != nullptr && std::strcmp(place.path, path) == 0) {
      return place.handle;
    }
  }
  return nullptr;
}

void remove_marked_file(const char* path) {
  if (HANDLE handle = open_handle_of(path)) {
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                   sizeof disposition)) {
      return;
    }
  }
  DeleteFileA(path);
}

// Puts the console back as the shell expects it: its own colours, and once
// the screen is drawn there, the cursor at column 1 below its lowest row.
void restore_console() {
  if (g_console == nullptr) return;
  SetConsoleTextAttribute(g_console, g_console_attributes);
  if (g_lowest_row_drawn <= 0) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(g_console, &info)) return;
  COORD below;
  below.X = 0;
  below.Y = static_cast<SHORT>(g_screen_top + g_lowest_row_drawn - 1);
  if (below.Y >= info.dwSize.Y)
    below.Y = static_cast<SHORT>(info.dwSize.Y - 1);
  SetConsoleCursorPosition(g_console, below);
  DWORD written = 0;
  WriteConsoleA(g_console, "\r\n", 2, &written, nullptr);
}

// Ctrl-C, Ctrl-Break, the console window closed, the user logging off or
// the machine shutting down: the marked files go, the console is restored,
// and the process ends at once with the status of a Ctrl-C, writing no
// final screen. A Ctrl-C that the parent told its children to ignore never
// reaches here, and stays ignored.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  AcquireSRWLockExclusive(&g_hold);
  lock();
  for (const MarkPlace& place : g_marks) {
    if (place.marked) remove_marked_file(place.path);
  }
  restore_console();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

MarkPlace* marked_place_of(const std::string& path) {
  for (MarkPlace& place : g_marks) {
    if (place.marked && path == place.path) return &place;
  }
  return nullptr;
}

}  // namespace

void install_interrupt_cleanup() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  lock();
  if (output != nullptr && output != INVALID_HANDLE_VALUE &&
      GetConsoleScreenBufferInfo(output, &info)) {
    g_console = output;
    g_console_attributes = info.wAttributes;
    // As the console screen places itself: a window at the very end of
    // the buffer still gets its 25 rows.
    g_screen_top = info.srWindow.Top;
    if (g_screen_top + kScreenRows > info.dwSize.Y)
      g_screen_top = info.dwSize.Y - kScreenRows;
    if (g_screen_top < 0) g_screen_top = 0;
  }
  unlock();
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void note_terminal_rows_drawn(int lowest_row) {
  if (lowest_row < 0 || lowest_row > kScreenRows) lowest_row = 0;
  lock();
  g_lowest_row_drawn = lowest_row;
  unlock();
}

bool mark_for_interrupt_removal(const std::string& path) {
  if (!fits(path)) return false;
  lock();
  bool marked = marked_place_of(path) != nullptr;
  for (MarkPlace& place : g_marks) {
    if (marked) break;
    if (place.marked) continue;
    std::memcpy(place.path, path.c_str(), path.size() + 1);
    place.marked = true;
    marked = true;
  }
  unlock();
  return marked;
}

void unmark_for_interrupt_removal(const std::string& path) {
  lock();
  if (MarkPlace* place = marked_place_of(path)) place->marked = false;
  unlock();
}

void hold_interrupts() {
  if (g_holds++ == 0) AcquireSRWLockShared(&g_hold);
}

void release_interrupts() {
  if (g_holds == 0 || --g_holds > 0) return;
  ReleaseSRWLockShared(&g_hold);
}

void remove_marked_files() {
  lock();
  for (MarkPlace& place : g_marks) {
    if (!place.marked) continue;
    remove_marked_file(place.path);
    place.marked = false;
  }
  unlock();
}

void note_open_for_writing(const std::string& path, void* handle) {
  if (!fits(path) || handle == nullptr) return;
  lock();
  for (OpenPlace& place : g_open) {
    if (place.handle != nullptr) continue;
    std::memcpy(place.path, path.c_str(), path.size() + 1);
    place.handle = handle;
    break;
  }
  unlock();
}

void* handle_open_for_writing(const std::string& path) {
  if (!fits(path)) return nullptr;
  lock();
  HANDLE handle = open_handle_of(path.c_str());
  unlock();
  return handle;
}

void note_closing(void* handle) {
  if (handle == nullptr) return;
  lock();
  for (OpenPlace& place : g_open) {
    if (place.handle == handle) place.handle = nullptr;
  }
  unlock();
}

}  // namespace caps
