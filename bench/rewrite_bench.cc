// Times the rewrite of one listing against cp of the same file:
//   rewrite_bench LINES [REPEATS]
// Each size runs in a process of its own, so that the peak memory printed is
// that of this size alone.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_listing.h"
#include "bench/bench_system.h"
#include "core/header_fields.h"
#include "core/header_styles.h"
#include "core/listing_rewrite.h"
#include "core/number_grouping.h"
#include "platform/clock.h"
#include "platform/screen_buffer.h"

namespace caps {
namespace {

constexpr const char* kListing = "qzfiles.bbs";
constexpr const char* kBackup = "qzfiles.bak";
constexpr const char* kCopy = "copy.bbs";
constexpr int kHeaderNumber = 1;
constexpr int kDefaultRepeats = 3;

std::string grouped(long long n) { return group_thousands(std::to_string(n)); }

// The best of `repeats` runs of a baseline command; negative on failure.
double time_cp(int repeats, bool then_sync) {
  double best = -1;
  for (int i = 0; i < repeats; ++i) {
    std::remove(kCopy);
    BenchMoment start = bench_now();
    if (!run_program({"cp", kListing, kCopy})) return -1;
    if (then_sync && !run_program({"sync", kCopy})) return -1;
    double took = seconds_since(start);
    if (best < 0 || took < best) best = took;
  }
  std::remove(kCopy);
  return best;
}

// The bytes the rewritten listing must have: the new header and every file
// line, each line ending CR LF.
long long expected_listing_bytes(const HeaderFields& fields, long lines) {
  std::string header = render_header(kHeaderNumber, fields, true);
  long long bytes = static_cast<long long>(header.size());
  for (char c : header) bytes += c == '\n';
  return bytes + static_cast<long long>(lines) * (kBenchLineLength + 2);
}

// The fastest of a run of rewrites: its wall time (negative when a rewrite
// failed) and the processor time it took.
struct RewriteFigures {
  double seconds = -1;
  CpuTime cpu;
};

RewriteFigures time_rewrite(FileSystem& fs, long lines, int repeats) {
  ScreenBuffer screen;
  SystemClock clock;
  ToolConfig config;
  config.board_name = "The Benchmark Board";
  config.free_text_1 = "Rewritten by the benchmark.";
  HeaderFields fields;
  set_run_texts(fields, config);
  RewriteRequest request;
  request.listing_path = kListing;
  request.backup_path = kBackup;
  request.area_title = area_title(1, "Benchmark Area");
  request.header_number = kHeaderNumber;
  RewriteFigures best;
  for (int i = 0; i < repeats; ++i) {
    CpuTime cpu_before = cpu_time();
    BenchMoment start = bench_now();
    RewriteResult result =
        rewrite_listing({screen, fs, clock}, request, fields);
    double took = seconds_since(start);
    CpuTime cpu_after = cpu_time();
    FileIdentity written;
    if (result != RewriteResult::kRewritten) {
      std::printf("  rewrite failed: %s\n",
                  screen.row_text(kMessageRow).c_str());
      return RewriteFigures{};
    }
    if (!fs.identity(kListing, written) ||
        written.size != expected_listing_bytes(fields, lines)) {
      std::printf("  rewrite wrote %lld bytes, not %lld\n",
                  static_cast<long long>(written.size),
                  expected_listing_bytes(fields, lines));
      return RewriteFigures{};
    }
    if (best.seconds < 0 || took < best.seconds) {
      best.seconds = took;
      best.cpu = CpuTime{cpu_after.user - cpu_before.user,
                         cpu_after.system - cpu_before.system};
    }
  }
  return best;
}

void print_rewrite(const char* order, const RewriteFigures& figures, long lines,
                   long long bytes, double cp, double cp_sync) {
  double seconds = figures.seconds;
  if (seconds < 0) {
    std::printf("  rewrite, %-10s  failed\n", order);
    return;
  }
  std::printf(
      "  rewrite, %-10s  %8.4f s  %7.1f MB/s  %11s lines/s  %5.2f x cp  "
      "%5.2f x cp+sync\n",
      order, seconds, bytes / seconds / 1e6,
      grouped(static_cast<long long>(lines / seconds)).c_str(),
      cp > 0 ? seconds / cp : 0.0, cp_sync > 0 ? seconds / cp_sync : 0.0);
  // What the wall time is not: waiting for the disk (the flush).
  std::printf("  %-19s  %8.4f s user  %.4f s system  %.4f s waiting\n", "",
              figures.cpu.user, figures.cpu.system,
              seconds - figures.cpu.user - figures.cpu.system);
}

int run(long lines, int repeats) {
  std::string scratch = make_scratch_directory();
  if (scratch.empty() || !change_directory(scratch)) {
    std::printf("cannot make a scratch directory\n");
    return 1;
  }
  PosixFileSystem linking_fs;
  NoHardLinkFileSystem copying_fs;
  long long bytes = 0;
  if (!write_bench_listing(linking_fs, kListing, lines, bytes)) {
    std::printf("cannot write the listing in %s\n", scratch.c_str());
    remove_tree(scratch);
    return 1;
  }
  std::printf("listing of %s file lines (%s bytes, %.1f MB), best of %d\n",
              grouped(lines).c_str(), grouped(bytes).c_str(), bytes / 1e6,
              repeats);
  double cp = time_cp(repeats, false);
  double cp_sync = time_cp(repeats, true);
  std::printf("  cp                   %8.4f s  %7.1f MB/s\n", cp,
              cp > 0 ? bytes / cp / 1e6 : 0.0);
  std::printf("  cp + sync of the copy %7.4f s  %7.1f MB/s\n", cp_sync,
              cp_sync > 0 ? bytes / cp_sync / 1e6 : 0.0);
  RewriteFigures linked = time_rewrite(linking_fs, lines, repeats);
  print_rewrite("hard link", linked, lines, bytes, cp, cp_sync);
  RewriteFigures copied = time_rewrite(copying_fs, lines, repeats);
  print_rewrite("copy", copied, lines, bytes, cp, cp_sync);
  std::printf("  peak resident memory %8s KiB\n",
              grouped(peak_resident_kib()).c_str());
  change_directory("/");
  remove_tree(scratch);
  return linked.seconds < 0 || copied.seconds < 0 ? 1 : 0;
}

}  // namespace
}  // namespace caps

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: rewrite_bench LINES [REPEATS]\n");
    return 2;
  }
  long lines = std::atol(argv[1]);
  int repeats = argc == 3 ? std::atoi(argv[2]) : caps::kDefaultRepeats;
  if (lines < 0 || repeats < 1) {
    std::fprintf(stderr, "rewrite_bench: LINES >= 0, REPEATS >= 1\n");
    return 2;
  }
  return caps::run(lines, repeats);
}
