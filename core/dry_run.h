#ifndef CORE_DRY_RUN_H_
#define CORE_DRY_RUN_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "core/board_path.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace caps {

// The report of a run that changes nothing: a header line, then one line
// per area the walk reaches, seven tab-separated fields: the area, the
// action ("rewrite", "create", "skip cd-rom", "del line", "refuse", or the
// message the run would show), the board's path, the path it names here
// (empty where the same), the files and bytes the new header would show
// (empty where the listing does not exist), and the lines of old headers
// the rewrite would leave out (0 where there is no rewrite). A control byte
// or 0x7F of a field is written as \xNN, so every line keeps its seven
// fields; BEL is left out of messages.
class DryRunReport {
 public:
  // Writes the header line.
  DryRunReport(std::ostream& out, FileSystem& fs);

  // Tells what the rewrite of one listing would come to, by looking only:
  // nothing is created, removed or written. False where the rewrite would
  // fail. `creates_missing` is LISTCAPS's: a missing listing is created.
  bool rewrite(long long area, const ListingPaths& paths,
               bool creates_missing);
  // An area that gets an action without a rewrite.
  void action(long long area, std::string_view action, const BoardPath& path);

 private:
  void line(long long area, std::string_view action, const BoardPath& path,
            const std::string& files, const std::string& bytes,
            std::int64_t dropped);

  std::ostream& out_;
  FileSystem& fs_;
};

// The console of a dry run: it draws nothing, and hands the messages that
// are still shown (fatal ones) to the run's log.
class ReportOnlyConsole : public Console {
 public:
  explicit ReportOnlyConsole(Console& log) : log_(log) {}
  void clear_screen() override {}
  void set_color(int) override {}
  void go_to(int, int) override {}
  void write(std::string_view) override {}
  void clear_to_end_of_row() override {}
  void report(std::string_view message) override { log_.report(message); }

 private:
  Console& log_;
};

// The field as the report writes it.
std::string report_field(std::string_view text);

}  // namespace caps

#endif  // CORE_DRY_RUN_H_
