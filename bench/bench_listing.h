#ifndef BENCH_BENCH_LISTING_H_
#define BENCH_BENCH_LISTING_H_

#include <chrono>
#include <string>

#include "platform/file_system.h"
#include "platform/file_system_posix.h"

namespace caps {

// One file line of a realistic listing: an 8.3 name, the size in columns 13
// to 21, a date and a description, 70 characters and an LF. The same index
// gives the same line.
std::string bench_file_line(long index);
constexpr std::size_t kBenchLineLength = 70;

// Writes a listing that a board would have after an earlier run: an old
// header in style 3 on top, then `lines` file lines, every line ending CR LF.
// The number of bytes written goes to `bytes`.
bool write_bench_listing(FileSystem& fs, const std::string& path, long lines,
                         long long& bytes);

// Seconds since a moment of the steady clock.
using BenchMoment = std::chrono::steady_clock::time_point;
inline BenchMoment bench_now() { return std::chrono::steady_clock::now(); }
inline double seconds_since(BenchMoment start) {
  return std::chrono::duration<double>(bench_now() - start).count();
}

}  // namespace caps

#endif  // BENCH_BENCH_LISTING_H_
