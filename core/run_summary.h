#ifndef CORE_RUN_SUMMARY_H_
#define CORE_RUN_SUMMARY_H_

#include <string>

#include "platform/console.h"

namespace caps {

// What a run did with the areas it reached, for the line that ends its log.
struct RunCounts {
  long long rewritten = 0;
  // A listing that was missing and was made; not counted as rewritten too.
  long long created = 0;
  long long skipped_cdrom = 0;
  // A rewrite that failed, an area refused, and a list of areas that could
  // not be read to its end (the areas after the error were never seen).
  long long failed = 0;
  // Delete-backup mode: the areas that got their line in delbak.bat, and
  // those refused one.
  long long lines_written = 0;
  long long refused = 0;

  // True exactly where the run ends with the status of a failed area.
  bool any_failed() const { return failed > 0 || refused > 0; }
};

// "5 areas rewritten, 1 created, 1 skipped (CD-ROM), 0 failed"
std::string area_summary(const RunCounts& counts);
// "4 lines written, 1 refused", and ", 1 failed" where the area
// definition file could not be read to its end.
std::string delbak_summary(const RunCounts& counts);
// "3 listings rewritten, 0 failed"
std::string listing_summary(const RunCounts& counts);

// Ends the run's log with the line: kept by a quiet run only where
// something failed.
void give_summary(Console& console, const std::string& line,
                  const RunCounts& counts);

}  // namespace caps

#endif  // CORE_RUN_SUMMARY_H_
