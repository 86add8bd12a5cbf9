// LISTCAPS over a large board, for bench/run-benchmarks.sh to time against
// the standard tools:
//   scale_bench build DIR AREAS LINES   builds a board of AREAS areas of
//                                       LINES file lines in DIR
//   scale_bench run DIR                 one all-areas run over that board,
//                                       printing "user system peak_kib"
// The program runs in process, on the real file system, with a virtual
// screen; the script measures the wall time around the whole process.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "bench/bench_listing.h"
#include "bench/bench_system.h"
#include "core/listing_rewrite.h"
#include "core/screen_text.h"
#include "listcaps/area_description.h"
#include "listcaps/listcaps_entry.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/screen_buffer.h"

namespace caps {
namespace {

constexpr const char* kConfigName = "SCALE.CFG";
constexpr const char* kAreaFile = "areas.dat";
constexpr const char* kConfig =
    "The Benchmark Board\r\n"
    "areas.dat\r\n"
    "Every file below was checked before it was listed.\r\n"
    "New uploads are listed each night.\r\n"
    "cdrom/\r\n"
    "1\r\n";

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
    DescribedArea described;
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

// One run of the program over every area; false when it did not end well.
bool run_all_areas(FileSystem& fs) {
  ScreenBuffer screen;
  SystemClock clock;
  FixedRandom random(0);
  std::ostringstream output;
  Platform platform{screen, fs, clock, random, output, output};
  int status = run_listcaps(platform, {kConfigName});
  if (status != kExitDone) {
    std::fprintf(stderr, "the run ended with status %d: %s | %s\n", status,
                 screen.row_text(kMessageRow).c_str(),
                 screen.row_text(kSecondMessageRow).c_str());
    return false;
  }
  return true;
}

int build(const std::string& directory, long areas, long lines) {
  PosixFileSystem fs;
  long long bytes = 0;
  if (!change_directory(directory) || !build_board(fs, areas, lines, bytes)) {
    std::fprintf(stderr, "cannot build the board in %s\n", directory.c_str());
    return 1;
  }
  std::printf("%lld\n", bytes);
  return 0;
}

int run_once(const std::string& directory) {
  PosixFileSystem fs;
  if (!change_directory(directory) || !run_all_areas(fs)) return 1;
  CpuTime cpu = cpu_time();
  std::printf("%.4f %.4f %ld\n", cpu.user, cpu.system, peak_resident_kib());
  return 0;
}

}  // namespace
}  // namespace caps

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "build" && argc == 5) {
    long areas = std::atol(argv[3]);
    long lines = std::atol(argv[4]);
    if (areas >= 1 && areas <= 99999 && lines >= 0) {
      return caps::build(argv[2], areas, lines);
    }
  }
  if (mode == "run" && argc == 3) return caps::run_once(argv[2]);
  std::fprintf(stderr,
               "usage: scale_bench build DIR AREAS LINES   (1 to 99999 areas)\n"
               "       scale_bench run DIR\n");
  return 2;
}
