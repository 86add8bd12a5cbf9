#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

#include "platform/standard_streams.h"

namespace caps {

namespace {

struct StandardStream {
  DWORD which;
  int descriptor;  // the C runtime's, which the iostreams write through
  int flags;
};

constexpr StandardStream kStandardStreams[] = {
    {STD_INPUT_HANDLE, 0, _O_RDONLY},
    {STD_OUTPUT_HANDLE, 1, _O_WRONLY},
    {STD_ERROR_HANDLE, 2, _O_WRONLY},
};

// A handle value the parent passed but that names nothing open could be
// given to the next file the program opens, which would then be taken for
// the stream.
bool is_missing(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  SetLastError(NO_ERROR);
  return GetFileType(handle) == FILE_TYPE_UNKNOWN &&
         GetLastError() != NO_ERROR;
}

bool open_null_for(const StandardStream& stream) {
  HANDLE null_device =
      CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (null_device == INVALID_HANDLE_VALUE) return false;
  if (!SetStdHandle(stream.which, null_device)) return false;
  // The runtime's descriptor keeps the handle open for the whole run.
  int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(null_device),
                                   stream.flags);
  if (descriptor < 0) return false;
  return descriptor == stream.descriptor ||
         _dup2(descriptor, stream.descriptor) == 0;
}

}  // namespace

bool secure_standard_streams() {
  // Windows raises no signal for a write to a closed pipe; such a write
  // fails on its own already.
  for (const StandardStream& stream : kStandardStreams) {
    if (is_missing(GetStdHandle(stream.which)) && !open_null_for(stream)) {
      return false;
    }
  }
  return true;
}

void keep_standard_output_bytes() { _setmode(1, _O_BINARY); }

}  // namespace caps
