// Ctrl-C and Ctrl-Break on Windows: a child copy of this program, on a
// console of its own, opens and marks files as a rewrite does and then has
// the console send it the event.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/interrupt.h"
#include "platform/interrupt_win32.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win32_process.h"

namespace caps {
namespace {

constexpr int kJobFailed = 3;
constexpr int kJobNotInterrupted = 4;
constexpr int kEventRefused = 5;
constexpr DWORD kInterruptWait = 30000;

bool write_all(WritableFile& file, const std::string& bytes) {
  return file.write(bytes.data(), bytes.size());
}

// The argument is the event ("C" or "Break") and the directory, split by
// the first '|'.
int open_files_and_interrupt(const std::string& argument) {
  const std::string event = argument.substr(0, argument.find('|'));
  const std::string dir = argument.substr(argument.find('|') + 1) + "\\";
  install_interrupt_cleanup();
  std::unique_ptr<FileSystem> fs = open_system_file_system();

  // Open and marked: a temporary, which nobody else may remove while it is
  // open, and a backup copy under way.
  std::string temporary;
  auto writer = fs->create_temporary_beside(dir + "qzfiles.bbs", temporary);
  auto copy = fs->create_new(dir + "qzfiles.bak");
  // Marked and closed; open and never marked; marked, closed and unmarked.
  auto closed = fs->create_new(dir + "closed.tmp");
  auto kept = fs->create_new(dir + "kept.txt");
  auto done = fs->create_new(dir + "done.txt");
  if (!writer || !copy || !closed || !kept || !done ||
      !write_all(*writer, "half a listing") ||
      !write_all(*copy, "half a copy") || !closed->close() || !done->close()) {
    return kJobFailed;
  }
  fs->remove_if_interrupted(temporary, true);
  fs->remove_if_interrupted(dir + "qzfiles.bak", true);
  fs->remove_if_interrupted(dir + "closed.tmp", true);
  fs->remove_if_interrupted(dir + "done.txt", true);
  fs->remove_if_interrupted(dir + "done.txt", false);

  DWORD code = event == "Break" ? CTRL_BREAK_EVENT : CTRL_C_EVENT;
  if (!GenerateConsoleCtrlEvent(code, 0)) return kEventRefused;
  // The handler runs on a thread of its own and ends the process.
  Sleep(kInterruptWait);
  return kJobNotInterrupted;
}

const ChildJobs kJobs{{"interrupt", open_files_and_interrupt}};

class Win32InterruptTest : public ::testing::TestWithParam<const char*> {
 protected:
  TempDir dir_;
};

TEST_P(Win32InterruptTest, RemovesTheMarkedFilesOpenOrClosedAndEnds) {
  ProcessEnd end =
      run_child_job("interrupt", std::string(GetParam()) + "|" + dir_.path());
  if (end.exited_with(kEventRefused)) {
    GTEST_SKIP() << "this console cannot send Ctrl-" << GetParam()
                 << " to its programs (Wine's sends Ctrl-C only)";
  }
  EXPECT_TRUE(end.exited_with(STATUS_CONTROL_C_EXIT)) << end.describe();
  EXPECT_EQ(list_directory(dir_.path()),
            (std::vector<std::string>{"done.txt", "kept.txt"}));
}

// As many temporaries as the walk keeps open, and more: each is known by
// its handle, so that Ctrl-C can remove it while it is open.
TEST(Win32OpenFilesTest, EveryTemporaryOfTheAreasInFlightIsKnownByItsHandle) {
  TempDir dir;
  std::unique_ptr<FileSystem> fs = open_system_file_system();
  std::vector<std::unique_ptr<WritableFile>> files;
  std::vector<std::string> paths;
  for (int area = 0; area < 2 * 16; ++area) {
    std::string path;
    files.push_back(fs->create_temporary_beside(
        "qzfiles." + std::to_string(area), path));
    ASSERT_NE(files.back(), nullptr) << area;
    paths.push_back(path);
  }
  for (const std::string& path : paths) {
    EXPECT_NE(handle_open_for_writing(path), nullptr) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Events, Win32InterruptTest,
                         ::testing::Values("C", "Break"), [](const auto& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace caps
