#include "core/run_options.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace caps {
namespace {

using Args = std::vector<std::string>;

struct CommandLineCase {
  Args args;
  Args positionals;
  bool quiet;
  bool dry_run;
  bool follow_symlinks;
};

// What the programs' own argument rules then see.
TEST(RunOptionsTest, OptionsAreTakenOutWhereverTheyStand) {
  const CommandLineCase cases[] = {
      {{}, {}, false, false, false},
      {{"CFG"}, {"CFG"}, false, false, false},
      {{"-q", "CFG", "D"}, {"CFG", "D"}, true, false, false},
      {{"CFG", "-q", "D"}, {"CFG", "D"}, true, false, false},
      {{"CFG", "D", "-q"}, {"CFG", "D"}, true, false, false},
      {{"--quiet", "CFG", "--dry-run", "3", "-n"}, {"CFG", "3"}, true, true,
       false},
      {{"CFG", "--follow-symlinks"}, {"CFG"}, false, false, true},
      // Any other argument is positional, dash or not.
      {{"CFG", "-1"}, {"CFG", "-1"}, false, false, false},
      {{"CFG", "-x"}, {"CFG", "-x"}, false, false, false},
      {{"-", "R"}, {"-", "R"}, false, false, false},
      // A lone "--" ends the options and is dropped.
      {{"-q", "--", "-n", "--quiet"}, {"-n", "--quiet"}, true, false, false},
      {{"--", "--"}, {"--"}, false, false, false},
  };
  for (const CommandLineCase& c : cases) {
    ParsedArguments parsed = parse_arguments(c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(parsed.outcome, ArgumentsOutcome::kRun) << shown;
    EXPECT_EQ(parsed.positionals, c.positionals) << shown;
    EXPECT_EQ(parsed.options.quiet, c.quiet) << shown;
    EXPECT_EQ(parsed.options.dry_run, c.dry_run) << shown;
    EXPECT_EQ(parsed.options.follow_symlinks, c.follow_symlinks) << shown;
  }
}

TEST(RunOptionsTest, DrivesTakeTheirValueAfterEqualsOrAsTheNextArgument) {
  ParsedArguments parsed = parse_arguments(
      {"--drive", "c:=/srv/dos/c", "CFG", "--drive=D:=cd", "--current-drive",
       "d:"});
  ASSERT_EQ(parsed.outcome, ArgumentsOutcome::kRun) << parsed.error;
  EXPECT_EQ(parsed.positionals, Args{"CFG"});
  ASSERT_EQ(parsed.options.drives.size(), 2u);
  EXPECT_EQ(parsed.options.drives[0].letter, 'C');
  EXPECT_EQ(parsed.options.drives[0].directory, "/srv/dos/c");
  EXPECT_EQ(parsed.options.drives[1].letter, 'D');
  // Only the first "=" separates the option's name.
  EXPECT_EQ(parsed.options.drives[1].directory, "cd");
  EXPECT_EQ(parsed.options.current_drive, 'D');
}

// Whole seconds from 0 to an hour, after "=" or as the next argument; the
// wait is 2 s where none is given.
TEST(RunOptionsTest, WaitForWritersTakesWholeSecondsUpToAnHour) {
  EXPECT_EQ(parse_arguments({"CFG"}).options.writer_wait_ms, 2000);
  const struct {
    Args args;
    long wait_ms;
  } cases[] = {
      {{"--wait-for-writers", "0", "CFG"}, 0},
      {{"CFG", "--wait-for-writers=30"}, 30000},
      {{"--wait-for-writers=3600"}, 3600000},
      {{"--wait-for-writers=007"}, 7000},
  };
  for (const auto& c : cases) {
    ParsedArguments parsed = parse_arguments(c.args);
    ASSERT_EQ(parsed.outcome, ArgumentsOutcome::kRun) << parsed.error;
    EXPECT_EQ(parsed.options.writer_wait_ms, c.wait_ms) << c.args[0];
  }
  for (const char* wrong : {"3601", "-1", "1.5", "2s", " 2", "99999999999"}) {
    ParsedArguments parsed =
        parse_arguments({"--wait-for-writers", wrong, "CFG"});
    EXPECT_EQ(parsed.outcome, ArgumentsOutcome::kError) << wrong;
    EXPECT_EQ(parsed.error,
              std::string("option '--wait-for-writers' needs a number of "
                          "seconds from 0 to 3600, not '") +
                  wrong + "'");
  }
}

TEST(RunOptionsTest, WrongOptionsAreErrors) {
  const struct {
    Args args;
    const char* error;
  } cases[] = {
      {{"--x"}, "unknown option '--x'"},
      {{"CFG", "--dry"}, "unknown option '--dry'"},
      {{"-nq"}, nullptr},  // no bundling: a positional, not an error
      {{"--quiet=yes"}, "option '--quiet' takes no value"},
      {{"--unknown=3"}, "unknown option '--unknown'"},
      {{"--drive"}, "option '--drive' needs a value"},
      {{"--drive="}, "option '--drive' needs a value"},
      {{"--drive", "C:="},
       "option '--drive' needs a value of the form X:=DIR, not 'C:='"},
      {{"--drive", "CC:=x"},
       "option '--drive' needs a value of the form X:=DIR, not 'CC:=x'"},
      {{"--drive", "1:=x"},
       "option '--drive' needs a value of the form X:=DIR, not '1:=x'"},
      {{"--drive", "C:=a", "--drive", "c:=b"},
       "drive C: is given twice with '--drive'"},
      {{"--current-drive", "CD"},
       "option '--current-drive' needs a drive letter such as C:, not 'CD'"},
      // The first wrong option is the one reported.
      {{"--y", "--x"}, "unknown option '--y'"},
  };
  for (const auto& c : cases) {
    ParsedArguments parsed = parse_arguments(c.args);
    if (c.error == nullptr) {
      EXPECT_EQ(parsed.outcome, ArgumentsOutcome::kRun) << c.args[0];
      continue;
    }
    EXPECT_EQ(parsed.outcome, ArgumentsOutcome::kError) << c.args[0];
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(RunOptionsTest, HelpAndVersionWinBeforeALoneDoubleDash) {
  EXPECT_EQ(parse_arguments({"CFG", "--x", "--help"}).outcome,
            ArgumentsOutcome::kHelp);
  EXPECT_EQ(parse_arguments({"CFG", "D", "--version", "3"}).outcome,
            ArgumentsOutcome::kVersion);
  EXPECT_EQ(parse_arguments({"--version", "--help"}).outcome,
            ArgumentsOutcome::kVersion);
  ParsedArguments after = parse_arguments({"--", "--help"});
  EXPECT_EQ(after.outcome, ArgumentsOutcome::kRun);
  EXPECT_EQ(after.positionals, Args{"--help"});
}

TEST(RunOptionsTest, AnswersGoToTheirStreams) {
  ProgramTexts texts{"listcaps", "Usage: listcaps [OPTION]...", "the help\n"};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(answer_without_screen(parse_arguments({"--x"}), texts, out, err),
            1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "listcaps: unknown option '--x'\nUsage: listcaps [OPTION]...\n");
  err.str("");
  EXPECT_EQ(answer_without_screen(parse_arguments({"--help"}), texts, out, err),
            0);
  EXPECT_EQ(out.str(), "the help\n");
  EXPECT_EQ(err.str(), "");
}

TEST(RunOptionsTest, HelpListsEveryOptionFromTheTable) {
  std::string help = options_help();
  for (const char* name : {"-q, --quiet", "-n, --dry-run", "--follow-symlinks",
                           "--drive X:=DIR", "--current-drive X:",
                           "--wait-for-writers SECONDS", "--help",
                           "--version"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace caps

namespace caps {
namespace {

// --show-styles takes its number only after "=": the next argument stays
// the configuration file.
TEST(RunOptionsTest, ShowStylesTakesItsNumberOnlyAfterEquals) {
  struct ShowStylesCase {
    std::vector<std::string> args;
    std::vector<std::string> positionals;
    int shown_style;
    bool raw;
  };
  const ShowStylesCase cases[] = {
      {{"--show-styles"}, {}, kEveryHeaderStyle, false},
      {{"--show-styles", "LISTCAPS.CFG"}, {"LISTCAPS.CFG"}, kEveryHeaderStyle,
       false},
      {{"--show-styles", "3"}, {"3"}, kEveryHeaderStyle, false},
      {{"CFG", "--show-styles=3"}, {"CFG"}, 3, false},
      {{"--raw", "--show-styles=9", "CFG", "D"}, {"CFG", "D"}, 9, true},
      {{"--show-styles=1", "--", "--raw"}, {"--raw"}, 1, false},
  };
  for (const ShowStylesCase& c : cases) {
    ParsedArguments parsed = parse_arguments(c.args);
    std::string shown = ::testing::PrintToString(c.args);
    ASSERT_EQ(parsed.outcome, ArgumentsOutcome::kRun) << shown << parsed.error;
    EXPECT_TRUE(parsed.options.show_styles) << shown;
    EXPECT_EQ(parsed.positionals, c.positionals) << shown;
    EXPECT_EQ(parsed.options.shown_style, c.shown_style) << shown;
    EXPECT_EQ(parsed.options.raw, c.raw) << shown;
  }
  EXPECT_FALSE(parse_arguments({"CFG"}).options.show_styles);
  for (const char* wrong :
       {"--show-styles=", "--show-styles=0", "--show-styles=10",
        "--show-styles=03", "--show-styles=a", "--raw=1"}) {
    ParsedArguments parsed = parse_arguments({wrong, "CFG"});
    EXPECT_EQ(parsed.outcome, ArgumentsOutcome::kError) << wrong;
    EXPECT_NE(parsed.error.find("option '--"), std::string::npos) << wrong;
  }
}

TEST(RunOptionsTest, HelpShowsTheOptionalNumberAfterEquals) {
  std::string help = options_help();
  EXPECT_NE(help.find("\n      --show-styles[=N]  "), std::string::npos)
      << help;
  EXPECT_NE(help.find("\n      --raw  "), std::string::npos) << help;
}

}  // namespace
}  // namespace caps
