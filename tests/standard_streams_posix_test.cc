// The built programs started with standard streams they cannot use: closed
// (a file opened later must not take a stream's place), or a pipe nobody
// reads and a full disk (a write that fails must not end the run). The
// board's files and the exit status must be those of a run with all three
// streams on plain files.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/crash_board.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

using Kind = ChildStream::Kind;

// One way of starting a program and what to compare afterwards. The paths in `files` are relative
// to the directory in which make_board writes, and their order is the order in which two runs are
// compared.
struct ProgramCase {
  const char* name;
  const char* binary;
  std::vector<std::string> args;
  void (*make_board)();
  std::vector<std::string> files;
};

// Listings first, then backups, then the batch file. Backups that the fresh board lacks, such as
// a4/qzfiles.bak, are named too: a run that fails to make one then shows as "absent" against the
// plain run.
std::vector<std::string> listcaps_files() {
  std::vector<std::string> files = listcaps_listings();
  const std::vector<std::string>& backups = listcaps_backups();
  files.insert(files.end(), backups.begin(), backups.end());
  files.push_back("delbak.bat");
  return files;
}

std::vector<std::string> disccaps_files() {
  std::vector<std::string> files = disccaps_listings();
  files.push_back(kDisccapsBackup);
  return files;
}

// `index` must be 0 to 2 and is not checked. The order has to stay that of the names in
// program_name() and of the values given to the suite, or a failure is reported under another
// program's name. The table is static, so the reference returned stays valid.
const ProgramCase& program_case(int index) {
  static const ProgramCase cases[] = {
      {"listcaps all areas", CAPS_BINARY_DIR "/listcaps/listcaps",
       {kListcapsConfig}, make_listcaps_board, listcaps_files()},
      {"listcaps delete-backup mode", CAPS_BINARY_DIR "/listcaps/listcaps",
       {kListcapsConfig, "D"}, make_listcaps_board, listcaps_files()},
      {"disccaps", CAPS_BINARY_DIR "/disccaps/disccaps", {kDisccapsConfig},
       make_disccaps_board, disccaps_files()},
  };
  return cases[index];
}

// What a run left: its status and the board's files. The update stamp's
// digits are the clock's, so every digit counts as a 0: the totals are
// checked by the golden tests, here only that each file has its bytes.
struct RunOutcome {
  ChildEnd end;
  // One entry for each name in ProgramCase::files, at the same index.
  std::vector<FileState> files;
  std::vector<std::string> temporaries;
};

// An absent file stays absent, so it still differs from an empty one. The length is kept: "12,345"
// becomes "00,000", which still differs from a size of "1,234".
FileState without_digits(FileState state) {
  if (state) {
    // The cast matters because the header rows hold bytes above 0x7F, and isdigit() is undefined
    // for a negative char.
    std::replace_if(
        state->begin(), state->end(),
        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); },
        '0');
  }
  return state;
}

// Each call gets a directory and board of its own, so nothing a former run wrote can pass for this
// run's work. The files are read only after wait() has returned, when the program can no longer
// change them.
RunOutcome run_on_fresh_board(const ProgramCase& program,
                              const ChildStream (&streams)[3]) {
  TempDir dir;
  program.make_board();
  RunOutcome outcome;
  ChildProgram child;
  EXPECT_TRUE(child.start(program.binary, program.args, dir.path(), streams));
  outcome.end = child.wait();
  for (const std::string& file : program.files) {
    outcome.files.push_back(without_digits(file_state(file)));
  }
  outcome.temporaries = temporaries_under();
  return outcome;
}

void expect_as_with_plain_streams(const ProgramCase& program,
                                  const ChildStream (&streams)[3],
                                  const std::string& label) {
  // The child changes to the board's directory before it opens these, so "../" puts the output
  // beside the board and not among its files.
  const ChildStream plain[3] = {{Kind::kFile, ""},
                                {Kind::kFile, "../plain.out"},
                                {Kind::kFile, "../plain.err"}};
  RunOutcome expected = run_on_fresh_board(program, plain);
  RunOutcome got = run_on_fresh_board(program, streams);
  // The plain run must have exited by itself, or there is no status to compare with. ASSERT leaves
  // this function only; the caller's loop goes on with its next case.
  ASSERT_TRUE(expected.end.exited) << expected.end.describe();
  EXPECT_TRUE(got.end.exited_with(expected.end.status))
      << program.name << ", " << label << ": " << got.end.describe()
      << ", not exit status " << expected.end.status;
  for (std::size_t i = 0; i < program.files.size(); ++i) {
    EXPECT_EQ(got.files[i], expected.files[i])
        << program.name << ", " << label << ": " << program.files[i] << " is "
        << describe(got.files[i]);
  }
  // The message is built only when the expectation fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(got.temporaries.empty())
      << program.name << ", " << label << ": " << got.temporaries.front();
}

class StandardStreamsTest : public ::testing::TestWithParam<int> {};

TEST_P(StandardStreamsTest, AnyStandardStreamsClosedAtStart) {
  const ProgramCase& program = program_case(GetParam());
  const char* names[] = {"0", "1", "2"};
  // Each bit of `closed` stands for one descriptor, and 1 to 7 gives every combination but "none
  // closed". With 5, bits 0 and 2 are set: input and error are closed, output goes to
  // ../closed.out, and the label reads "closed: 0 2".
  for (int closed = 1; closed < 8; ++closed) {
    ChildStream streams[3] = {{Kind::kFile, ""},
                              {Kind::kFile, "../closed.out"},
                              {Kind::kFile, "../closed.err"}};
    std::string label = "closed:";
    for (int fd = 0; fd < 3; ++fd) {
      if ((closed & (1 << fd)) == 0) continue;
      streams[fd].kind = Kind::kClosed;
      label += std::string(" ") + names[fd];
    }
    expect_as_with_plain_streams(program, streams, label);
  }
}

TEST_P(StandardStreamsTest, OutputThatCannotBeWritten) {
  const ProgramCase& program = program_case(GetParam());
  // The program starts with SIGPIPE at its default action, so a write here kills it unless it
  // deals with the signal itself.
  const ChildStream broken{Kind::kBrokenPipe, ""};
  // Opening this device succeeds and each write to it fails with "no space left", so the error
  // comes only once the program writes or flushes.
  const ChildStream full{Kind::kFile, "/dev/full"};
  const ChildStream file{Kind::kFile, "../unbroken"};
  const struct {
    const char* label;
    ChildStream output;
    ChildStream error;
  } cases[] = {
      {"stdout a closed pipe", broken, file},
      {"stderr a closed pipe", file, broken},
      {"both closed pipes", broken, broken},
      {"stdout on a full disk", full, file},
      {"stderr on a full disk", file, full},
      {"both on a full disk", full, full},
  };
  for (const auto& c : cases) {
    const ChildStream streams[3] = {{Kind::kFile, ""}, c.output, c.error};
    expect_as_with_plain_streams(program, streams, c.label);
  }
}

std::string program_name(const ::testing::TestParamInfo<int>& info) {
  // In the order of program_case(). The names there hold spaces and a hyphen, which a test name
  // may not, hence this second list.
  static const char* const names[] = {"ListcapsAllAreas",
                                      "ListcapsDeleteBackup", "Disccaps"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, StandardStreamsTest,
                         ::testing::Values(0, 1, 2), program_name);

}  // namespace
}  // namespace caps
