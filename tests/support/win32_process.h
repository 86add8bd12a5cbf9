#ifndef TESTS_SUPPORT_WIN32_PROCESS_H_
#define TESTS_SUPPORT_WIN32_PROCESS_H_

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace caps {

// How a started program ended.
struct ProcessEnd {
  bool ended = false;  // false when it did not start or did not end in time
  unsigned long exit_code = 0;
  bool exited_with(unsigned long expected) const {
    return ended && exit_code == expected;
  }
  // "exit code 0xC000013A", "did not end", for failure output.
  std::string describe() const;
};

// The command line from which a program's C runtime gets back exactly
// these arguments.
std::string command_line_of(const std::string& executable,
                            const std::vector<std::string>& args);

// Runs a program to its end in `directory`: standard input empty, standard
// output and error into the files named (created or emptied), so that it
// has no console to draw on. An empty name starts it without that handle.
ProcessEnd run_program(const std::string& executable,
                       const std::vector<std::string>& args,
                       const std::string& directory,
                       const std::string& output_path,
                       const std::string& error_path);

// Runs a program on a fresh 80x25 pseudo console, whose output is read and
// dropped; `environment` adds variables ("NAME=value") to the program's.
ProcessEnd run_on_pseudo_console(const std::string& executable,
                                 const std::vector<std::string>& args,
                                 const std::vector<std::string>& environment);

// The executable file of the running test program.
std::string this_program();

// Jobs a test runs in a child copy of its own program, on a console of its
// own or with a Ctrl-C of its own, which the test's process cannot have.
// Defined at namespace scope in the test file: when the program starts
// with kChildJobVariable naming one of them, that job runs, before any
// test, and the process ends with what it returns.
class ChildJobs {
 public:
  using Job = std::function<int(const std::string& argument)>;
  ChildJobs(std::initializer_list<std::pair<const char*, Job>> jobs);
};
inline constexpr char kChildJobVariable[] = "CAPS_TEST_CHILD_JOB";
// The job's argument, in the variable kChildJobArgument.
inline constexpr char kChildJobArgument[] = "CAPS_TEST_CHILD_ARGUMENT";

// Runs one of this program's child jobs on a fresh pseudo console.
ProcessEnd run_child_job(const std::string& job, const std::string& argument);

}  // namespace caps

#endif  // TESTS_SUPPORT_WIN32_PROCESS_H_
