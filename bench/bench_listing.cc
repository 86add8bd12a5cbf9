/*
 * Builds listings of a chosen length and runs one real rewrite over a listing at a fixed relative
 * path. What goes into a line depends on its index alone, with no random source, so timings of
 * different runs compare like with like. Header and lines are built with bare LF endings and
 * expanded on their way through the writer, so the byte count handed back has to add the CRs
 * itself.
 */
#include "bench/bench_listing.h"

#include <memory>

#include "core/header_fields.h"
#include "core/header_styles.h"
#include "core/listing_rewrite.h"
#include "core/number_grouping.h"
#include "core/screen_text.h"
#include "platform/clock.h"
#include "platform/dos_text.h"

namespace caps {

namespace {

constexpr const char* kExtensions[] = {"ZIP", "ARJ", "LZH", "EXE", "TXT"};
constexpr const char* kDescriptions[] = {
    "Shareware arcade game with sound card support and high scores",
    "Disk cache utility for 286 and up, works with expanded memory",
    "Terminal program with ZMODEM, scripts and a phone book of 200",
    "Collection of 120 ANSI screens for bulletin board menus, 1993",
    "Text adventure in the classic style, save anywhere, hint file",
    "Fast archiver, compresses better than most, with self-extract",
};
constexpr int kOldHeaderStyle = 3;

// Sizes that look like a board's: spread over 1 KB to 10 MB.
long file_size_of(long index) {
  // The remainder is at most 9998975, so sizes run from 1024 to 9999999: seven digits, which with
  // two separators just fill the nine-column size field. Index 0 gives 12345 >> 7 = 96, a size of
  // 1120.
  unsigned long x = static_cast<unsigned long>(index) * 2654435761UL + 12345;
  return static_cast<long>(1024 + (x >> 7) % 9998976);
}

std::string old_header() {
  HeaderFields fields;
  ToolConfig config;
  config.board_name = "The Benchmark Board";
  config.free_text_1 = "Every file below was checked before it was listed.";
  config.free_text_2 = "New uploads are listed each night.";
  set_run_texts(fields, config);
  fields.area_title = area_title(1, "Benchmark Area");
  ListingStats stats;
  // The totals line is made for one style and must be rendered in that same style, hence the
  // shared constant.
  fields.totals_line = totals_line(stats, kOldHeaderStyle);
  // A fixed stamp instead of the clock keeps the header the same from day to day.
  set_update_stamp(fields, Date{1994, 1, 1}, TimeOfDay{3, 0, 0});
  return render_header(kOldHeaderStyle, fields, true);
}

}  // namespace

std::string bench_file_line(long index) {
  // Index 27 gives "B0000027.LZH", dated 04-28-97. Days stop at 28, so the date exists in every
  // month.
  std::string name =
      format_text("%c%07ld.%s", static_cast<char>('A' + index % 26),
                  index % 10000000, kExtensions[index % 5]);
  std::string size = group_thousands(std::to_string(file_size_of(index)));
  std::string line = format_text("%-12s%9s %02ld-%02ld-%02ld  %s", name.c_str(),
                                 size.c_str(), 1 + index % 12, 1 + index % 28,
                                 90 + index % 10, kDescriptions[index % 6]);
  // Cuts as well as pads: 32 columns come before the description, so only its first 38 characters
  // stay.
  line.resize(kBenchLineLength, ' ');
  line.push_back('\n');
  return line;
}

std::string bench_description_line(long index) {
  std::string line = "                               " +
                     std::string(kDescriptions[(index + 1) % 6]);
  line.resize(kBenchLineLength, ' ');
  line.push_back('\n');
  return line;
}

bool write_bench_listing(FileSystem& fs, const std::string& path, long lines,
                         long long& bytes, bool described) {
  std::unique_ptr<WritableFile> file = fs.create_or_replace(path);
  if (!file) return false;
  DosTextWriter writer(*file);
  std::string header = old_header();
  writer.write(header);
  bytes = static_cast<long long>(header.size());
  const long group = described ? 1 + kBenchDescriptionLines : 1;
  for (long i = 0; i < lines; ++i) {
    std::string line = i % group == 0 ? bench_file_line(i / group)
                                      : bench_description_line(i);
    writer.write(line);
    bytes += static_cast<long long>(line.size());
  }
  // Every LF went out as CR LF.
  bytes += lines;
  for (char c : header) bytes += c == '\n';
  // The flush goes first because it needs the file still open; both must succeed.
  return writer.flush() && file->close();
}

bool rewrite_bench_listing(FileSystem& fs, ScreenBuffer& screen,
                           HeaderFields& fields, int header_number) {
  SystemClock clock;
  RewriteRequest request;
  // Both names are relative, so the caller must already be in the listing's directory.
  request.listing_path = kBenchListing;
  request.backup_path = kBenchBackup;
  request.area_title = area_title(1, "Benchmark Area");
  request.header_number = header_number;
  return rewrite_listing({screen, fs, clock}, request, fields) ==
         RewriteResult::kRewritten;
}

}  // namespace caps
