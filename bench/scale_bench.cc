// Times LISTCAPS over a large board against cp of the same listings:
//   scale_bench [AREAS [LINES]]     (10,000 areas of 50 file lines)
// An all-areas run with hard-link backups, first on a board without backups
// and then again with them (the nightly case), once more with the copy
// order, and single-area mode for the last area. The program runs in
// process, on the real file system, with a virtual screen.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_listing.h"
#include "bench/bench_system.h"
#include "core/listing_rewrite.h"
#include "core/number_grouping.h"
#include "core/screen_text.h"
#include "listcaps/area_description.h"
#include "listcaps/listcaps_entry.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/screen_buffer.h"

namespace caps {
namespace {

constexpr long kDefaultAreas = 10000;
constexpr long kDefaultLines = 50;
constexpr const char* kConfigName = "SCALE.CFG";
constexpr const char* kAreaFile = "areas.dat";
constexpr const char* kConfig =
    "The Benchmark Board\r\n"
    "areas.dat\r\n"
    "Every file below was checked before it was listed.\r\n"
    "New uploads are listed each night.\r\n"
    "cdrom/\r\n"
    "1\r\n";

std::string grouped(long long n) { return group_thousands(std::to_string(n)); }

std::string area_directory(const char* top, long number) {
  return format_text("%s/a%05ld/", top, number);
}

bool write_whole(FileSystem& fs, const std::string& path,
                 const std::string& bytes) {
  std::unique_ptr<WritableFile> file = fs.create_or_replace(path);
  return file && file->write(bytes.data(), bytes.size()) && file->close();
}

// The board: one directory and listing per area, the area definition file
// and the configuration. The total size of the listings goes to `bytes`.
// Written as it goes, so that the board takes no memory of this process.
bool build_board(FileSystem& fs, long areas, long lines, long long& bytes) {
  std::unique_ptr<WritableFile> area_file = fs.create_or_replace(kAreaFile);
  if (!area_file || !make_directory("files")) return false;
  bytes = 0;
  for (long number = 1; number <= areas; ++number) {
    AreaSpec described;
    described.name = format_text("Benchmark Area %ld", number);
    described.listing_dir = area_directory("files", number);
    std::string record = encode_area_record(described);
    long long listing_bytes = 0;
    if (!make_directory(described.listing_dir) ||
        !write_bench_listing(fs, described.listing_dir + "qzfiles.bbs", lines,
                             listing_bytes) ||
        !area_file->write(record.data(), record.size())) {
      return false;
    }
    bytes += listing_bytes;
  }
  return area_file->close() && write_whole(fs, kConfigName, kConfig);
}

// cp of every listing into a tree of the same directories, made beforehand
// so that cp only copies files (as the rewrite only writes files); with
// `then_sync` every copy is also flushed to the disk, as the rewrite flushes
// every new listing. Negative on failure.
double time_cp(long areas, bool then_sync) {
  remove_tree("copy");
  if (!make_directory("copy")) return -1;
  std::vector<std::string> sync_command = {"sync"};
  for (long number = 1; number <= areas; ++number) {
    std::string directory = area_directory("copy", number);
    if (!make_directory(directory)) return -1;
    sync_command.push_back(directory + "qzfiles.bbs");
  }
  BenchMoment start = bench_now();
  if (!run_program({"cp", "-R", "files/.", "copy/"})) return -1;
  if (then_sync && !run_program(sync_command)) return -1;
  double took = seconds_since(start);
  remove_tree("copy");
  return took;
}

// One run of the program; its wall time, negative when it did not end well.
double time_run(FileSystem& fs, const std::vector<std::string>& args) {
  ScreenBuffer screen;
  SystemClock clock;
  FixedRandom random(0);
  std::ostringstream output;
  Platform platform{screen, fs, clock, random, output};
  BenchMoment start = bench_now();
  int status = run_listcaps(platform, args);
  double took = seconds_since(start);
  if (status != kExitDone) {
    std::printf("  the run ended with status %d: %s | %s\n", status,
                screen.row_text(kMessageRow).c_str(),
                screen.row_text(kSecondMessageRow).c_str());
    return -1;
  }
  return took;
}

void print_run(const char* what, double seconds, long areas, double cp,
               double cp_sync) {
  if (seconds < 0) {
    std::printf("  %-36s failed\n", what);
    return;
  }
  std::printf("  %-36s %8.3f s  %7.3f ms/area", what, seconds,
              seconds * 1e3 / areas);
  if (cp > 0 && cp_sync > 0) {
    std::printf("  %6.2f x cp  %5.2f x cp+sync", seconds / cp,
                seconds / cp_sync);
  }
  std::printf("\n");
}

int run(long areas, long lines) {
  std::string scratch = make_scratch_directory();
  if (scratch.empty() || !change_directory(scratch)) {
    std::printf("cannot make a scratch directory\n");
    return 1;
  }
  PosixFileSystem linking_fs;
  NoHardLinkFileSystem copying_fs;
  long long bytes = 0;
  BenchMoment start = bench_now();
  if (!build_board(linking_fs, areas, lines, bytes)) {
    std::printf("cannot build the board in %s\n", scratch.c_str());
    change_directory("/");
    remove_tree(scratch);
    return 1;
  }
  std::printf(
      "board of %s areas of %s file lines (%s bytes of listings), built in "
      "%.1f s\n",
      grouped(areas).c_str(), grouped(lines).c_str(), grouped(bytes).c_str(),
      seconds_since(start));
  double cp = time_cp(areas, false);
  double cp_sync = time_cp(areas, true);
  std::printf("  %-36s %8.3f s  %7.3f ms/area\n", "cp -R of the listings", cp,
              cp * 1e3 / areas);
  std::printf("  %-36s %8.3f s  %7.3f ms/area\n",
              "cp -R, then sync of each copy", cp_sync, cp_sync * 1e3 / areas);
  // The high-water mark so far is the benchmark's own (the cp command
  // lines); what the runs add to it is the program's.
  long peak_before_runs = peak_resident_kib();
  const std::vector<std::string> all_areas = {kConfigName};
  double first = time_run(linking_fs, all_areas);
  print_run("all areas, hard links, no backups", first, areas, cp, cp_sync);
  double again = time_run(linking_fs, all_areas);
  print_run("all areas, hard links, with backups", again, areas, cp, cp_sync);
  double copied = time_run(copying_fs, all_areas);
  print_run("all areas, copy order, with backups", copied, areas, cp, cp_sync);
  double single = time_run(linking_fs, {kConfigName, std::to_string(areas)});
  std::printf("  %-36s %8.4f s\n",
              format_text("single area %ld (the last)", areas).c_str(), single);
  std::printf("  peak resident memory %17s KiB (%s KiB before the runs)\n",
              grouped(peak_resident_kib()).c_str(),
              grouped(peak_before_runs).c_str());
  change_directory("/");
  remove_tree(scratch);
  return first < 0 || again < 0 || copied < 0 || single < 0 ? 1 : 0;
}

}  // namespace
}  // namespace caps

int main(int argc, char** argv) {
  if (argc > 3) {
    std::fprintf(stderr, "usage: scale_bench [AREAS [LINES]]\n");
    return 2;
  }
  long areas = argc > 1 ? std::atol(argv[1]) : caps::kDefaultAreas;
  long lines = argc > 2 ? std::atol(argv[2]) : caps::kDefaultLines;
  if (areas < 1 || areas > 99999 || lines < 0) {
    std::fprintf(stderr, "scale_bench: 1 <= AREAS <= 99999, LINES >= 0\n");
    return 2;
  }
  return caps::run(areas, lines);
}
