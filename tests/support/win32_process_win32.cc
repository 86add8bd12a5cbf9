// The pseudo console functions are declared for Windows 10 1809 and later.
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000006
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "tests/support/win32_process.h"

namespace caps {

namespace {

// Long enough for any test program under a busy Wine, short enough that a
// hung child fails its test instead of the whole run.
constexpr DWORD kEndWait = 120000;
// Width first, then height.
constexpr COORD kConsoleSize = {80, 25};

// Closes the handle it owns when it goes.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  // For functions that store a new handle through a pointer. Call it while the object is empty,
  // since a handle already held would be overwritten without being closed.
  HANDLE* out() { return &handle_; }
  // Both null and INVALID_HANDLE_VALUE count as no handle, because the Windows functions used here
  // report failure in either way. Setting null afterwards keeps the destructor from closing the
  // same handle again.
  void reset() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
    return arg;
  }
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double before a quote, which is escaped itself.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // These stand before the closing quote, which a single backslash would turn into a literal one.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

HANDLE inheritable_file(const std::string& path, DWORD access,
                        DWORD disposition) {
  // TRUE makes the handle inheritable; without it the child could not use it as a standard handle.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Waits for the process within the time limit. After a timeout the process is killed and waited
// for again, and the result keeps ended false, so the code 1 given to the kill is not mistaken for
// an exit code of the program.
ProcessEnd wait_for(HANDLE process) {
  ProcessEnd end;
  if (WaitForSingleObject(process, kEndWait) != WAIT_OBJECT_0) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, kEndWait);
    return end;
  }
  DWORD code = 0;
  end.ended = GetExitCodeProcess(process, &code) != 0;
  end.exit_code = code;
  return end;
}

// This process's environment with the variables added, as CreateProcessA
// takes it: NAME=value strings one after the other, each ended by a NUL,
// and a NUL after the last.
std::string environment_with(const std::vector<std::string>& added) {
  // Keyed by name, so that a variable added later replaces the inherited one instead of appearing
  // twice.
  std::map<std::string, std::string> variables;
  char* block = GetEnvironmentStringsA();
  for (const char* entry = block; *entry != '\0';
       entry += std::strlen(entry) + 1) {
    std::string text = entry;
    // Entries such as "=C:=C:\board" keep their leading '='.
    std::size_t equals = text.find('=', 1);
    // For "=C:=C:\board" the search from index 1 finds index 3, giving the name "=C:" and the
    // value "C:\board". A search from 0 would give all such entries an empty name, and they would
    // overwrite one another.
    variables[text.substr(0, equals)] =
        equals == std::string::npos ? "" : text.substr(equals + 1);
  }
  FreeEnvironmentStringsA(block);
  for (const std::string& text : added) {
    // Each added text must have the form NAME=value; the value may be empty or hold further equals
    // signs, as the first one splits it.
    std::size_t equals = text.find('=');
    variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  std::string joined;
  for (const auto& [name, value] : variables) {
    joined += name + "=" + value;
    // Added as a character, because the string literal "\0" would append nothing.
    joined += '\0';
  }
  joined += '\0';
  return joined;
}

}  // namespace

std::string ProcessEnd::describe() const {
  if (!ended) return "did not end";
  char text[32];
  std::snprintf(text, sizeof text, "exit code 0x%lX", exit_code);
  return text;
}

std::string command_line_of(const std::string& executable,
                            const std::vector<std::string>& args) {
  // The program's own name goes first, as the runtime takes the first word for argv[0].
  std::string line = quoted(executable);
  for (const std::string& arg : args) line += " " + quoted(arg);
  return line;
}

ProcessEnd run_program(const std::string& executable,
                       const std::vector<std::string>& args,
                       const std::string& directory,
                       const std::string& output_path,
                       const std::string& error_path) {
  // Reading from the NUL device gives end of file at once, so a program that reads its input does
  // not wait.
  OwnedHandle input(inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING));
  OwnedHandle output(output_path.empty() ? nullptr
                                         : inheritable_file(output_path,
                                                            GENERIC_WRITE,
                                                            CREATE_ALWAYS));
  OwnedHandle error(error_path.empty() ? nullptr
                                       : inheritable_file(error_path,
                                                          GENERIC_WRITE,
                                                          CREATE_ALWAYS));
  // A null handle from an empty name passes this check; a file that could not be opened does not.
  if (input.get() == INVALID_HANDLE_VALUE ||
      output.get() == INVALID_HANDLE_VALUE ||
      error.get() == INVALID_HANDLE_VALUE) {
    return ProcessEnd();
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = error.get();
  std::string line = command_line_of(executable, args);
  PROCESS_INFORMATION started = {};
  // Handle inheritance has to be on here as well as on each handle for the redirection to work.
  // The command line is passed as a writable buffer, as the parameter's type asks.
  if (!CreateProcessA(executable.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW, nullptr, directory.c_str(), &startup,
                      &started)) {
    return ProcessEnd();
  }
  OwnedHandle process(started.hProcess);
  OwnedHandle thread(started.hThread);
  return wait_for(process.get());
}

ProcessEnd run_on_pseudo_console(const std::string& executable,
                                 const std::vector<std::string>& args,
                                 const std::vector<std::string>& environment) {
  // Two pipes: the console reads from console_input and writes to console_output, while feed and
  // drain are the ends kept here. Nothing is written to feed, but it stays open until the function
  // returns, so the console's input does not end early.
  OwnedHandle console_input;
  OwnedHandle feed;
  OwnedHandle console_output;
  OwnedHandle drain;
  if (!CreatePipe(console_input.out(), feed.out(), nullptr, 0) ||
      !CreatePipe(drain.out(), console_output.out(), nullptr, 0)) {
    return ProcessEnd();
  }
  HPCON console = nullptr;
  if (FAILED(CreatePseudoConsole(kConsoleSize, console_input.get(),
                                 console_output.get(), 0, &console))) {
    return ProcessEnd();
  }
  // The console blocks once its output pipe is full, so it is read all the
  // while.
  std::thread reader([&drain] {
    char buffer[4096];
    DWORD got = 0;
    // Ends when the read fails, which happens once every write end of the pipe is closed.
    while (ReadFile(drain.get(), buffer, sizeof buffer, &got, nullptr) &&
           got > 0) {
    }
  });

  SIZE_T size = 0;
  // This first call is expected to fail; it is made for the size it stores, from which the buffer
  // is allocated.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes =
      reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  // Stays "did not end" if a step below fails. Those failures do not return early, because the
  // console must still be closed and the reader joined: destroying a running std::thread ends the
  // whole test program.
  ProcessEnd end;
  if (InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
      UpdateProcThreadAttribute(attributes, 0,
                                PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console,
                                sizeof console, nullptr, nullptr)) {
    STARTUPINFOEXA startup = {};
    // The size of the extended structure, which goes with EXTENDED_STARTUPINFO_PRESENT below; the
    // attribute list is what ties the child to the pseudo console.
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes;
    std::string line = command_line_of(executable, args);
    std::string variables = environment_with(environment);
    PROCESS_INFORMATION started = {};
    if (CreateProcessA(executable.c_str(), line.data(), nullptr, nullptr, FALSE,
                       EXTENDED_STARTUPINFO_PRESENT, variables.data(), nullptr,
                       &startup.StartupInfo, &started)) {
      OwnedHandle process(started.hProcess);
      OwnedHandle thread(started.hThread);
      end = wait_for(process.get());
    }
    DeleteProcThreadAttributeList(attributes);
  }
  // The order matters. Closing the console may still produce output, so the reader has to be
  // running; then this side's write end is closed, which lets the reader see the end of the pipe;
  // only then can the join return.
  ClosePseudoConsole(console);
  console_output.reset();
  reader.join();
  return end;
}

std::string this_program() {
  char path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, length);
}

// Runs while the test file's globals are being initialised, hence before main. Without the
// variable, or with a name not in this list, it returns and the program starts as usual.
ChildJobs::ChildJobs(std::initializer_list<std::pair<const char*, Job>> jobs) {
  const char* wanted = std::getenv(kChildJobVariable);
  if (wanted == nullptr) return;
  const char* argument = std::getenv(kChildJobArgument);
  for (const auto& [name, job] : jobs) {
    if (std::string(name) == wanted) {
      std::fflush(nullptr);
      // The job runs first, as part of the argument, and its result becomes the exit code. Control
      // does not come back from here, so no test starts in the child. A missing argument variable
      // reaches the job as an empty string.
      ExitProcess(static_cast<UINT>(job(argument ? argument : "")));
    }
  }
}

// Starts this same executable with two extra variables, which the ChildJobs constructor reads in
// the child. A job that returns 3 gives a result for which exited_with(3) is true.
ProcessEnd run_child_job(const std::string& job, const std::string& argument) {
  return run_on_pseudo_console(
      this_program(), {},
      {std::string(kChildJobVariable) + "=" + job,
       std::string(kChildJobArgument) + "=" + argument});
}

}  // namespace caps
