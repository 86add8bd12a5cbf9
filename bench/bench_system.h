#ifndef BENCH_BENCH_SYSTEM_H_
#define BENCH_BENCH_SYSTEM_H_

#include <functional>
#include <string>
#include <vector>

namespace caps {

// The few system services the benchmarks need beyond the program's own
// platform layer: a scratch directory, a baseline command to time, and the
// peak memory of the process.

// A fresh directory under $CAPS_BENCH_DIR, else $TMPDIR, else /tmp; empty on
// failure.
std::string make_scratch_directory();
// Removes the directory and everything under it.
void remove_tree(const std::string& path);
bool change_directory(const std::string& path);
bool make_directory(const std::string& path);
// Runs a program found on PATH with these arguments (argv[0] included) and
// waits for it; true when it exits with status 0.
bool run_program(const std::vector<std::string>& argv);
// The peak resident set size of this process so far, in KiB.
long peak_resident_kib();
// Runs `body` in a forked copy of this process and waits for it; the peak
// resident set size of the copy in KiB, or -1 when it could not run or
// `body` returned false.
long peak_resident_kib_of_child(const std::function<bool()>& body);

// The processor time this process has used so far, in seconds.
struct CpuTime {
  double user = 0;
  double system = 0;
};
CpuTime cpu_time();

}  // namespace caps

#endif  // BENCH_BENCH_SYSTEM_H_
