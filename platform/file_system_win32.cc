#include "platform/file_system_win32.h"

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <ntsecapi.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/interrupt.h"
#include "platform/interrupt_win32.h"

namespace caps {

namespace {

// New temporary names tried before giving up when the names are taken.
constexpr int kTemporaryAttempts = 8;
// ReadFile and WriteFile take a 32-bit count; larger requests go in parts.
constexpr DWORD kMaxTransfer = 1u << 30;
// FILETIME counts 100 ns steps from 1601; the identity counts nanoseconds
// from 1970, which fits 64 bits.
constexpr std::int64_t kFiletimeOf1970 = 116444736000000000LL;
constexpr std::int64_t kNanosecondsPerTick = 100;
// A file the existence test counts as missing, as DOS did.
constexpr DWORD kHiddenOrSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Every sharing a reader can give: the board may append to a listing, and
// the rewrite renames and deletes names of files it reads.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A writer lets others read and remove the name, as on POSIX: a temporary
// too, for it takes the listing's name while still open, to carry the lines
// the board appends meanwhile.
constexpr DWORD kWriterShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
// What only a file that no program holds open can be opened with.
constexpr DWORD kShareNothing = 0;
// DELETE so that the Ctrl-C handler can mark an open file for removal
// through its handle; FILE_READ_ATTRIBUTES for the file's identity.
constexpr DWORD kWriterAccess = GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES;
// A file that takes another's settings may also have its access list set.
constexpr DWORD kSettingsWriterAccess = kWriterAccess | WRITE_DAC;
// The attributes carried from a former file to its replacement: not hidden
// or system, which make it count as missing, and not read-only, which would
// keep the rename, the Ctrl-C cleanup and the next run's delete of the
// backup from their work. Nor those the system sets itself (directory,
// reparse point, compression, encryption, sparseness).
constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
    FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;
// The lock that keeps two runs apart covers one byte far past any end a
// file can have, so that it keeps no writer from appending.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFEu;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFFu;
// How often a wait for another run's lock or for the board's writers looks
// again.
constexpr DWORD kLockPollMs = 10;
constexpr DWORD kWriterPollMs = 1;
// The class of SetFileInformationByHandle for a rename with flags (Windows
// 10 1607 and later), which the headers declare for such builds only.
const FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx =
    static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
// The offset that has WriteFile write at the end of the file as it is then.
constexpr DWORD kEndOfFile = 0xFFFFFFFFu;

// What a failed call means to the operations here.
enum class Outcome { kDone, kExists, kNotSupported, kFailed };

// The one place where GetLastError() becomes a result. A call that the
// file system refuses as such (FAT and some network shares have no hard
// links) is told apart from every other error; refusing a link that could
// have worked only costs a copy.
Outcome last_failure() {
  switch (GetLastError()) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Outcome::kExists;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_TOO_MANY_LINKS:
    case ERROR_ACCESS_DENIED:
      return Outcome::kNotSupported;
    default:
      return Outcome::kFailed;
  }
}

// The same for searching a directory: a path that names no directory is told
// apart from one that cannot be read.
DirectoryListing listing_failure() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
      return DirectoryListing::kMissing;
    default:
      return DirectoryListing::kFailed;
  }
}

// The one place where GetLastError() becomes a reason: a failed call leaves
// the system's text for it in the slot its file system and files share,
// without the line end and the full stop Windows puts after it; a
// successful call leaves none.
bool noted(const ReasonSlot& reason, bool succeeded) {
  DWORD error = GetLastError();
  reason->clear();
  if (succeeded || error == ERROR_SUCCESS) return succeeded;
  char text[512];
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text,
      nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  reason->assign(text, length);
  if (reason->empty()) *reason = "Windows error " + std::to_string(error);
  return succeeded;
}

Outcome outcome_of(BOOL succeeded) {
  return succeeded ? Outcome::kDone : last_failure();
}

// Closes the handle it owns when it goes.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const {
    return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr;
  }
  // Closes now and tells whether the close went well.
  bool close() {
    HANDLE handle = release();
    return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
           CloseHandle(handle);
  }
  // Hands the handle over; it is no longer closed here.
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

HANDLE open_file(const std::string& path, DWORD access, DWORD share,
                 DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags,
                     nullptr);
}

// Opens whatever the path names (a directory too) only to look at it,
// through symbolic links unless `entry_itself`. Asking for attributes alone
// is allowed whatever sharing the file's other handles give.
HANDLE open_to_inspect(const std::string& path, bool entry_itself = false) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (entry_itself) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return open_file(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, flags);
}

std::uint64_t join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity id;
  id.device = info.dwVolumeSerialNumber;
  id.inode = join(info.nFileIndexHigh, info.nFileIndexLow);
  id.links = info.nNumberOfLinks;
  id.size =
      static_cast<std::int64_t>(join(info.nFileSizeHigh, info.nFileSizeLow));
  std::int64_t ticks = static_cast<std::int64_t>(join(
      info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  id.modified_ns = (ticks - kFiletimeOf1970) * kNanosecondsPerTick;
  return id;
}

bool information_of(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(handle, &info) != 0;
}

bool identity_of_handle(HANDLE handle, FileIdentity& out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!information_of(handle, info)) return false;
  out = identity_of(info);
  return true;
}

// Tries a call that answers FALSE with `busy` as the last error while it
// must wait, every `poll_ms`, until it answers otherwise or `wait_left_ms`
// is spent; the time spent is taken off it.
template <typename Call>
WaitResult wait_while_busy(Call call, DWORD busy, DWORD poll_ms,
                           long& wait_left_ms) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    bool done = call();
    DWORD error = done ? ERROR_SUCCESS : GetLastError();
    long spent = static_cast<long>(GetTickCount64() - start);
    if (done || error != busy || spent >= wait_left_ms) {
      wait_left_ms = spent >= wait_left_ms ? 0 : wait_left_ms - spent;
      if (done) return WaitResult::kDone;
      return error == busy ? WaitResult::kTimedOut : WaitResult::kNotSupported;
    }
    Sleep(poll_ms);
  }
}

bool seek_to(HANDLE handle, std::int64_t offset) {
  LARGE_INTEGER place;
  place.QuadPart = offset;
  return offset >= 0 &&
         SetFilePointerEx(handle, place, nullptr, FILE_BEGIN) != 0;
}

class Win32ReadableFile : public ReadableFile {
 public:
  Win32ReadableFile(HANDLE handle, ReasonSlot reason)
      : handle_(handle), reason_(std::move(reason)) {}

  WaitResult lock_for_rewrite(long& wait_left_ms) override {
    return wait_while_busy(
        [&] {
          OVERLAPPED where = {};
          where.Offset = kLockOffsetLow;
          where.OffsetHigh = kLockOffsetHigh;
          return LockFileEx(handle_.get(),
                            LOCKFILE_EXCLUSIVE_LOCK |
                                LOCKFILE_FAIL_IMMEDIATELY,
                            0, 1, 0, &where) != 0;
        },
        ERROR_LOCK_VIOLATION, kLockPollMs, wait_left_ms);
  }
  // A second handle of the same file that shares reading only can be had
  // only while no handle open for writing is left.
  WaitResult wait_until_no_writer(long timeout_ms) override {
    return wait_while_busy(
        [&] {
          HANDLE alone = ReOpenFile(handle_.get(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, 0);
          if (alone == INVALID_HANDLE_VALUE) return false;
          CloseHandle(alone);
          return true;
        },
        ERROR_SHARING_VIOLATION, kWriterPollMs, timeout_ms);
  }
  // Windows has no lease that holds a writer's open back: the rewrite
  // keeps the way of the wait above and the carry after the rename.
  LeaseResult take_read_lease(long& wait_left_ms) override {
    (void)wait_left_ms;
    return LeaseResult::kNotHere;
  }

  long read(char* buffer, std::size_t size) override {
    DWORD wanted =
        size < kMaxTransfer ? static_cast<DWORD>(size) : kMaxTransfer;
    DWORD got = 0;
    if (!ReadFile(handle_.get(), buffer, wanted, &got, nullptr)) {
      bool at_end = GetLastError() == ERROR_HANDLE_EOF;
      noted(reason_, at_end);
      return at_end ? 0 : -1;
    }
    noted(reason_, true);
    return static_cast<long>(got);
  }
  bool rewind() override { return noted(reason_, seek_to(handle_.get(), 0)); }
  bool identity(FileIdentity& out) override {
    return noted(reason_, identity_of_handle(handle_.get(), out));
  }
  HANDLE handle() const { return handle_.get(); }

 private:
  Handle handle_;
  ReasonSlot reason_;
};

HANDLE handle_of(Win32ReadableFile& file) { return file.handle(); }

class Win32WritableFile : public WritableFile {
 public:
  Win32WritableFile(HANDLE handle, const std::string& path, ReasonSlot reason)
      : handle_(handle), reason_(std::move(reason)) {
    note_open_for_writing(path, handle);
  }
  ~Win32WritableFile() override { note_closing(handle_.get()); }

  bool write(const char* data, std::size_t size) override {
    while (size > 0) {
      DWORD part =
          size < kMaxTransfer ? static_cast<DWORD>(size) : kMaxTransfer;
      DWORD done = 0;
      OVERLAPPED at_end = {};
      at_end.Offset = kEndOfFile;
      at_end.OffsetHigh = kEndOfFile;
      if (!WriteFile(handle_.get(), data, part, &done,
                     appending_ ? &at_end : nullptr) ||
          done == 0) {
        return noted(reason_, false);
      }
      data += done;
      size -= done;
    }
    return noted(reason_, true);
  }
  bool flush_to_disk() override {
    return noted(reason_, FlushFileBuffers(handle_.get()) != 0);
  }
  bool seek(std::int64_t offset) override {
    return noted(reason_, seek_to(handle_.get(), offset));
  }
  bool close() override {
    note_closing(handle_.get());
    return noted(reason_, handle_.close());
  }
  bool identity(FileIdentity& out) override {
    return noted(reason_, identity_of_handle(handle_.get(), out));
  }
  HANDLE handle() const { return handle_.get(); }
  bool append_from_now() override {
    appending_ = true;
    return true;
  }

 private:
  Handle handle_;
  bool appending_ = false;
  ReasonSlot reason_;
};

HANDLE handle_of(Win32WritableFile& file) { return file.handle(); }

std::unique_ptr<WritableFile> writable_or_null(HANDLE handle,
                                               const std::string& path,
                                               const ReasonSlot& reason) {
  if (!noted(reason, handle != INVALID_HANDLE_VALUE)) return nullptr;
  return std::make_unique<Win32WritableFile>(handle, path, reason);
}

// The directory that holds the path's last component, as CreateFileA
// takes it; a drive alone ("C:") is that drive's current directory.
std::string holding_directory(const std::string& path) {
  std::string directory = directory_part(path);
  return directory.empty() ? "." : directory;
}

// The full path of an open file or directory with every link resolved and
// every name in its stored spelling (long names, their own letter case),
// as UTF-16 so that it compares as the file system compares names.
bool final_path_of(HANDLE handle, std::wstring& out) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetFinalPathNameByHandleW(
        handle, buffer.data(), static_cast<DWORD>(buffer.size()),
        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return false;
    if (length < buffer.size()) {
      out.assign(buffer.data(), length);
      return true;
    }
    buffer.resize(length + 1);
  }
}

bool same_name(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Where a path leads: its own entry and the file it names at the end, each
// as its final path, and the file's identity. A path that is no link has
// the one entry for both.
struct ResolvedPath {
  std::wstring entry;
  std::wstring file;
  FileIdentity identity;
  bool is_regular_entry = false;
};

bool resolve(const std::string& path, ResolvedPath& out) {
  Handle entry(open_to_inspect(path, true));
  BY_HANDLE_FILE_INFORMATION info;
  if (!entry.valid() || !information_of(entry.get(), info) ||
      !final_path_of(entry.get(), out.entry)) {
    return false;
  }
  out.is_regular_entry =
      (info.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  Handle file(open_to_inspect(path));
  if (!file.valid() || !identity_of_handle(file.get(), out.identity) ||
      !final_path_of(file.get(), out.file)) {
    // A dangling link: nothing lies behind its entry.
    out.file.clear();
    out.identity = FileIdentity();
  }
  return true;
}

// The volume that holds a directory: its serial number and the root of its
// path, both from the directory itself, so that a link or a mount point
// between the two leads where the files really are.
struct Volume {
  DWORD serial = 0;
  std::wstring root;
};

bool volume_of_directory(const std::string& directory, Volume& out) {
  Handle handle(open_to_inspect(directory));
  BY_HANDLE_FILE_INFORMATION info;
  std::wstring final_path;
  if (!handle.valid() || !information_of(handle.get(), info) ||
      !final_path_of(handle.get(), final_path)) {
    return false;
  }
  std::vector<wchar_t> root(final_path.size() + 2);
  if (!GetVolumePathNameW(final_path.c_str(), root.data(),
                          static_cast<DWORD>(root.size()))) {
    return false;
  }
  out.serial = info.dwVolumeSerialNumber;
  out.root = root.data();
  return true;
}

// Attributes of the entry itself and, through links, of the file it names.
bool attributes_of(const std::string& path, DWORD& entry, DWORD& file) {
  entry = GetFileAttributesA(path.c_str());
  if (entry == INVALID_FILE_ATTRIBUTES) return false;
  file = entry;
  if ((entry & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  Handle handle(open_to_inspect(path));
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.valid() || !information_of(handle.get(), info)) return false;
  file = info.dwFileAttributes;
  return true;
}

// True for a disk file, not a device such as CON or NUL, which every
// directory seems to hold.
bool is_disk_file(const std::string& path) {
  Handle handle(open_to_inspect(path));
  return handle.valid() && GetFileType(handle.get()) == FILE_TYPE_DISK;
}

bool random_bytes(unsigned char* bytes, std::size_t count) {
  return RtlGenRandom(bytes, static_cast<ULONG>(count)) != 0;
}

// Where the system gives no random bytes: the clock and the process id.
void clock_bytes(unsigned char* bytes, std::size_t count) {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  unsigned long long seed =
      static_cast<unsigned long long>(counter.QuadPart) ^
      (static_cast<unsigned long long>(GetCurrentProcessId()) << 40);
  spread_seed(seed, bytes, count);
}

std::string random_suffix() {
  unsigned char bytes[kTemporarySuffixLength];
  if (!random_bytes(bytes, sizeof bytes)) clock_bytes(bytes, sizeof bytes);
  return temporary_suffix_from(bytes);
}

// Renames an open file over `to`. With POSIX semantics where the system
// has them (Windows 10 1709 and later): a `to` that others hold open, as
// this run holds the former listing, is replaced all the same; elsewhere
// only a `to` that nobody holds open is.
bool rename_through_handle(HANDLE file, const std::string& to) {
  DWORD length = GetFullPathNameA(to.c_str(), 0, nullptr, nullptr);
  if (length == 0) return false;
  std::vector<char> narrow(length + 1);
  length = GetFullPathNameA(to.c_str(), length + 1, narrow.data(), nullptr);
  int wide = length == 0 ? 0
                         : MultiByteToWideChar(CP_ACP, 0, narrow.data(),
                                               static_cast<int>(length),
                                               nullptr, 0);
  if (wide <= 0) return false;
  std::vector<wchar_t> full(static_cast<std::size_t>(wide));
  MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(length),
                      full.data(), wide);
  const std::wstring name = L"\\??\\" + std::wstring(full.begin(), full.end());
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(bytes, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS |
                FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.data(), info->FileNameLength);
  if (SetFileInformationByHandle(file, kFileRenameInfoEx, info,
                                 static_cast<DWORD>(bytes))) {
    return true;
  }
  info->ReplaceIfExists = TRUE;
  return SetFileInformationByHandle(file, FileRenameInfo, info,
                                    static_cast<DWORD>(bytes)) != 0;
}

// The plain files of a directory whose names have the temporary form.
std::vector<std::string> temporary_names_in(const std::string& directory,
                                            const std::string& file_name) {
  std::vector<std::string> names;
  const std::string pattern = (directory.empty() ? ".\\" : directory) + "*";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const DWORD not_plain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((found.dwFileAttributes & not_plain) == 0 &&
        is_temporary_name_of(found.cFileName, file_name)) {
      names.push_back(found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// Makes a change to the entry `path` (a delete); where the entry
// refuses it for being read-only, clears that attribute and tries once
// more, and puts the attribute back if the change still fails.
template <typename Change>
bool even_if_read_only(const std::string& path, Change change) {
  if (change()) return true;
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
      !SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  if (change()) return true;
  SetFileAttributesA(path.c_str(), attributes);
  return false;
}

}  // namespace

std::unique_ptr<ReadableFile> Win32FileSystem::open_for_reading(
    const std::string& path) {
  HANDLE handle =
      open_file(path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN);
  if (!noted(reason_, handle != INVALID_HANDLE_VALUE)) return nullptr;
  auto file = std::make_unique<Win32ReadableFile>(handle, reason_);
  // A directory opens too, but it is no file to read, as on DOS; the
  // reason is given as on POSIX.
  BY_HANDLE_FILE_INFORMATION info;
  if (information_of(handle, info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *reason_ = "Is a directory";
    return nullptr;
  }
  return file;
}

OpenResult Win32FileSystem::open_regular(const std::string& path,
                                         long& wait_left_ms,
                                         std::unique_ptr<ReadableFile>& out) {
  (void)wait_left_ms;
  out.reset();
  HANDLE handle = open_file(path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS |
                                FILE_FLAG_SEQUENTIAL_SCAN |
                                FILE_FLAG_OPEN_REPARSE_POINT);
  if (!noted(reason_, handle != INVALID_HANDLE_VALUE)) {
    return OpenResult::kFailed;
  }
  auto file = std::make_unique<Win32ReadableFile>(handle, reason_);
  BY_HANDLE_FILE_INFORMATION info;
  if (!noted(reason_, information_of(handle, info))) return OpenResult::kFailed;
  constexpr DWORD kNotPlain =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if ((info.dwFileAttributes & kNotPlain) != 0 ||
      GetFileType(handle) != FILE_TYPE_DISK) {
    *reason_ = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? "Is a directory"
                   : "not a regular file";
    return OpenResult::kNotRegular;
  }
  out = std::move(file);
  return OpenResult::kOpened;
}

bool Win32FileSystem::directory_links(const std::string& path,
                                      std::vector<DirectoryLink>& out) {
  (void)path;
  out.clear();
  return true;
}

std::unique_ptr<WritableFile> Win32FileSystem::create_or_replace(
    const std::string& path) {
  // Opened and then emptied, as O_TRUNC does: CREATE_ALWAYS would refuse a
  // file marked hidden or system and reset its attributes.
  Handle handle(open_file(path, kWriterAccess, kWriterShare, OPEN_ALWAYS));
  if (!noted(reason_, handle.valid() && SetEndOfFile(handle.get()))) {
    return nullptr;
  }
  return writable_or_null(handle.release(), path, reason_);
}

std::unique_ptr<WritableFile> Win32FileSystem::create_new(
    const std::string& path) {
  return writable_or_null(
      open_file(path, kWriterAccess, kWriterShare, CREATE_NEW), path, reason_);
}

bool Win32FileSystem::plain_file_exists(const std::string& path) {
  DWORD entry = 0;
  DWORD file = 0;
  if (!noted(reason_, attributes_of(path, entry, file))) return false;
  if (((entry | file) & (FILE_ATTRIBUTE_DIRECTORY | kHiddenOrSystem)) != 0) {
    return false;
  }
  return is_disk_file(path);
}

bool Win32FileSystem::is_symbolic_link(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return false;
  }
  // A symbolic link or a junction names another entry; other reparse points
  // (a deduplicated file, a cloud placeholder) are the file itself.
  Handle entry(open_to_inspect(path, true));
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!entry.valid() ||
      !GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &tag,
                                    sizeof tag)) {
    return true;
  }
  return IsReparseTagNameSurrogate(tag.ReparseTag);
}

bool Win32FileSystem::identity(const std::string& path, FileIdentity& out) {
  Handle handle(open_to_inspect(path));
  return noted(reason_,
               handle.valid() && identity_of_handle(handle.get(), out));
}

bool Win32FileSystem::remove(const std::string& path) {
  // A backup made read-only before this program kept the attribute off
  // the files it writes.
  return noted(reason_, even_if_read_only(path, [&] {
                 return DeleteFileA(path.c_str()) != 0;
               }));
}

std::unique_ptr<WritableFile> Win32FileSystem::create_private(
    const std::string& path) {
  return writable_or_null(
      open_file(path, kSettingsWriterAccess, kWriterShare, CREATE_NEW), path,
      reason_);
}

bool Win32FileSystem::carry_settings(ReadableFile& former, WritableFile& fresh,
                                     SettingsCarried& out) {
  auto* from = dynamic_cast<Win32ReadableFile*>(&former);
  auto* to = dynamic_cast<Win32WritableFile*>(&fresh);
  if (from == nullptr || to == nullptr) return false;
  out = SettingsCarried{};
  BY_HANDLE_FILE_INFORMATION old_file;
  if (!information_of(handle_of(*from), old_file)) return false;
  FILE_BASIC_INFO basic = {};
  if (!GetFileInformationByHandleEx(handle_of(*to), FileBasicInfo, &basic,
                                    sizeof basic)) {
    return false;
  }
  basic.FileAttributes =
      (basic.FileAttributes & ~kCarriedAttributes) |
      (old_file.dwFileAttributes & kCarriedAttributes);
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  // Zero times are left as they are.
  basic.CreationTime.QuadPart = 0;
  basic.LastAccessTime.QuadPart = 0;
  basic.LastWriteTime.QuadPart = 0;
  basic.ChangeTime.QuadPart = 0;
  if (!SetFileInformationByHandle(handle_of(*to), FileBasicInfo, &basic,
                                  sizeof basic)) {
    out.attributes_not_copied.push_back(
        AttributeNote{"attributes", "the system refused them"});
  }
  // The access list, inherited entries as inherited; the owner would take
  // a privilege this program does not ask for, and stays the creator.
  PACL access = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle_of(*from), SE_FILE_OBJECT,
                      DACL_SECURITY_INFORMATION, nullptr, nullptr, &access,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    out.attributes_not_copied.push_back(
        AttributeNote{"access list", "it cannot be read"});
    return true;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0
                                       ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
  if (SetSecurityInfo(handle_of(*to), SE_FILE_OBJECT, what, nullptr, nullptr,
                      access, nullptr) != ERROR_SUCCESS) {
    out.attributes_not_copied.push_back(
        AttributeNote{"access list", "the system refused it"});
  }
  LocalFree(descriptor);
  return true;
}

bool Win32FileSystem::give_default_settings(WritableFile& fresh) {
  // A new file's access list comes from its directory, as any new file's.
  (void)fresh;
  return true;
}

bool Win32FileSystem::give_owner_execute(WritableFile& fresh) {
  // Windows runs a file by its name; there is no bit to set.
  (void)fresh;
  return true;
}

bool Win32FileSystem::current_directory(std::string& out) {
  // The first call tells the size the name needs, its NUL included; the
  // directory may change between the two, so the second is checked.
  DWORD needed = GetCurrentDirectoryA(0, nullptr);
  if (needed == 0) return noted(reason_, false);
  std::string name(needed, '\0');
  DWORD length = GetCurrentDirectoryA(needed, name.data());
  if (length == 0 || length >= needed) return noted(reason_, false);
  name.resize(length);
  out = name;
  return noted(reason_, true);
}

bool Win32FileSystem::link_chain(const std::string& path, LinkChain& out) {
  // Links on Windows have no owner to judge by: the path is taken as its
  // own end, as the rewrite has always taken it.
  out = LinkChain{};
  out.final_path = path;
  out.final_exists = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  return true;
}

bool Win32FileSystem::rename_no_replace(const std::string& from,
                                        const std::string& to) {
  // MoveFileExA alone already fails between volumes; Wine lets it through
  // where both drives lie on one Linux file system, hence the test first.
  return same_file_system(from, to) &&
         noted(reason_, MoveFileExA(from.c_str(), to.c_str(), 0) != 0);
}

bool Win32FileSystem::rename_replacing(const std::string& from,
                                       const std::string& to) {
  constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  // A file this program still writes (a new listing that takes lines
  // carried after the rename) is renamed through its own handle.
  HANDLE open = static_cast<HANDLE>(handle_open_for_writing(from));
  // Windows does not replace a read-only file (Wine does). The attribute
  // is the former file's, which a hard-link backup shares: it goes first
  // on both, so that the next run can delete that backup, and comes back
  // if the replace fails.
  DWORD attributes = GetFileAttributesA(to.c_str());
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) {
    SetFileAttributesA(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  bool renamed = open != nullptr
                     ? rename_through_handle(open, to)
                     : MoveFileExA(from.c_str(), to.c_str(), kFlags) != 0;
  if (renamed) return noted(reason_, true);
  // The reason is the replace's, taken before the attribute comes back.
  noted(reason_, false);
  if (read_only) SetFileAttributesA(to.c_str(), attributes);
  return false;
}

LinkResult Win32FileSystem::hard_link(const std::string& existing,
                                      const std::string& new_name) {
  bool linked = CreateHardLinkA(new_name.c_str(), existing.c_str(), nullptr);
  Outcome outcome = outcome_of(linked);
  noted(reason_, linked);
  switch (outcome) {
    case Outcome::kDone:
      return LinkResult::kLinked;
    case Outcome::kExists:
      return LinkResult::kExists;
    case Outcome::kNotSupported:
      return LinkResult::kNotSupported;
    default:
      return LinkResult::kFailed;
  }
}

LinkResult Win32FileSystem::link_open_file(ReadableFile& file,
                                           const std::string& new_name) {
  auto* open = dynamic_cast<Win32ReadableFile*>(&file);
  if (open == nullptr) return LinkResult::kFailed;
  char path[MAX_PATH * 4];
  DWORD length = GetFinalPathNameByHandleA(open->handle(), path, sizeof path,
                                           FILE_NAME_NORMALIZED);
  if (length == 0 || length >= sizeof path) {
    noted(reason_, false);
    return LinkResult::kFailed;
  }
  LinkResult linked = hard_link(std::string(path, length), new_name);
  if (linked != LinkResult::kLinked) return linked;
  FileIdentity held;
  FileIdentity named;
  if (identity_of_handle(open->handle(), held) &&
      identity(new_name, named) && named.same_file(held)) {
    return LinkResult::kLinked;
  }
  DeleteFileA(new_name.c_str());
  *reason_ = "the listing's name named another file";
  return LinkResult::kFailed;
}

bool Win32FileSystem::keep_beside(const std::string& existing,
                                  const std::string& beside, bool move,
                                  std::string& kept_path) {
  return make_kept_name(
      beside, random_suffix,
      [&](const std::string& candidate) {
        BOOL made = move ? MoveFileExA(existing.c_str(), candidate.c_str(), 0)
                         : CreateHardLinkA(candidate.c_str(), existing.c_str(),
                                           nullptr);
        if (made) return NameTry::kMade;
        return last_failure() == Outcome::kExists ? NameTry::kTaken
                                                  : NameTry::kFailed;
      },
      kept_path);
}

bool Win32FileSystem::same_file_system(const std::string& a,
                                       const std::string& b) {
  Volume first;
  Volume second;
  if (!noted(reason_, volume_of_directory(holding_directory(a), first) &&
                          volume_of_directory(holding_directory(b), second))) {
    return false;
  }
  if (first.serial == second.serial && same_name(first.root, second.root)) {
    return true;
  }
  SetLastError(ERROR_NOT_SAME_DEVICE);
  return noted(reason_, false);
}

bool Win32FileSystem::backup_is_listing_entry(const std::string& listing,
                                              const std::string& backup) {
  ResolvedPath backup_path;
  ResolvedPath listing_path;
  // A backup that is not there cannot take anything away.
  if (!resolve(backup, backup_path) || !resolve(listing, listing_path)) {
    return false;
  }
  // Names compare as the file system compares them: "QZFILES.BBS", a short
  // name and another spelling of the directory are all the same entry.
  if (same_name(backup_path.entry, listing_path.entry) ||
      same_name(backup_path.entry, listing_path.file)) {
    return true;
  }
  return backup_path.is_regular_entry && !listing_path.file.empty() &&
         backup_path.identity.same_file(listing_path.identity) &&
         listing_path.identity.links == 1;
}

std::unique_ptr<WritableFile> Win32FileSystem::create_temporary_beside(
    const std::string& path, std::string& temporary_path) {
  const std::string directory = directory_part(path);
  const std::string file_name = file_name_part(path);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string candidate =
        directory + temporary_name_of(file_name, random_suffix());
    HANDLE handle = open_file(candidate, kSettingsWriterAccess,
                              kWriterShare, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) {
      if (last_failure() == Outcome::kExists) continue;
      noted(reason_, false);
      return nullptr;
    }
    temporary_path = candidate;
    return writable_or_null(handle, candidate, reason_);
  }
  SetLastError(ERROR_FILE_EXISTS);
  noted(reason_, false);
  return nullptr;
}

bool Win32FileSystem::change_directory(const std::string& directory) {
  return noted(reason_, SetCurrentDirectoryA(directory.c_str()) != 0);
}

std::string Win32FileSystem::absolute_path(const std::string& path) {
  if (path.empty()) return path;
  DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::string absolute(needed, '\0');
  DWORD length =
      GetFullPathNameA(path.c_str(), needed, absolute.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  absolute.resize(length);
  return absolute;
}

std::string Win32FileSystem::last_error() { return *reason_; }

void Win32FileSystem::remove_stale_temporaries(const std::string& path) {
  const std::string directory = directory_part(path);
  for (const std::string& name :
       temporary_names_in(directory, file_name_part(path))) {
    // Fails with a sharing violation for a temporary a writer holds open;
    // one that opens is removed through that very handle.
    Handle file(open_file(directory + name, DELETE, kShareNothing,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file.valid()) continue;
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                               sizeof disposition);
  }
}

DirectoryListing Win32FileSystem::list_directory(
    const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  std::string pattern = directory.empty() ? std::string(".") : directory;
  if (pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':')
    pattern.push_back('\\');
  pattern.push_back('*');
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return listing_failure();
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  const bool ended = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  if (ended) return DirectoryListing::kListed;
  names.clear();
  return DirectoryListing::kFailed;
}

void Win32FileSystem::remove_if_interrupted(const std::string& path,
                                            bool wanted) {
  if (wanted) {
    mark_for_interrupt_removal(path);
  } else {
    unmark_for_interrupt_removal(path);
  }
}

void Win32FileSystem::hold_interrupts(bool held) {
  if (held) {
    caps::hold_interrupts();
  } else {
    release_interrupts();
  }
}

std::unique_ptr<FileSystem> open_system_file_system() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace caps
