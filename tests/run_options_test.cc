/*
 * Turns argument lists into options, positionals and an outcome, and checks what is then done with
 * them. Tests pass literal lists to parse_arguments and read one result: its outcome says whether
 * to run, to answer help or version, or to report the error text. Later steps take up that result:
 * answer_without_screen picks the stream and exit status, and enter_run_directories walks the
 * collected directories through a file system object. Tables of rows carry most of the rules, so a
 * new rule is usually one more row. The tests that enter directories depend on the current
 * directory, which TempDir sets up.
 */
#include "core/run_options.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system_file_system.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

using Args = std::vector<std::string>;

// One row: the arguments, then what parsing must give. Rows are filled by position, and the three
// flags are all bool, so swapping or inserting one here would still compile while shifting the
// meaning of every row.
struct CommandLineCase {
  Args args;
  Args positionals;
  bool quiet;
  bool dry_run;
  bool follow_symlinks;
};

// What the programs' own argument rules then see.
TEST(RunOptionsTest, OptionsAreTakenOutWhereverTheyStand) {
  // A repeated option does no harm: the row with "--dry-run" and "-n" just sets dry_run. After
  // "--" nothing is an option: in "-q -- -n --quiet" quiet comes from the "-q" in front, and
  // dry_run stays false.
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
    // The label is built from the whole list because the first row has no arguments, so args[0]
    // would not exist there. The brackets keep the bounds of each argument visible.
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(parsed.outcome, ArgumentsOutcome::kRun) << shown;
    EXPECT_EQ(parsed.positionals, c.positionals) << shown;
    EXPECT_EQ(parsed.options.quiet, c.quiet) << shown;
    EXPECT_EQ(parsed.options.dry_run, c.dry_run) << shown;
    EXPECT_EQ(parsed.options.follow_symlinks, c.follow_symlinks) << shown;
  }
}

// Letters are folded to upper case, while directories keep their spelling. "--drive=D:=cd" is cut
// at its first "=" into the name and "D:=cd", and the ":=" left in the value then parts the letter
// from the directory.
TEST(RunOptionsTest, DrivesTakeTheirValueAfterEqualsOrAsTheNextArgument) {
  ParsedArguments parsed = parse_arguments(
      {"--drive", "c:=/srv/dos/c", "CFG", "--drive=D:=cd", "--current-drive",
       "d:"});
  ASSERT_EQ(parsed.outcome, ArgumentsOutcome::kRun) << parsed.error;
  EXPECT_EQ(parsed.positionals, Args{"CFG"});
  // Must stop the test on a wrong count, since the lines below index both drives.
  ASSERT_EQ(parsed.options.drives.size(), 2u);
  EXPECT_EQ(parsed.options.drives[0].letter, 'C');
  EXPECT_EQ(parsed.options.drives[0].directory, "/srv/dos/c");
  EXPECT_EQ(parsed.options.drives[1].letter, 'D');
  // Only the first "=" separates the option's name.
  EXPECT_EQ(parsed.options.drives[1].directory, "cd");
  EXPECT_EQ(parsed.options.current_drive, 'D');
}

// -C as make and tar take it: each directory from the one before, so the
// order is kept; the short form takes its value from the next argument.
TEST(RunOptionsTest, DirectoriesAreKeptInTheirOrder) {
  ParsedArguments parsed =
      parse_arguments({"-C", "/srv/bbs", "CFG", "--directory=files",
                       "--directory", "-q", "D", "-Cnew"});
  ASSERT_EQ(parsed.outcome, ArgumentsOutcome::kRun) << parsed.error;
  // An option that needs a value takes the next argument whatever it looks like, so "-q" here is a
  // directory name.
  EXPECT_EQ(parsed.options.directories, (Args{"/srv/bbs", "files", "-q"}));
  // No value glued to the short form: a positional, as "-nq" is.
  EXPECT_EQ(parsed.positionals, (Args{"CFG", "D", "-Cnew"}));
  // Shows that the "-q" used up as a directory was not also read as an option.
  EXPECT_FALSE(parsed.options.quiet);
}

TEST(RunOptionsTest, ShortFormsOfHelpAndVersion) {
  EXPECT_EQ(parse_arguments({"-h"}).outcome, ArgumentsOutcome::kHelp);
  EXPECT_EQ(parse_arguments({"CFG", "-V", "D"}).outcome,
            ArgumentsOutcome::kVersion);
  // The value of "-C" is skipped as a unit and the scan goes on behind it, so a later "-h" still
  // counts.
  EXPECT_EQ(parse_arguments({"-C", "nowhere", "-h"}).outcome,
            ArgumentsOutcome::kHelp);
  // Case counts: "-H" and "-v" are positionals, as before.
  ParsedArguments other_case = parse_arguments({"-H", "-v"});
  EXPECT_EQ(other_case.outcome, ArgumentsOutcome::kRun);
  EXPECT_EQ(other_case.positionals, (Args{"-H", "-v"}));
}

// Whole seconds from 0 to an hour, after "=" or as the next argument; the
// wait is 2 s where none is given.
TEST(RunOptionsTest, WaitForWritersTakesWholeSecondsUpToAnHour) {
  // The option is given in seconds but stored in milliseconds: 30 becomes 30000, and the upper
  // limit 3600 becomes 3600000. Leading zeros are allowed and read as decimal, so "007" is 7000.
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
  // 3601 is the first value past the limit. "-1" is taken as the option's value and refused there,
  // not left as a positional. The eleven-digit number does not fit in 32 bits and must be refused,
  // not wrapped into the range.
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

// Messages name the option without its value ("--unknown=3" is reported as '--unknown') and by its
// long form, so a bare "-C" is reported as '--directory'. Long names cannot be shortened: "--dry"
// is unknown. Drives are compared after folding, so "C:=a" and "c:=b" clash as drive C:.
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
      {{"--script"}, "option '--script' needs a value"},
      {{"--script="}, "option '--script' needs a value"},
      {{"--script", "csh"}, "option '--script' needs bat or sh, not 'csh'"},
      {{"--script=SH"}, "option '--script' needs bat or sh, not 'SH'"},
      {{"--script", "sh "}, "option '--script' needs bat or sh, not 'sh '"},
      {{"CFG", "-C"}, "option '--directory' needs a value"},
      {{"--directory="}, "option '--directory' needs a value"},
      {{"-h=1"}, nullptr},  // a positional: only "--" options take "="
      // The first wrong option is the one reported.
      {{"--y", "--x"}, "unknown option '--y'"},
  };
  for (const auto& c : cases) {
    ParsedArguments parsed = parse_arguments(c.args);
    // A null error marks a row that must run. Leaving the loop body here also matters for the
    // comparison below, as comparing a std::string with a null pointer is undefined.
    if (c.error == nullptr) {
      EXPECT_EQ(parsed.outcome, ArgumentsOutcome::kRun) << c.args[0];
      continue;
    }
    EXPECT_EQ(parsed.outcome, ArgumentsOutcome::kError) << c.args[0];
    EXPECT_EQ(parsed.error, c.error);
  }
}

// The script kind alone cannot tell a default from a choice: with no option and with "--script
// bat" it is kBat both times. Only script_named differs, false for the first and true for the
// second.
TEST(RunOptionsTest, ScriptIsBatUnlessShIsNamed) {
  const struct {
    Args args;
    BackupScript script;
    bool named;
  } cases[] = {
      {{"CFG", "D"}, BackupScript::kBat, false},
      {{"--script", "sh", "CFG", "D"}, BackupScript::kSh, true},
      {{"CFG", "D", "--script=sh"}, BackupScript::kSh, true},
      {{"CFG", "--script", "bat", "D"}, BackupScript::kBat, true},
      // The last one given counts.
      {{"--script=sh", "CFG", "--script=bat", "D"}, BackupScript::kBat, true},
      {{"--script=bat", "--script", "sh", "CFG", "D"}, BackupScript::kSh, true},
  };
  for (const auto& c : cases) {
    ParsedArguments parsed = parse_arguments(c.args);
    ASSERT_EQ(parsed.outcome, ArgumentsOutcome::kRun) << parsed.error;
    // Each row leaves the same two positionals wherever the option stands, so one expected value
    // serves the whole table.
    EXPECT_EQ(parsed.positionals, (Args{"CFG", "D"}));
    EXPECT_EQ(parsed.options.script, c.script) << c.args[0];
    EXPECT_EQ(parsed.options.script_named, c.named) << c.args[0];
  }
}

// A request for help outranks an error found earlier: "--x" alone is an error, yet with "--help"
// behind it the outcome is kHelp. Between help and version the first one given decides.
TEST(RunOptionsTest, HelpAndVersionWinBeforeALoneDoubleDash) {
  EXPECT_EQ(parse_arguments({"CFG", "--x", "--help"}).outcome,
            ArgumentsOutcome::kHelp);
  EXPECT_EQ(parse_arguments({"CFG", "D", "--version", "3"}).outcome,
            ArgumentsOutcome::kVersion);
  EXPECT_EQ(parse_arguments({"--version", "--help"}).outcome,
            ArgumentsOutcome::kVersion);
  // Behind "--" the word is an ordinary positional, so it can no longer ask for help.
  ParsedArguments after = parse_arguments({"--", "--help"});
  EXPECT_EQ(after.outcome, ArgumentsOutcome::kRun);
  EXPECT_EQ(after.positionals, Args{"--help"});
}

// An error returns 1 and writes only to err; help returns 0 and writes only to out. The usage text
// is given without a line end and gets one when printed, while the help text brings its own.
TEST(RunOptionsTest, AnswersGoToTheirStreams) {
  ProgramTexts texts{"listcaps", "Usage: listcaps [OPTION]...", "the help\n"};
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(answer_without_screen(parse_arguments({"--x"}), texts, out, err),
            1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "listcaps: unknown option '--x'\nUsage: listcaps [OPTION]...\n"
            "Try 'listcaps --help' for more information.\n");
  // Emptied so that the last check sees only what the help answer wrote. The other stream is still
  // empty at this point.
  err.str("");
  EXPECT_EQ(answer_without_screen(parse_arguments({"--help"}), texts, out, err),
            0);
  EXPECT_EQ(out.str(), "the help\n");
  EXPECT_EQ(err.str(), "");
}

// Each name is looked for on its own, so the order and the descriptions may change freely, but the
// spelling of the short form, long form and value may not.
TEST(RunOptionsTest, HelpListsEveryOptionFromTheTable) {
  std::string help = options_help();
  for (const char* name :
       {"-C, --directory DIR", "-q, --quiet", "-n, --dry-run",
        "--follow-symlinks", "--drive X:=DIR", "--current-drive X:",
        "--script KIND", "--wait-for-writers SECONDS", "-h, --help",
        "-V, --version"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

TEST(RunOptionsTest, ConfigEncodingTakesOneOfItsTwoValues) {
  const struct {
    Args args;
    // In the rows with an error this is only a filler, because the loop goes on to the next row
    // before comparing it.
    ConfigEncoding encoding;
    const char* error;  // null for a run
  } cases[] = {
      {{"CFG"}, ConfigEncoding::kAutomatic, nullptr},
      {{"--config-encoding", "cp437", "CFG"}, ConfigEncoding::kCp437, nullptr},
      {{"CFG", "--config-encoding=utf-8"}, ConfigEncoding::kUtf8, nullptr},
      // The last one given counts.
      {{"--config-encoding=utf-8", "CFG", "--config-encoding=cp437"},
       ConfigEncoding::kCp437, nullptr},
      {{"--config-encoding", "UTF8"}, ConfigEncoding::kAutomatic,
       "option '--config-encoding' needs cp437 or utf-8, not 'UTF8'"},
      {{"--config-encoding=latin-1"}, ConfigEncoding::kAutomatic,
       "option '--config-encoding' needs cp437 or utf-8, not 'latin-1'"},
      {{"--config-encoding"}, ConfigEncoding::kAutomatic,
       "option '--config-encoding' needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ParsedArguments parsed = parse_arguments(c.args);
    if (c.error != nullptr) {
      EXPECT_EQ(parsed.outcome, ArgumentsOutcome::kError);
      // The accepted words are matched exactly: "UTF8" fails for its case and its lacking dash,
      // and the message quotes it as typed.
      EXPECT_EQ(parsed.error, c.error);
      continue;
    }
    EXPECT_EQ(parsed.outcome, ArgumentsOutcome::kRun) << parsed.error;
    EXPECT_EQ(parsed.positionals, Args{"CFG"});
    EXPECT_EQ(parsed.options.config_encoding, c.encoding);
  }
  EXPECT_NE(options_help().find("    --config-encoding ENC"), std::string::npos);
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
    // Holds kEveryHeaderStyle when the option came without a number, and otherwise the number
    // itself.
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
    // Each row contains the option, so the expected value is fixed here; the check after the loop
    // covers its absence.
    EXPECT_TRUE(parsed.options.show_styles) << shown;
    EXPECT_EQ(parsed.positionals, c.positionals) << shown;
    EXPECT_EQ(parsed.options.shown_style, c.shown_style) << shown;
    EXPECT_EQ(parsed.options.raw, c.raw) << shown;
  }
  EXPECT_FALSE(parse_arguments({"CFG"}).options.show_styles);
  // The number is one digit from 1 to 9. "03" is refused although its value is in range, unlike
  // the leading zeros that the waiting time accepts. "--raw=1" belongs here as an option that
  // takes no value.
  for (const char* wrong :
       {"--show-styles=", "--show-styles=0", "--show-styles=10",
        "--show-styles=03", "--show-styles=a", "--raw=1"}) {
    ParsedArguments parsed = parse_arguments({wrong, "CFG"});
    EXPECT_EQ(parsed.outcome, ArgumentsOutcome::kError) << wrong;
    // Only the shared opening of the message is checked, since the list mixes two options.
    EXPECT_NE(parsed.error.find("option '--"), std::string::npos) << wrong;
  }
}

// The line break and six blanks tie each name to the start of its own help line. The two blanks
// behind it show that "[=N]" is all that follows the first name and that "--raw" has no value.
TEST(RunOptionsTest, HelpShowsTheOptionalNumberAfterEquals) {
  std::string help = options_help();
  EXPECT_NE(help.find("\n      --show-styles[=N]  "), std::string::npos)
      << help;
  EXPECT_NE(help.find("\n      --raw  "), std::string::npos) << help;
}

TEST(RunOptionsTest, DirectoriesAreEnteredEachFromTheOneBefore) {
  TempDir dir;
  // The relative path works because TempDir has already made its directory the current one.
  std::filesystem::create_directories("bbs/files");
  SystemFileSystem fs;
  RunOptions options;
  // The second entry is relative and exists only inside the first, so entering succeeds only if
  // each step starts where the last one ended.
  options.directories = {dir.path() + "/bbs", "files"};
  std::ostringstream err;
  ASSERT_TRUE(enter_run_directories(fs, options, "listcaps", err));
  EXPECT_EQ(err.str(), "");
  // An empty path stays empty and does not turn into the current directory.
  EXPECT_EQ(fs.absolute_path(""), "");
#ifdef _WIN32
  // Both sides go through absolute_path, so the check does not depend on how the system spells the
  // temporary directory.
  EXPECT_EQ(fs.absolute_path("x.cfg"),
            fs.absolute_path(dir.path() + "\\bbs\\files\\x.cfg"));
#else
  EXPECT_EQ(fs.absolute_path("x.cfg"), dir.path() + "/bbs/files/x.cfg");
  EXPECT_EQ(fs.absolute_path("./x.cfg"), dir.path() + "/bbs/files/x.cfg");
  EXPECT_EQ(fs.absolute_path("/srv/x.cfg"), "/srv/x.cfg");
#endif
}

// The run ends before anything else: the message names the directory and
// says why; the current directory stays where the last one entered left it.
TEST(RunOptionsTest, ADirectoryThatCannotBeEnteredIsNamedWithItsReason) {
  TempDir dir;
  ASSERT_TRUE(write_file("plain", ""));
  std::filesystem::create_directory("bbs");
  SystemFileSystem fs;
  // The second "bbs" is looked for inside the first.
  for (const Args& directories :
       {Args{"nowhere"}, Args{"plain"}, Args{"bbs", "bbs"}}) {
    SCOPED_TRACE(directories.back());
    // Each row must start from the top: the row with two entries gets into the first "bbs" before
    // it fails, and a row added behind it would otherwise start there.
    ASSERT_TRUE(fs.change_directory(dir.path()));
    RunOptions options;
    options.directories = directories;
    std::ostringstream err;
    EXPECT_FALSE(enter_run_directories(fs, options, "disccaps", err));
    // In each row the last entry is the one that fails, so back() gives the name the message must
    // carry.
    const std::string start = "disccaps: cannot change to the directory '" +
                              directories.back() + "': ";
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. It must stop the test on failure, because substr below throws when the text is
    // shorter than the prefix.
    ASSERT_EQ(err.str().rfind(start, 0), 0u) << err.str();
    // The system's own reason, on the one line.
    std::string reason = err.str().substr(start.size());
    // The reason includes its line end, so more than one character means there is some text in
    // front of it.
    EXPECT_GT(reason.size(), 1u);
    // The first line break must also be the last character, which rules out a second line and a
    // missing line end alike.
    EXPECT_EQ(reason.find('\n'), reason.size() - 1);
#ifndef _WIN32
    // "plain" exists but is a file, so its reason differs from that of the two missing
    // directories. The exact wording is compared only where the system gives the POSIX texts.
    EXPECT_EQ(reason, directories.back() == "plain"
                          ? "Not a directory\n"
                          : "No such file or directory\n");
#endif
  }
}

}  // namespace
}  // namespace caps
