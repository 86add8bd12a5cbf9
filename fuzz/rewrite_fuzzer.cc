// The listing rewrite over arbitrary listing bytes, checking what it must
// keep, not only that it survives. Input: one control byte (the header style
// and how short the file system's reads are), then the listing.
//  - The new listing is the header followed by exactly the lines of the
//    input that the classification copies, in order, each ending CR LF (a
//    last line without a line end stays without one); the header counts the
//    file lines and adds up their size fields.
//  - The backup holds the input byte for byte.
//  - Rewriting the new listing (in another style, and with the backup made
//    as a copy this time) gives the same lines under the new header, and
//    the backup then holds the first new listing.
//  - Nothing else is left in the directory.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/header_fields.h"
#include "core/header_styles.h"
#include "core/listing_rewrite.h"
#include "core/number_grouping.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_file_system.h"
#include "fuzz/scratch_dir.h"
#include "platform/clock.h"
#include "platform/dos_text.h"
#include "platform/screen_buffer.h"

namespace caps {
namespace {

constexpr const char* kListing = "qzfiles.bbs";
constexpr const char* kBackup = "qzfiles.bak";
// Reads of one byte at a time cost a system call a byte; a few bytes meet
// the buffer ends at every place just as well.
constexpr std::size_t kReadLimits[] = {0, 0, 0, 3, 13, 64, 4096};

// What the rewrite must make of a listing: the copied lines as the new
// listing holds them, and the totals of the file lines among them.
struct Expected {
  std::string lines;
  std::int64_t file_count = 0;
  std::int64_t byte_total = 0;
};

bool is_header_line_start(unsigned char first) {
  return first == ' ' || first == '\n' || first == 0x1F || first >= 0x80;
}

// Columns 13 to 21 without commas and blanks, read as the C library would.
std::int64_t size_field(std::string_view line) {
  std::string field;
  for (std::size_t i = 12; i < line.size() && i < 21; ++i) {
    if (line[i] != ',' && line[i] != ' ') field.push_back(line[i]);
  }
  return std::strtoll(field.c_str(), nullptr, 10);
}

Expected expected_from(std::string_view listing) {
  std::string text;
  for (char c : listing) {
    if (c == kCtrlZ) break;
    if (c != '\r') text.push_back(c);
  }
  Expected expected;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    bool ended = lf != std::string::npos;
    std::size_t next = ended ? lf + 1 : text.size();
    std::string_view line(text.data() + at, next - at - (ended ? 1 : 0));
    at = next;
    unsigned char first = line.empty() ? '\n' : line.front();
    if (is_header_line_start(first)) continue;
    expected.lines.append(line);
    if (ended) expected.lines.append("\r\n");
    if (first == 0x02) continue;
    ++expected.file_count;
    expected.byte_total += size_field(line);
  }
  return expected;
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

void check_totals(const HeaderFields& fields, const Expected& expected) {
  std::string files =
      "Total Files: " + group_thousands(std::to_string(expected.file_count));
  std::string bytes =
      "Total Bytes: " + group_thousands(std::to_string(expected.byte_total));
  CAPS_FUZZ_CHECK(fields.totals_line.find(files) != std::string::npos);
  CAPS_FUZZ_CHECK(fields.totals_line.find(bytes) != std::string::npos);
}

// One rewrite of the listing in the scratch directory; its new bytes. The
// files are checked through `checking_fs`, whose reads are not cut short.
std::string rewrite_and_check(FuzzFileSystem& fs, FuzzFileSystem& checking_fs,
                              int header_number, const std::string& before) {
  ScreenBuffer screen;
  FixedClock clock(Date{2024, 3, 9}, TimeOfDay{14, 5, 0});
  ToolConfig config;
  config.board_name = "Fuzz Board";
  config.free_text_1 = "First free text";
  config.free_text_2 = "Second free text";
  HeaderFields fields;
  set_run_texts(fields, config);
  RewriteRequest request;
  request.listing_path = kListing;
  request.backup_path = kBackup;
  request.area_title = area_title(7, "Fuzz Area");
  request.header_number = header_number;
  CAPS_FUZZ_CHECK(rewrite_listing({screen, fs, clock}, request, fields) ==
                  RewriteResult::kRewritten);

  Expected expected = expected_from(before);
  check_totals(fields, expected);
  std::string after;
  CAPS_FUZZ_CHECK(read_whole_file(checking_fs, kListing, after));
  std::string header = with_crlf(render_header(header_number, fields, true));
  CAPS_FUZZ_CHECK(after == header + expected.lines);
  std::string backup;
  CAPS_FUZZ_CHECK(read_whole_file(checking_fs, kBackup, backup));
  CAPS_FUZZ_CHECK(backup == before);
  return after;
}

ScratchDir& scratch() {
  static ScratchDir dir;
  return dir;
}

}  // namespace
}  // namespace caps

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace caps;
  if (size < 1) return 0;
  ScratchDir::Visit visit(scratch());
  CAPS_FUZZ_CHECK(visit.ok());
  int first_style = 1 + data[0] % 9;
  int second_style = 1 + (data[0] + 4) % 9;
  FuzzFileSystem fs;
  FuzzFileSystem checking_fs;
  fs.limit_reads(kReadLimits[(data[0] / 9) % std::size(kReadLimits)]);

  std::string listing(reinterpret_cast<const char*>(data) + 1, size - 1);
  CAPS_FUZZ_CHECK(write_whole_file(checking_fs, kListing, listing));
  std::string first = rewrite_and_check(fs, checking_fs, first_style, listing);
  fs.refuse_hard_links(true);
  rewrite_and_check(fs, checking_fs, second_style, first);
  // The second rewrite was checked against the lines of the first's output;
  // those must be the very lines of the input.
  CAPS_FUZZ_CHECK(expected_from(first).lines == expected_from(listing).lines);
  CAPS_FUZZ_CHECK(
      (scratch().entries() == std::vector<std::string>{kBackup, kListing}));
  return 0;
}
