/*
 * Gives the benchmarks their scratch directories, child processes and resource figures through
 * POSIX calls. Failures come back as false, an empty string, -1 or zero times, except that
 * remove_tree reports nothing. Both functions that start a child wait for it before they return.
 */
#include "bench/bench_system.h"

#include <ftw.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace caps {

namespace {

// Called by nftw for each entry; a result other than 0 ends the walk, so one failed removal leaves
// the rest in place.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path);
}

std::string scratch_base() {
  for (const char* name : {"CAPS_BENCH_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

}  // namespace

std::string make_scratch_directory() {
  std::string pattern = scratch_base() + "/caps-bench-XXXXXX";
  // mkdtemp replaces the X's in the string itself, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return std::string();
  return pattern;
}

// FTW_DEPTH visits a directory after its contents, when it is empty and can be removed. FTW_PHYS
// removes a symbolic link itself and does not follow it out of the tree.
void remove_tree(const std::string& path) {
  ::nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

bool change_directory(const std::string& path) {
  return ::chdir(path.c_str()) == 0;
}

bool make_directory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0;
}

bool run_program(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& arg : argv) {
    // The pointers lead into the caller's strings, which outlive the call; the array must end with
    // a null pointer.
    pointers.push_back(const_cast<char*>(arg.c_str()));
  }
  pointers.push_back(nullptr);
  pid_t child;
  if (::posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(),
                     environ) != 0) {
    return false;
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long peak_resident_kib() {
  struct rusage usage;
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return usage.ru_maxrss;  // KiB on Linux
}

long peak_resident_kib_of_child(const std::function<bool()>& body) {
  // Text still in the buffer would be copied into the child and could be printed twice.
  std::fflush(stdout);
  pid_t child = ::fork();
  if (child < 0) return -1;
  // _exit skips the exit handlers and stream flushing that belong to the parent.
  if (child == 0) ::_exit(body() ? 0 : 1);
  int status = 0;
  struct rusage usage;
  // wait4 reports the usage of this child, where RUSAGE_CHILDREN would give the largest peak of
  // the children waited for so far.
  if (::wait4(child, &status, 0, &usage) != child) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;  // KiB on Linux
}

CpuTime cpu_time() {
  struct rusage usage;
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return CpuTime{};
  auto seconds = [](const struct timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
  };
  return CpuTime{seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

}  // namespace caps
