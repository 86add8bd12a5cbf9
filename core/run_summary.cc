#include "core/run_summary.h"

#include "core/screen_text.h"

namespace caps {

namespace {

// "1 area", "0 areas", "5 areas": the noun that leads a summary agrees with
// its count; the words after the other counts do not change.
std::string counted(long long count, const char* noun) {
  return format_text("%lld %s%s", count, noun, count == 1 ? "" : "s");
}

}  // namespace

std::string area_summary(const RunCounts& counts) {
  return counted(counts.rewritten, "area") +
         format_text(" rewritten, %lld created, %lld skipped (CD-ROM), "
                     "%lld failed",
                     counts.created, counts.skipped_cdrom, counts.failed);
}

std::string delbak_summary(const RunCounts& counts) {
  std::string line = counted(counts.lines_written, "line") +
                     format_text(" written, %lld refused", counts.refused);
  if (counts.failed > 0) line += format_text(", %lld failed", counts.failed);
  return line;
}

std::string listing_summary(const RunCounts& counts) {
  return counted(counts.rewritten, "listing") +
         format_text(" rewritten, %lld failed", counts.failed);
}

void give_summary(Console& console, const std::string& line,
                  const RunCounts& counts) {
  console.summary(line, counts.any_failed());
}

}  // namespace caps
