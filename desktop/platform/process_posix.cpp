#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "platform/system_error.h"

extern char** environ;

namespace lanvex {

// Collecting a child's exit frees its process id for reuse, so after that a kill could hit an
// unrelated process. The waiter therefore first waits without collecting (waitid with WNOWAIT),
// which leaves the finished child as a zombie that still owns its id, and then collects it under
// `stateMutex`, storing `outcome` in the same step. kill() signals only under that mutex and only
// while no outcome is stored, so every signal reaches either the running child or its zombie,
// where it is harmless. `waitMutex` lets one waiter at a time block, so a second waiter never
// waits on an id that the first has just freed; it finds the stored outcome instead. This relies
// on nothing else in the launcher collecting children (no waitpid(-1), no SIGCHLD ignored).
struct ChildProcess::State {
  explicit State(pid_t id) : pid(id) {}

  const pid_t pid;
  std::mutex waitMutex;
  std::mutex stateMutex;
  std::optional<Result<ProcessExit>> outcome;
};

namespace {

enum class ProgramLookup { exactPath, searchPath };
// Whether the child is to end with the launcher, however the launcher ends (engines are; the
// browser opener is not).
enum class Tie { toLauncher, none };

ProcessExit exitFromStatus(int status) {
  if (WIFSIGNALED(status)) {
#ifdef WCOREDUMP
    return ProcessExit{true, WTERMSIG(status), WCOREDUMP(status) != 0};
#else
    return ProcessExit{true, WTERMSIG(status), false};
#endif
  }
  return ProcessExit{false, WEXITSTATUS(status), false};
}

// The program's path: `name` itself when it holds a slash or is to be taken as it is, else the
// first executable regular file of that name in the directories of $PATH. Only absolute
// directories count: an empty or relative one names the current directory, where anybody who can
// write there could leave a program of that name. Found before the fork, since the search
// allocates.
Result<std::string> programPath(const std::string& name, ProgramLookup lookup) {
  if (lookup == ProgramLookup::exactPath || name.find('/') != std::string::npos) return name;
  const char* searchPath = std::getenv("PATH");
  std::string_view directories = searchPath != nullptr && *searchPath != '\0' ? searchPath : "/bin:/usr/bin";
  while (true) {
    const std::size_t colon = directories.find(':');
    const std::string_view directory = directories.substr(0, colon);
    const std::string candidate = std::string(directory) + "/" + name;
    struct stat info {};
    if (directory.starts_with('/') && ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) break;
    directories.remove_prefix(colon + 1);
  }
  return Error{"start " + name + ": " + systemErrorText(ENOENT)};
}

// A copy of `descriptor` numbered above the standard streams and closed on exec.
int aboveStandardStreams(int descriptor) {
  if (descriptor > STDERR_FILENO) return descriptor;
  const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(descriptor);
  return moved;
}

// Closes every descriptor from `first` up to and including `last`.
void closeRange(int first, int last, int highestPossible) {
  if (first > last) return;
#if defined(SYS_close_range)
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0u) == 0) return;
#endif
  for (int descriptor = first; descriptor <= std::min(last, highestPossible); ++descriptor) ::close(descriptor);
}

// What the child needs between fork and exec, all made ready beforehand.
struct PreparedChild {
  const char* program;
  char** argv;
  char** envp;
  int outputDescriptor;  // negative: the null device
  Tie tie;
  pid_t launcher;
  int highestDescriptor;
};

// Reports a failure before the exec to the parent, as an errno value, and ends the child.
[[noreturn]] void failInChild(int errorPipe, int error) {
  while (::write(errorPipe, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Runs in the child between fork and exec. The launcher's other threads did not come along and
// may have held any lock at the fork, so only async-signal-safe system calls are made here and
// nothing is allocated, as if the child shared the launcher's memory.
[[noreturn]] void becomeProgram(const PreparedChild& child, int errorPipe) {
  const auto fail = [errorPipe](int error) { failInChild(errorPipe, error); };
#if defined(__linux__)
  if (child.tie == Tie::toLauncher) {
    // The signal comes when the thread that forked ends; that thread lives as long as the launcher.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    // A launcher that ended before the line above would never send it: end now instead.
    if (::getppid() != child.launcher) ::_exit(127);
  }
#endif
  // The launcher's handlers and blocked signals are no business of the program.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) ::sigaction(signalNumber, &defaultAction, nullptr);

  const int input = ::open("/dev/null", O_RDONLY);
  if (input < 0) fail(errno);
  if (::dup2(input, STDIN_FILENO) < 0) fail(errno);
  const int output = child.outputDescriptor >= 0 ? child.outputDescriptor : ::open("/dev/null", O_WRONLY);
  if (output < 0) fail(errno);
  if (::dup2(output, STDOUT_FILENO) < 0 || ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) fail(errno);
  // Every other descriptor stays back, since a library elsewhere in the launcher may open one
  // without close-on-exec at any moment; the error pipe closes itself on exec.
  closeRange(STDERR_FILENO + 1, errorPipe - 1, child.highestDescriptor);
  closeRange(errorPipe + 1, INT_MAX, child.highestDescriptor);

  sigset_t noSignals;
  sigemptyset(&noSignals);
  ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
  ::execve(child.program, child.argv, child.envp);
  failInChild(errorPipe, errno);
}

// Forks and executes the file at `path` with `argumentList` as its whole argv (its own name
// first), standard input on the null device and standard output and error on `outputDescriptor`,
// or on the null device when that is negative. Messages name `program`, as the caller gave it.
Result<pid_t> forkAndExec(const std::string& path, const std::string& program,
                          const std::vector<std::string>& argumentList, int outputDescriptor, Tie tie) {
  std::vector<std::string> storage = argumentList;
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // Close-on-exec from birth, so that no child started elsewhere meanwhile keeps the writing end.
  int pipeEnds[2];
#if defined(__APPLE__)
  if (::pipe(pipeEnds) != 0) return Error{"start " + program + ": " + systemErrorText(errno)};
  ::fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(pipeEnds[1], F_SETFD, FD_CLOEXEC);
#else
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return Error{"start " + program + ": " + systemErrorText(errno)};
#endif
  const int readEnd = aboveStandardStreams(pipeEnds[0]);
  const int writeEnd = aboveStandardStreams(pipeEnds[1]);
  if (readEnd < 0 || writeEnd < 0) {
    const int error = errno;
    if (readEnd >= 0) ::close(readEnd);
    if (writeEnd >= 0) ::close(writeEnd);
    return Error{"start " + program + ": " + systemErrorText(error)};
  }

  const long openMax = ::sysconf(_SC_OPEN_MAX);
  const PreparedChild child{path.c_str(), argv.data(), environ, outputDescriptor, tie, ::getpid(),
                            openMax > 0 && openMax < INT_MAX ? static_cast<int>(openMax) - 1 : 65535};
  const pid_t pid = ::fork();
  if (pid == 0) becomeProgram(child, writeEnd);
  const int forkError = errno;
  ::close(writeEnd);
  if (pid < 0) {
    ::close(readEnd);
    return Error{"start " + program + ": " + systemErrorText(forkError)};
  }

  // Nothing arrives when the exec succeeded: the pipe closes with it.
  int childError = 0;
  ssize_t received = 0;
  do {
    received = ::read(readEnd, &childError, sizeof childError);
  } while (received < 0 && errno == EINTR);
  ::close(readEnd);
  if (received == static_cast<ssize_t>(sizeof childError)) {
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return Error{"start " + program + ": " + systemErrorText(childError)};
  }
  return pid;
}

// Starts every child from one thread that lives as long as the launcher and has every signal
// blocked: the parent-death signal of a child comes when the thread that started it ends, so a
// child started from a short-lived thread would be killed with that thread, and no signal handler
// of the launcher may run in a child before it has reset them.
class Starter {
 public:
  Result<pid_t> start(const std::string& path, const std::string& program, const std::vector<std::string>& argumentList,
                      int outputDescriptor, Tie tie) {
    std::packaged_task<Result<pid_t>()> task(
        [&] { return forkAndExec(path, program, argumentList, outputDescriptor, tie); });
    std::future<Result<pid_t>> started = task.get_future();
    {
      std::lock_guard lock(mutex_);
      if (!running_) {
        try {
          std::thread([this] { serve(); }).detach();
        } catch (const std::system_error& error) {
          return Error{"start " + program + ": " + systemErrorText(error.code().value())};
        }
        running_ = true;
      }
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
    return started.get();
  }

 private:
  void serve() {
    sigset_t allSignals;
    sigfillset(&allSignals);
    ::pthread_sigmask(SIG_BLOCK, &allSignals, nullptr);
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return !tasks_.empty(); });
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::packaged_task<Result<pid_t>()>> tasks_;
  bool running_ = false;
};

Result<pid_t> spawn(const std::string& programName, const std::vector<std::string>& argumentList,
                    int outputDescriptor, ProgramLookup lookup, Tie tie) {
  const Result<std::string> path = programPath(programName, lookup);
  if (!path) return path.error();
  // Deliberately never destroyed: children may be started while the process exits.
  static auto* starter = new Starter;
  return starter->start(*path, programName, argumentList, outputDescriptor, tie);
}

}  // namespace

std::string signalName(int signalNumber) {
  switch (signalNumber) {
    case SIGHUP: return "hangup";
    case SIGINT: return "interrupt";
    case SIGQUIT: return "quit";
    case SIGILL: return "illegal instruction";
    case SIGTRAP: return "trace/breakpoint trap";
    case SIGABRT: return "aborted";
    case SIGBUS: return "bus error";
    case SIGFPE: return "floating point exception";
    case SIGKILL: return "killed";
    case SIGUSR1: return "user defined signal 1";
    case SIGSEGV: return "segmentation fault";
    case SIGUSR2: return "user defined signal 2";
    case SIGPIPE: return "broken pipe";
    case SIGALRM: return "alarm clock";
    case SIGTERM: return "terminated";
    case SIGCHLD: return "child exited";
    case SIGCONT: return "continued";
    case SIGSTOP: return "stopped (signal)";
    case SIGTSTP: return "stopped";
    case SIGTTIN: return "stopped (tty input)";
    case SIGTTOU: return "stopped (tty output)";
    case SIGURG: return "urgent I/O condition";
    case SIGXCPU: return "CPU time limit exceeded";
    case SIGXFSZ: return "file size limit exceeded";
    case SIGVTALRM: return "virtual timer expired";
    case SIGPROF: return "profiling timer expired";
    case SIGWINCH: return "window changed";
    case SIGIO: return "I/O possible";
    case SIGSYS: return "bad system call";
#if defined(SIGSTKFLT)
    case SIGSTKFLT: return "stack fault";
#endif
#if defined(SIGPWR)
    case SIGPWR: return "power failure";
#endif
    default: return "signal " + std::to_string(signalNumber);
  }
}

Result<OutputLog> OutputLog::open(const std::filesystem::path& path) {
  int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) return Error{"open " + path.string() + ": " + systemErrorText(errno)};
  // With a standard descriptor closed, the file would take its number and be overwritten by the
  // child's own standard streams during the start; keep it clear of them.
  if (descriptor <= STDERR_FILENO) {
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int moveError = errno;
    ::close(descriptor);
    if (moved < 0) return Error{"open " + path.string() + ": " + systemErrorText(moveError)};
    descriptor = moved;
  }
  return OutputLog(descriptor);
}

void OutputLog::closeHandle(std::intptr_t handle) {
  if (handle != invalidHandle) ::close(static_cast<int>(handle));
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

Result<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments, const OutputLog& outputLog) {
  std::vector<std::string> argumentList{program.string()};
  argumentList.insert(argumentList.end(), arguments.begin(), arguments.end());
  Result<pid_t> pid = spawn(program.string(), argumentList, static_cast<int>(outputLog.handle_),
                            ProgramLookup::exactPath, Tie::toLauncher);
  if (!pid) return pid.error();
  return ChildProcess(std::make_unique<State>(*pid));
}

Status ChildProcess::startDetached(const std::string& programName, const std::vector<std::string>& arguments) {
  std::vector<std::string> argumentList{programName};
  argumentList.insert(argumentList.end(), arguments.begin(), arguments.end());
  Result<pid_t> pid = spawn(programName, argumentList, -1, ProgramLookup::searchPath, Tie::none);
  if (!pid) return pid.error();
  ChildProcess child(std::make_unique<State>(*pid));
  try {
    std::thread([child = std::move(child)]() mutable { static_cast<void>(child.wait()); }).detach();
  } catch (const std::system_error&) {
    // Without a thread to collect it the finished helper stays a zombie until the launcher ends;
    // it has started all the same, which is what the caller asked for.
  }
  return {};
}

std::int64_t ChildProcess::pid() const { return state_->pid; }

Result<ProcessExit> ChildProcess::wait() {
  State& state = *state_;
  std::lock_guard waiting(state.waitMutex);
  {
    std::lock_guard guard(state.stateMutex);
    if (state.outcome) return *state.outcome;
  }

  siginfo_t info{};
  int waitResult = 0;
  do {
    waitResult = ::waitid(P_PID, static_cast<id_t>(state.pid), &info, WEXITED | WNOWAIT);
  } while (waitResult != 0 && errno == EINTR);
  const int waitError = errno;

  std::lock_guard guard(state.stateMutex);
  if (waitResult != 0) {
    // The child cannot be waited for (someone else collected it): its id is no longer ours.
    state.outcome = Error{"wait: " + systemErrorText(waitError)};
    return *state.outcome;
  }
  int status = 0;
  pid_t collected = -1;
  do {
    collected = ::waitpid(state.pid, &status, 0);  // returns at once: the child has exited
  } while (collected < 0 && errno == EINTR);
  if (collected < 0) {
    state.outcome = Error{"wait: " + systemErrorText(errno)};
  } else {
    state.outcome = exitFromStatus(status);
  }
  return *state.outcome;
}

void ChildProcess::kill() {
  std::lock_guard guard(state_->stateMutex);
  if (!state_->outcome) ::kill(state_->pid, SIGKILL);
}

void ChildProcess::askToEnd() {
  std::lock_guard guard(state_->stateMutex);
  if (!state_->outcome) ::kill(state_->pid, SIGTERM);
}

}  // namespace lanvex
