#ifndef TESTS_SUPPORT_CHILD_PROCESS_H_
#define TESTS_SUPPORT_CHILD_PROCESS_H_

#include <functional>
#include <string>
#include <vector>

namespace caps {

// How a child process ended.
struct ChildEnd {
  bool exited = false;  // through exit() or _exit()
  int status = -1;      // its exit status, when it exited
  int signal = 0;       // the signal that ended it otherwise
  bool exited_with(int expected) const { return exited && status == expected; }
  // "exit status 3", "killed by signal 9", for failure output.
  std::string describe() const;
};

// Runs `body` in a forked copy of the test program, which ends with
// std::_Exit(what body returns): no destructor, no atexit handler and no
// stream flush of the copy runs, so it never returns into the test and
// leaves the test's files to it. Waits for it. Standard output of the copy
// goes to `output_path` (created or emptied), or /dev/null when empty.
ChildEnd run_in_child(const std::function<int()>& body,
                      const std::string& output_path = "");

// The same with standard output on a fresh pseudo-terminal that passes
// bytes through unchanged; `written` gets all that reached it.
ChildEnd run_in_child_on_terminal(const std::function<int()>& body,
                                  std::string& written);

// Where a started program's standard descriptor leads.
struct ChildStream {
  enum class Kind {
    kFile,        // `path`, created or emptied for output; empty: /dev/null
    kClosed,      // the program starts without it
    kBrokenPipe,  // a pipe whose reading end is closed already
  };
  Kind kind = Kind::kFile;
  std::string path;
};

// A built program started from its executable file, as a shell would start
// it in the foreground: SIGINT, SIGTERM, SIGHUP and SIGPIPE at their default
// actions and unblocked whatever the test runner set.
class ChildProgram {
 public:
  ChildProgram() = default;
  // Kills it and waits, if it still runs.
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // Starts `executable` with `args` (without the program's name) in
  // `directory`; standard input from /dev/null, standard output and error
  // into the files named (created or emptied). False when it cannot start.
  bool start(const std::string& executable,
             const std::vector<std::string>& args,
             const std::string& directory, const std::string& output_path,
             const std::string& error_path);
  // The same with standard input, output and error as `streams` says.
  bool start(const std::string& executable,
             const std::vector<std::string>& args,
             const std::string& directory, const ChildStream (&streams)[3]);
  bool send(int signal_number);
  // Waits for the end; call once.
  ChildEnd wait();

 private:
  int pid_ = -1;
};

}  // namespace caps

#endif  // TESTS_SUPPORT_CHILD_PROCESS_H_
