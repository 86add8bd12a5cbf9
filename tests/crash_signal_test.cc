// The interrupt cleanup, in forked copies of the test: a signal removes the
// files marked as worthless unless complete and nothing else, resets a
// terminal and only a terminal, and ends the program with 128 plus the
// signal's number.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "platform/interrupt.h"
#include "platform/terminal_screen.h"
#include "tests/support/child_process.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace caps {
namespace {

// What a child returns when the signal did not end it.
constexpr int kSignalIgnored = 7;

struct InterruptCase {
  const char* name;
  int signal_number;
};

class InterruptCleanupTest : public ::testing::TestWithParam<InterruptCase> {
 protected:
  TempDir dir_;
};

// The marks go through the file-system double, which must hand them on to
// the real file system's table.
int mark_files_and_raise(int signal_number) {
  install_interrupt_cleanup();
  FaultyFileSystem fs;
  fs.remove_if_interrupted("temporary", true);
  fs.remove_if_interrupted("copy under way", true);
  fs.remove_if_interrupted("completed copy", true);
  fs.remove_if_interrupted("completed copy", false);
  // Marked twice and unmarked once: no mark may stay behind.
  fs.remove_if_interrupted("marked twice", true);
  fs.remove_if_interrupted("marked twice", true);
  fs.remove_if_interrupted("marked twice", false);
  std::raise(signal_number);
  return kSignalIgnored;
}

TEST_P(InterruptCleanupTest, RemovesMarkedFilesAndEndsWithItsStatus) {
  const int signal_number = GetParam().signal_number;
  for (const char* name :
       {"temporary", "copy under way", "completed copy", "marked twice",
        "never marked"}) {
    ASSERT_TRUE(write_file(name, "bytes"));
  }
  ChildEnd end = run_in_child(
      [&] { return mark_files_and_raise(signal_number); }, "screen.out");

  EXPECT_TRUE(end.exited_with(128 + signal_number)) << end.describe();
  EXPECT_FALSE(file_exists("temporary"));
  EXPECT_FALSE(file_exists("copy under way"));
  EXPECT_EQ(read_file("completed copy"), "bytes");
  EXPECT_EQ(read_file("marked twice"), "bytes");
  EXPECT_EQ(read_file("never marked"), "bytes");
  // Output that is no terminal gets nothing: no reset, no final screen.
  EXPECT_TRUE(file_exists("screen.out"));
  EXPECT_EQ(read_file("screen.out"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptCleanupTest,
    ::testing::Values(InterruptCase{"Interrupt", SIGINT},
                      InterruptCase{"Terminate", SIGTERM},
                      InterruptCase{"HangUp", SIGHUP}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) {
      return std::string(info.param.name);
    });

TEST(InterruptCleanup, ResetsATerminalAndWritesNothingElse) {
  TempDir dir;
  ASSERT_TRUE(write_file("temporary", "bytes"));
  std::string written;
  ChildEnd end = run_in_child_on_terminal(
      [] {
        install_interrupt_cleanup();
        mark_for_interrupt_removal("temporary");
        note_terminal_rows_drawn(16);
        std::raise(SIGTERM);
        return kSignalIgnored;
      },
      written);

  EXPECT_TRUE(end.exited_with(128 + SIGTERM)) << end.describe();
  // The prompt comes on the row below the lowest one drawn.
  EXPECT_EQ(written, std::string(kTerminalResetSequence) + "\x1b[16;1H\r\n");
  EXPECT_FALSE(file_exists("temporary"));
}

// A run in line mode on a terminal (TERM=dumb, too small, quiet) sent no
// escape sequence, so an interrupt sends none either.
TEST(InterruptCleanup, WritesNothingToATerminalInLineMode) {
  TempDir dir;
  std::string written;
  ChildEnd end = run_in_child_on_terminal(
      [] {
        install_interrupt_cleanup();
        std::raise(SIGINT);
        return kSignalIgnored;
      },
      written);

  EXPECT_TRUE(end.exited_with(128 + SIGINT)) << end.describe();
  EXPECT_EQ(written, "");
}

// Under nohup a hang-up must not end the run, nor remove what it writes.
TEST(InterruptCleanup, LeavesASignalIgnoredAtStartIgnored) {
  TempDir dir;
  ASSERT_TRUE(write_file("temporary", "bytes"));
  ChildEnd end = run_in_child([] {
    std::signal(SIGHUP, SIG_IGN);
    install_interrupt_cleanup();
    mark_for_interrupt_removal("temporary");
    std::raise(SIGHUP);
    return kSignalIgnored;
  });

  EXPECT_TRUE(end.exited_with(kSignalIgnored)) << end.describe();
  EXPECT_EQ(read_file("temporary"), "bytes");
}

TEST(InterruptCleanup, NeverMarksAPathItCannotHoldWhole) {
  TempDir dir;
  EXPECT_FALSE(mark_for_interrupt_removal(std::string(5000, 'a')));
  EXPECT_FALSE(mark_for_interrupt_removal(std::string("a\0b", 3)));
  EXPECT_TRUE(mark_for_interrupt_removal("a"));
  unmark_for_interrupt_removal("a");
}

}  // namespace
}  // namespace caps
