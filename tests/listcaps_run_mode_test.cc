/*
 * Feeds argument lists to read_command_line and checks the run it settles on. With no arguments
 * the default config name stands; a first argument replaces it. With exactly two, a second one
 * beginning with D or R in either case picks a mode, and other text is read as an area number.
 * Each table row holds the arguments and the four values expected back.
 */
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

}  // namespace
}  // namespace caps
