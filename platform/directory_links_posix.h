#ifndef PLATFORM_DIRECTORY_LINKS_POSIX_H_
#define PLATFORM_DIRECTORY_LINKS_POSIX_H_

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace caps {

// FileSystem::directory_links on POSIX: the path is walked one component
// at a time from a held directory descriptor, each entry opened
// O_PATH | O_NOFOLLOW and judged on that descriptor (its owner from fstat,
// a link's text from readlinkat on it), so that no name is looked up twice.
bool walk_directory_links(const std::string& path,
                          std::vector<DirectoryLink>& out);

}  // namespace caps

#endif  // PLATFORM_DIRECTORY_LINKS_POSIX_H_
