#include "platform/file_system_win32.h"

#include <windows.h>
// After windows.h, which it needs.
#include <ntsecapi.h>

#include <cstdint>
#include <string>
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
// A writer lets others read and remove the name, as on POSIX; a temporary
// lets nobody remove it.
constexpr DWORD kWriterShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
constexpr DWORD kTemporaryShare = FILE_SHARE_READ;
// DELETE so that the Ctrl-C handler can mark an open file for removal
// through its handle; FILE_READ_ATTRIBUTES for the file's identity.
constexpr DWORD kWriterAccess = GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES;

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

class Win32ReadableFile : public ReadableFile {
 public:
  explicit Win32ReadableFile(HANDLE handle) : handle_(handle) {}

  long read(char* buffer, std::size_t size) override {
    DWORD wanted =
        size < kMaxTransfer ? static_cast<DWORD>(size) : kMaxTransfer;
    DWORD got = 0;
    if (!ReadFile(handle_.get(), buffer, wanted, &got, nullptr)) {
      return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<long>(got);
  }
  bool rewind() override {
    LARGE_INTEGER start;
    start.QuadPart = 0;
    return SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN) != 0;
  }
  bool identity(FileIdentity& out) override {
    return identity_of_handle(handle_.get(), out);
  }

 private:
  Handle handle_;
};

class Win32WritableFile : public WritableFile {
 public:
  Win32WritableFile(HANDLE handle, const std::string& path) : handle_(handle) {
    note_open_for_writing(path, handle);
  }
  ~Win32WritableFile() override { note_closing(handle_.get()); }

  bool write(const char* data, std::size_t size) override {
    while (size > 0) {
      DWORD part =
          size < kMaxTransfer ? static_cast<DWORD>(size) : kMaxTransfer;
      DWORD done = 0;
      if (!WriteFile(handle_.get(), data, part, &done, nullptr) || done == 0) {
        return false;
      }
      data += done;
      size -= done;
    }
    return true;
  }
  bool flush_to_disk() override { return FlushFileBuffers(handle_.get()) != 0; }
  bool close() override {
    note_closing(handle_.get());
    return handle_.close();
  }
  bool identity(FileIdentity& out) override {
    return identity_of_handle(handle_.get(), out);
  }

 private:
  Handle handle_;
};

std::unique_ptr<WritableFile> writable_or_null(HANDLE handle,
                                               const std::string& path) {
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32WritableFile>(handle, path);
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

}  // namespace

std::unique_ptr<ReadableFile> Win32FileSystem::open_for_reading(
    const std::string& path) {
  // A directory opens too and fails at its first read, as on POSIX, so that
  // both systems report it alike.
  HANDLE handle =
      open_file(path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32ReadableFile>(handle);
}

std::unique_ptr<WritableFile> Win32FileSystem::create_or_replace(
    const std::string& path) {
  // Opened and then emptied, as O_TRUNC does: CREATE_ALWAYS would refuse a
  // file marked hidden or system and reset its attributes.
  Handle handle(open_file(path, kWriterAccess, kWriterShare, OPEN_ALWAYS));
  if (!handle.valid() || !SetEndOfFile(handle.get())) return nullptr;
  return writable_or_null(handle.release(), path);
}

std::unique_ptr<WritableFile> Win32FileSystem::create_new(
    const std::string& path) {
  return writable_or_null(
      open_file(path, kWriterAccess, kWriterShare, CREATE_NEW), path);
}

bool Win32FileSystem::plain_file_exists(const std::string& path) {
  DWORD entry = 0;
  DWORD file = 0;
  if (!attributes_of(path, entry, file)) return false;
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
  return handle.valid() && identity_of_handle(handle.get(), out);
}

bool Win32FileSystem::remove(const std::string& path) {
  return DeleteFileA(path.c_str()) != 0;
}

bool Win32FileSystem::rename_no_replace(const std::string& from,
                                        const std::string& to) {
  // MoveFileExA alone already fails between volumes; Wine lets it through
  // where both drives lie on one Linux file system, hence the test first.
  return same_file_system(from, to) &&
         MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
}

bool Win32FileSystem::rename_replacing(const std::string& from,
                                       const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

LinkResult Win32FileSystem::hard_link(const std::string& existing,
                                      const std::string& new_name) {
  switch (outcome_of(
      CreateHardLinkA(new_name.c_str(), existing.c_str(), nullptr))) {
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

bool Win32FileSystem::same_file_system(const std::string& a,
                                       const std::string& b) {
  Volume first;
  Volume second;
  return volume_of_directory(holding_directory(a), first) &&
         volume_of_directory(holding_directory(b), second) &&
         first.serial == second.serial && same_name(first.root, second.root);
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
    HANDLE handle =
        open_file(candidate, kWriterAccess, kTemporaryShare, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) {
      if (last_failure() == Outcome::kExists) continue;
      return nullptr;
    }
    temporary_path = candidate;
    return writable_or_null(handle, candidate);
  }
  return nullptr;
}

void Win32FileSystem::remove_stale_temporaries(const std::string& path) {
  const std::string directory = directory_part(path);
  for (const std::string& name :
       temporary_names_in(directory, file_name_part(path))) {
    // Fails with a sharing violation for a temporary a writer holds open.
    DeleteFileA((directory + name).c_str());
  }
}

void Win32FileSystem::remove_if_interrupted(const std::string& path,
                                            bool wanted) {
  if (wanted) {
    mark_for_interrupt_removal(path);
  } else {
    unmark_for_interrupt_removal(path);
  }
}

std::unique_ptr<FileSystem> open_system_file_system() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace caps
