// Peak memory of one rewrite against the size of its listing and of its
// longest line: a listing of LARGE MB with one line of LONG MB in its middle
// next to a listing of SMALL MB of ordinary lines.
//   memory_bench [LARGE_MB [LONG_MB [SMALL_MB]]]   (1024, 300 and 1)
// Each rewrite runs in a process of its own, so that each peak is its own.
// The two peaks should be within 1 MiB of each other: a line is held in
// pieces of bounded size, never whole. Prints; fails only when a rewrite
// does.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_listing.h"
#include "bench/bench_system.h"
#include "core/header_fields.h"
#include "core/listing_rewrite.h"
#include "core/number_grouping.h"
#include "platform/clock.h"
#include "platform/dos_text.h"
#include "platform/screen_buffer.h"

namespace caps {
namespace {

constexpr long long kMegabyte = 1000 * 1000;
constexpr std::size_t kLongLinePiece = 1 << 20;
constexpr long kWithinKib = 1024;

std::string grouped(long long n) { return group_thousands(std::to_string(n)); }

// Ordinary file lines up to `bytes` (CR LF counted), with one line of
// `long_line_bytes` halfway, written a piece at a time.
bool write_listing(FileSystem& fs, long long bytes, long long long_line_bytes) {
  std::unique_ptr<WritableFile> file = fs.create_or_replace(kBenchListing);
  if (!file) return false;
  DosTextWriter writer(*file);
  long long written = 0;
  bool long_line_done = long_line_bytes == 0;
  for (long index = 0; written < bytes; ++index) {
    if (!long_line_done && written >= (bytes - long_line_bytes) / 2) {
      std::string start = bench_file_line(index);
      start.pop_back();
      writer.write(start);
      const std::string piece(kLongLinePiece, 'x');
      for (long long left = long_line_bytes - static_cast<long long>(start.size());
           left > 0; left -= static_cast<long long>(kLongLinePiece)) {
        writer.write(std::string_view(piece).substr(
            0, static_cast<std::size_t>(
                   std::min<long long>(left, kLongLinePiece))));
      }
      writer.write("\n");
      written += long_line_bytes + 2;
      long_line_done = true;
      continue;
    }
    writer.write(bench_file_line(index));
    written += static_cast<long long>(kBenchLineLength) + 2;
  }
  return writer.flush() && file->close();
}

bool rewrite_once() {
  PosixFileSystem fs;
  ScreenBuffer screen;
  ToolConfig config;
  config.board_name = "The Benchmark Board";
  HeaderFields fields;
  set_run_texts(fields, config);
  return rewrite_bench_listing(fs, screen, fields, RewriteRequest{}.header_number);
}

// The peak of one rewrite of a fresh listing; -1 when it failed.
long measure(long long bytes, long long long_line_bytes) {
  PosixFileSystem fs;
  std::remove(kBenchBackup);
  if (!write_listing(fs, bytes, long_line_bytes)) return -1;
  BenchMoment start = bench_now();
  long peak = peak_resident_kib_of_child(rewrite_once);
  double took = seconds_since(start);
  std::remove(kBenchListing);
  std::remove(kBenchBackup);
  if (peak < 0) {
    std::printf("  rewrite failed\n");
    return -1;
  }
  long long longest =
      long_line_bytes > 0 ? long_line_bytes : kBenchLineLength + 2;
  std::printf("  %6lld MB listing, longest line %11s bytes: %8s KiB peak, "
              "%6.2f s\n",
              bytes / kMegabyte, grouped(longest).c_str(),
              grouped(peak).c_str(), took);
  return peak;
}

int run(long long large_mb, long long long_mb, long long small_mb) {
  std::string scratch = make_scratch_directory();
  if (scratch.empty() || !change_directory(scratch)) {
    std::printf("cannot make a scratch directory\n");
    return 1;
  }
  std::printf("peak resident memory of one rewrite, each in a process of its own\n");
  long small = measure(small_mb * kMegabyte, 0);
  long large = measure(large_mb * kMegabyte, long_mb * kMegabyte);
  if (small >= 0 && large >= 0) {
    long difference = large - small;
    std::printf("  difference %s KiB: %s\n", grouped(difference).c_str(),
                std::labs(difference) <= kWithinKib ? "within 1 MiB"
                                                    : "NOT within 1 MiB");
  }
  change_directory("/");
  remove_tree(scratch);
  return small < 0 || large < 0 ? 1 : 0;
}

}  // namespace
}  // namespace caps

int main(int argc, char** argv) {
  long long figures[] = {1024, 300, 1};
  if (argc > 4) {
    std::fprintf(stderr, "usage: memory_bench [LARGE_MB [LONG_MB [SMALL_MB]]]\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) figures[i - 1] = std::atoll(argv[i]);
  if (figures[0] < 1 || figures[1] < 0 || figures[1] >= figures[0] ||
      figures[2] < 1) {
    std::fprintf(stderr, "memory_bench: 0 <= LONG_MB < LARGE_MB, SMALL_MB >= 1\n");
    return 2;
  }
  return caps::run(figures[0], figures[1], figures[2]);
}
