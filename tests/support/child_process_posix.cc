#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace caps {

namespace {

// What a child that could not even start its body ends with.
constexpr int kChildSetupFailed = 125;
constexpr int kExecFailed = 127;
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

ChildEnd end_of(int wait_status) {
  ChildEnd end;
  if (WIFEXITED(wait_status)) {
    end.exited = true;
    end.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    end.signal = WTERMSIG(wait_status);
  }
  return end;
}

ChildEnd wait_for(pid_t pid) {
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) return ChildEnd{};
  }
  return end_of(wait_status);
}

// Opens `path` (or /dev/null when empty) on `target_fd`.
bool redirect(int target_fd, const std::string& path, int flags) {
  const char* name = path.empty() ? "/dev/null" : path.c_str();
  int fd = ::open(name, flags | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool done = ::dup2(fd, target_fd) >= 0;
  ::close(fd);
  return done;
}

// Puts a pipe's writing end on `target_fd`, its reading end closed.
bool broken_pipe_on(int target_fd) {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  ::close(ends[0]);
  bool done = ::dup2(ends[1], target_fd) >= 0;
  if (ends[1] != target_fd) ::close(ends[1]);
  return done;
}

// The descriptors that stay open are set up first, in order, while 0 to 2
// are all open, so that no file opened on the way lands on another's place;
// then the ones to be closed are closed.
bool set_up_streams(const ChildStream (&streams)[3]) {
  for (int fd = 0; fd < 3; ++fd) {
    const ChildStream& stream = streams[fd];
    int flags = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    bool done = true;
    switch (stream.kind) {
      case ChildStream::Kind::kFile:
        done = redirect(fd, stream.path, flags);
        break;
      case ChildStream::Kind::kBrokenPipe:
        done = broken_pipe_on(fd);
        break;
      case ChildStream::Kind::kClosed:
        break;
    }
    if (!done) return false;
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (streams[fd].kind == ChildStream::Kind::kClosed) ::close(fd);
  }
  return true;
}

// A test runner may have set the interrupt signals ignored or blocked; the
// programs under test must see them as a shell's foreground job does.
void restore_interrupt_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal_number : kInterruptSignals) {
    ::signal(signal_number, SIG_DFL);
    sigaddset(&signals, signal_number);
  }
  ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

ChildEnd fork_and_wait(const std::function<bool()>& set_up,
                       const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return ChildEnd{};
  if (pid == 0) {
    if (!set_up()) std::_Exit(kChildSetupFailed);
    restore_interrupt_signals();
    std::_Exit(body());
  }
  return wait_for(pid);
}

bool open_terminal_output(const char* terminal_name) {
  int fd = ::open(terminal_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct termios settings;
  bool done = ::tcgetattr(fd, &settings) == 0;
  // No output processing: the bytes written are the bytes read.
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  done = done && ::tcsetattr(fd, TCSANOW, &settings) == 0 &&
         ::dup2(fd, STDOUT_FILENO) >= 0;
  ::close(fd);
  return done;
}

std::string drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return bytes;  // EIO once the terminal's last user left
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::string ChildEnd::describe() const {
  if (exited) return "exit status " + std::to_string(status);
  if (signal != 0) return "killed by signal " + std::to_string(signal);
  return "lost (no such child)";
}

ChildEnd run_in_child(const std::function<int()>& body,
                      const std::string& output_path) {
  return fork_and_wait(
      [&] {
        return redirect(STDOUT_FILENO, output_path,
                        O_WRONLY | O_CREAT | O_TRUNC);
      },
      body);
}

ChildEnd run_in_child_on_terminal(const std::function<int()>& body,
                                  std::string& written) {
  written.clear();
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    return ChildEnd{};
  }
  const char* name = ::ptsname(master);
  std::string terminal_name = name != nullptr ? name : "";
  ChildEnd end = fork_and_wait(
      [&] {
        ::close(master);
        return !terminal_name.empty() &&
               open_terminal_output(terminal_name.c_str());
      },
      body);
  // The output is a few bytes, well within what the terminal buffers, so
  // it is read once the child is gone.
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  written = drain(master);
  ::close(master);
  return end;
}

ChildProgram::~ChildProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait_for(pid_);
  }
}

bool ChildProgram::start(const std::string& executable,
                         const std::vector<std::string>& args,
                         const std::string& directory,
                         const std::string& output_path,
                         const std::string& error_path) {
  const ChildStream streams[3] = {{ChildStream::Kind::kFile, ""},
                                  {ChildStream::Kind::kFile, output_path},
                                  {ChildStream::Kind::kFile, error_path}};
  return start(executable, args, directory, streams);
}

bool ChildProgram::start(const std::string& executable,
                         const std::vector<std::string>& args,
                         const std::string& directory,
                         const ChildStream (&streams)[3]) {
  std::vector<std::string> words;
  words.push_back(executable);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0 || !set_up_streams(streams)) {
      ::_exit(kChildSetupFailed);
    }
    restore_interrupt_signals();
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(executable.c_str(), argv.data());
    ::_exit(kExecFailed);
  }
  pid_ = pid;
  return true;
}

bool ChildProgram::send(int signal_number) {
  return pid_ > 0 && ::kill(pid_, signal_number) == 0;
}

ChildEnd ChildProgram::wait() {
  if (pid_ <= 0) return ChildEnd{};
  ChildEnd end = wait_for(pid_);
  pid_ = -1;
  return end;
}

}  // namespace caps
