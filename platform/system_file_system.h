#ifndef PLATFORM_SYSTEM_FILE_SYSTEM_H_
#define PLATFORM_SYSTEM_FILE_SYSTEM_H_

// The file system class of the system the program is built for, for code
// that holds the real one by value (a test double wrapping it, say).
#ifdef _WIN32
#include "platform/file_system_win32.h"
#else
#include "platform/file_system_posix.h"
#endif

namespace caps {

#ifdef _WIN32
using SystemFileSystem = Win32FileSystem;
#else
using SystemFileSystem = PosixFileSystem;
#endif

}  // namespace caps

#endif  // PLATFORM_SYSTEM_FILE_SYSTEM_H_
