#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listcaps/run_mode.h"

namespace caps {
namespace {

struct CommandCase {
  std::vector<std::string> args;
  bool default_config;
  std::string config_name;
  RunMode mode;
  // This is 0 in the modes that take no area, but also for text without a number such as "abc", so
  // the mode has to tell the two apart.
  long long requested_area;
};

TEST(RunModeTest, ArgumentCountAndSecondArgumentSettleTheRun) {
  const CommandCase cases[] = {
      {{}, true, "LISTCAPS.CFG", RunMode::all_areas, 0},
      {{"board.cfg"}, false, "board.cfg", RunMode::all_areas, 0},
      {{"b.cfg", "D"}, false, "b.cfg", RunMode::delete_backups, 0},
      {{"b.cfg", "d"}, false, "b.cfg", RunMode::delete_backups, 0},
      {{"b.cfg", "Delete"}, false, "b.cfg", RunMode::delete_backups, 0},
      {{"b.cfg", "R"}, false, "b.cfg", RunMode::include_cdrom, 0},
      {{"b.cfg", "rom"}, false, "b.cfg", RunMode::include_cdrom, 0},
      {{"b.cfg", "12"}, false, "b.cfg", RunMode::single_area, 12},
      {{"b.cfg", "  +7x"}, false, "b.cfg", RunMode::single_area, 7},
      {{"b.cfg", "-3"}, false, "b.cfg", RunMode::single_area, -3},
      {{"b.cfg", "abc"}, false, "b.cfg", RunMode::single_area, 0},
      {{"b.cfg", ""}, false, "b.cfg", RunMode::single_area, 0},
      // Not cut to 16 bits: 65539 must not come to mean area 3.
      {{"b.cfg", "65539"}, false, "b.cfg", RunMode::single_area, 65539},
      {{"b.cfg", "99999999999999999999"},
       false,
       "b.cfg",
       RunMode::single_area,
       9223372036854775807LL},
      // Three or more: all areas, the rest ignored.
      {{"b.cfg", "D", "x"}, false, "b.cfg", RunMode::all_areas, 0},
      {{"b.cfg", "5", "6", "7"}, false, "b.cfg", RunMode::all_areas, 0},
  };
  for (const CommandCase& c : cases) {
    CommandLine line = read_command_line(c.args);
    // Several rows share a config name and mode, so a failure prints the arguments to show which
    // row it was.
    std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(line.default_config, c.default_config) << shown;
    EXPECT_EQ(line.config_name, c.config_name) << shown;
    EXPECT_EQ(line.mode, c.mode) << shown;
    EXPECT_EQ(line.requested_area, c.requested_area) << shown;
  }
}

// What the rules ignore or read otherwise than written is said; a word
// read as written is not.
TEST(RunModeTest, ArgumentsReadOtherwiseThanWrittenAreReported) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> reports;
  } cases[] = {
      {{}, {}},
      {{"b.cfg"}, {}},
      // One character, any: read as it stands.
      {{"b.cfg", "D"}, {}},
      {{"b.cfg", "r"}, {}},
      {{"b.cfg", "3"}, {}},
      {{"b.cfg", "x"}, {}},
      // A start of DELETE or ROM, in either case, and a plain number.
      {{"b.cfg", "Del"}, {}},
      {{"b.cfg", "dELETE"}, {}},
      {{"b.cfg", "RO"}, {}},
      {{"b.cfg", "rom"}, {}},
      {{"b.cfg", "12"}, {}},
      {{"b.cfg", "007"}, {}},
      {{"b.cfg", "65539"}, {}},
      // Read by the first letter.
      {{"b.cfg", "Rubbish"},
       {"the mode 'Rubbish' is read as R (CD-ROM areas)"}},
      {{"b.cfg", "ROMS"}, {"the mode 'ROMS' is read as R (CD-ROM areas)"}},
      {{"b.cfg", "Deletes"}, {"the mode 'Deletes' is read as D (delbak.bat)"}},
      {{"b.cfg", "dump"}, {"the mode 'dump' is read as D (delbak.bat)"}},
      // Read as far as it is a number.
      {{"b.cfg", "3x"}, {"the mode '3x' is read as area 3"}},
      {{"b.cfg", "  +7x"}, {"the mode '  +7x' is read as area 7"}},
      {{"b.cfg", "-3"}, {"the mode '-3' is read as area -3"}},
      {{"b.cfg", "abc"}, {"the mode 'abc' is read as area 0"}},
      {{"b.cfg", ""}, {"the mode '' is read as area 0"}},
      {{"b.cfg", "%s%n"}, {"the mode '%s%n' is read as area 0"}},
      // From three on, every argument after the first is ignored, a mode
      // word too.
      {{"b.cfg", "D", "x"},
       {"the argument 'D' is ignored when a third is given; every area is "
        "rewritten",
        "the argument 'x' is ignored; every area is rewritten"}},
      {{"b.cfg", "5", "6", "Rubbish"},
       {"the argument '5' is ignored when a third is given; every area is "
        "rewritten",
        "the argument '6' is ignored; every area is rewritten",
        "the argument 'Rubbish' is ignored; every area is rewritten"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_command_line(c.args).reports, c.reports)
        << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace caps
