#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system_error.h"

extern char** environ;

// Closing every other descriptor in the child itself is the only dependable way to keep them
// back, since a library elsewhere in the launcher may open one without close-on-exec at any
// moment. glibc does it with a file action, macOS with a spawn flag; elsewhere only descriptors
// marked close-on-exec are kept back.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
#define LANVEX_SPAWN_CLOSES_DESCRIPTORS 1
#endif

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

// Starts `program` with `argumentList` as its whole argv (its own name first), standard input on
// the null device and standard output and error on `outputDescriptor`, or on the null device when
// that is negative. Signal dispositions and the signal mask start out at their defaults, whatever
// the launcher's threads have set for themselves.
Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& argumentList,
                    int outputDescriptor, ProgramLookup lookup) {
  std::vector<std::string> storage = argumentList;
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
    return Error{"start " + program + ": " + systemErrorText(error)};
  }
  posix_spawnattr_t attributes;
  if (const int error = posix_spawnattr_init(&attributes); error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return Error{"start " + program + ": " + systemErrorText(error)};
  }

  int error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (outputDescriptor >= 0) {
    if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, outputDescriptor, STDOUT_FILENO);
  } else {
    if (error == 0) error = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
#if defined(LANVEX_SPAWN_CLOSES_DESCRIPTORS)
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#if defined(POSIX_SPAWN_CLOEXEC_DEFAULT)
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;  // the same guarantee on macOS: only 0, 1 and 2 survive
#endif
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t allSignals;
  sigfillset(&allSignals);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &noSignals);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &allSignals);
  if (error == 0) error = posix_spawnattr_setflags(&attributes, flags);

  pid_t pid = -1;
  if (error == 0) {
    error = lookup == ProgramLookup::searchPath
                ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ)
                : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return Error{"start " + program + ": " + systemErrorText(error)};
  return pid;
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
  Result<pid_t> pid =
      spawn(program.string(), argumentList, static_cast<int>(outputLog.handle_), ProgramLookup::exactPath);
  if (!pid) return pid.error();
  return ChildProcess(std::make_unique<State>(*pid));
}

Status ChildProcess::startDetached(const std::string& programName, const std::vector<std::string>& arguments) {
  std::vector<std::string> argumentList{programName};
  argumentList.insert(argumentList.end(), arguments.begin(), arguments.end());
  Result<pid_t> pid = spawn(programName, argumentList, -1, ProgramLookup::searchPath);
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
