#ifndef PLATFORM_INTERRUPT_WIN32_H_
#define PLATFORM_INTERRUPT_WIN32_H_

#include <string>

namespace caps {

// The files the program holds open for writing, by the path each was opened
// under. A marked file that is still open cannot be removed by its name
// (our own handle denies others its deletion, which is what keeps a
// temporary from the cleanup of other runs), so the Ctrl-C handler marks
// such a file for deletion through its handle, and Windows removes it as
// the process ends. A file that cannot be noted is removed by name, which
// works once it is closed.
void note_open_for_writing(const std::string& path, void* handle);
// Called just before the handle is closed.
void note_closing(void* handle);
// The handle the program holds open for writing under that path; null for
// none.
void* handle_open_for_writing(const std::string& path);

}  // namespace caps

#endif  // PLATFORM_INTERRUPT_WIN32_H_
