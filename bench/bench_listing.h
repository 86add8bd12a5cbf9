#ifndef BENCH_BENCH_LISTING_H_
#define BENCH_BENCH_LISTING_H_

#include <chrono>
#include <string>

#include "core/header_fields.h"
#include "platform/file_system.h"
#include "platform/file_system_posix.h"
#include "platform/screen_buffer.h"

namespace caps {

// One file line of a realistic listing: an 8.3 name, the size in columns 13
// to 21, a date and a description, 70 characters and an LF. The same index
// gives the same line.
std::string bench_file_line(long index);
constexpr std::size_t kBenchLineLength = 70;

// Writes a listing that a board would have after an earlier run: an old
// header in style 3 on top, then `lines` file lines, every line ending CR LF.
// The number of bytes written goes to `bytes`.
// With `described`, every file line is followed by three lines of its
// description that begin with spaces, as upload processors write them;
// `lines` counts them all.
bool write_bench_listing(FileSystem& fs, const std::string& path, long lines,
                         long long& bytes, bool described = false);
// A line that goes on with the description of the file line above it,
// as long as a file line.
std::string bench_description_line(long index);
constexpr long kBenchDescriptionLines = 3;

// The listing every benchmark rewrites, in the current directory, and its
// backup.
constexpr const char* kBenchListing = "qzfiles.bbs";
constexpr const char* kBenchBackup = "qzfiles.bak";

// One rewrite of kBenchListing in style `header_number`, as area 1 of the
// benchmark's board, on the system clock; `fields` holds the board's texts
// and, after it, the header it wrote. False where it failed (the screen
// says why).
bool rewrite_bench_listing(FileSystem& fs, ScreenBuffer& screen,
                           HeaderFields& fields, int header_number);

// Seconds since a moment of the steady clock.
using BenchMoment = std::chrono::steady_clock::time_point;
inline BenchMoment bench_now() { return std::chrono::steady_clock::now(); }
inline double seconds_since(BenchMoment start) {
  return std::chrono::duration<double>(bench_now() - start).count();
}

}  // namespace caps

#endif  // BENCH_BENCH_LISTING_H_
