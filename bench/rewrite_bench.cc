// One rewrite of one listing, for bench/run-benchmarks.sh to time against
// the standard tools:
//   rewrite_bench write LISTING LINES   writes a listing of LINES file lines
//   rewrite_bench write-described LISTING LINES
//                                       the same, every file line followed
//                                       by three lines of its description
//   rewrite_bench rewrite DIR LINES     rewrites DIR/qzfiles.bbs once (its
//                                       backup DIR/qzfiles.bak) and prints
//                                       "user system peak_kib" of the process
// The script measures the wall time itself, around the whole process, as it
// does for the tools. The backup order is the one the rewrite picks: a hard
// link, or a copy where the listing is a symbolic link.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_listing.h"
#include "bench/bench_system.h"
#include "core/header_fields.h"
#include "core/header_styles.h"
#include "core/listing_rewrite.h"
#include "platform/clock.h"
#include "platform/screen_buffer.h"

namespace caps {
namespace {

constexpr int kHeaderNumber = 1;

// The bytes the rewritten listing must have: the new header and every file
// line, each line ending CR LF.
long long expected_listing_bytes(const HeaderFields& fields, long lines) {
  std::string header = render_header(kHeaderNumber, fields, true);
  long long bytes = static_cast<long long>(header.size());
  for (char c : header) bytes += c == '\n';
  return bytes + static_cast<long long>(lines) * (kBenchLineLength + 2);
}

int write_listing(const std::string& path, long lines, bool described) {
  PosixFileSystem fs;
  long long bytes = 0;
  if (!write_bench_listing(fs, path, lines, bytes, described)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("%lld\n", bytes);
  return 0;
}

int rewrite_once(const std::string& directory, long lines) {
  if (!change_directory(directory)) {
    std::fprintf(stderr, "cannot enter %s\n", directory.c_str());
    return 1;
  }
  PosixFileSystem fs;
  ScreenBuffer screen;
  ToolConfig config;
  config.board_name = "The Benchmark Board";
  config.free_text_1 = "Rewritten by the benchmark.";
  HeaderFields fields;
  set_run_texts(fields, config);
  if (!rewrite_bench_listing(fs, screen, fields, kHeaderNumber)) {
    std::fprintf(stderr, "rewrite failed: %s\n",
                 screen.row_text(kMessageRow).c_str());
    return 1;
  }
  FileIdentity written;
  if (!fs.identity(kBenchListing, written) ||
      written.size != expected_listing_bytes(fields, lines)) {
    std::fprintf(stderr, "rewrite wrote %lld bytes, not %lld\n",
                 static_cast<long long>(written.size),
                 expected_listing_bytes(fields, lines));
    return 1;
  }
  CpuTime cpu = cpu_time();
  std::printf("%.4f %.4f %ld\n", cpu.user, cpu.system, peak_resident_kib());
  return 0;
}

}  // namespace
}  // namespace caps

int main(int argc, char** argv) {
  if (argc == 4) {
    std::string mode = argv[1];
    long lines = std::atol(argv[3]);
    if (lines >= 0 && (mode == "write" || mode == "write-described")) {
      return caps::write_listing(argv[2], lines, mode == "write-described");
    }
    if (lines >= 0 && mode == "rewrite") return caps::rewrite_once(argv[2], lines);
  }
  std::fprintf(stderr,
               "usage: rewrite_bench write LISTING LINES\n"
               "       rewrite_bench write-described LISTING LINES\n"
               "       rewrite_bench rewrite DIR LINES\n");
  return 2;
}
