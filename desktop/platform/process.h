// Child processes: the chain's engines, started with an argument list (never through a shell),
// their input on the null device and their output appended to a log file, and helper programs
// such as the browser opener that are started and let go.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "util/result.h"

namespace lanvex {

// How a child process ended.
struct ProcessExit {
  // True when a signal ended the process; `code` is then the signal's number, else the exit status.
  bool signaled = false;
  int code = 0;
  // True when the ending signal also left a core dump.
  bool coreDumped = false;

  // True for an exit with status 0.
  bool succeeded() const { return !signaled && code == 0; }

  // The text that messages quote: "exit status 1", "signal: killed", "exit status 0xc0000005".
  std::string text() const;

  friend bool operator==(const ProcessExit&, const ProcessExit&) = default;
};

// The lower-case name of a signal, such as "killed" for SIGKILL, or "signal N" for one without a name.
std::string signalName(int signalNumber);

// A file opened for appending, created owner-only (0600) when missing, that children write their
// standard output and error to. The launcher's own copy is closed when this object goes.
class OutputLog {
 public:
  // Opens or creates the file; fails with "open <path>: <reason>".
  static Result<OutputLog> open(const std::filesystem::path& path);

  OutputLog(OutputLog&& other) noexcept : handle_(std::exchange(other.handle_, invalidHandle)) {}
  OutputLog& operator=(OutputLog&& other) noexcept {
    if (this != &other) {
      closeHandle(handle_);
      handle_ = std::exchange(other.handle_, invalidHandle);
    }
    return *this;
  }
  ~OutputLog() { closeHandle(handle_); }

 private:
  friend class ChildProcess;
  // A descriptor on POSIX, a HANDLE on Windows; -1 is the invalid value of both.
  static constexpr std::intptr_t invalidHandle = -1;
  static void closeHandle(std::intptr_t handle);
  explicit OutputLog(std::intptr_t handle) : handle_(handle) {}

  std::intptr_t handle_;
};

// A started child process. One thread may wait for it while others kill it: the process is never
// signalled after its exit has been collected, so a reused process id can never be hit.
// Destroying the handle neither stops nor collects the child, so wait for it first. A moved-from
// handle may only be assigned to or destroyed.
class ChildProcess {
 public:
  // Starts `program` (a path, not searched for) with `arguments` after the program's own name,
  // inheriting the launcher's environment and working directory, with standard input on the null
  // device and standard output and error appended to `outputLog`; no other descriptor or handle is
  // passed on. On Windows it gets no console window. It ends with the launcher, however the
  // launcher ends (on Linux a parent-death signal, on Windows a job that kills on close).
  // Fails with "start <program>: <reason>".
  static Result<ChildProcess> start(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments, const OutputLog& outputLog);

  // Opens `outputLog` with OutputLog::open, then starts as above; either failure is returned as is.
  static Result<ChildProcess> start(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments,
                                    const std::filesystem::path& outputLog);

  // Starts a program found by name on the executable search path, with all standard streams on the
  // null device and, on Windows, its window hidden. Returns once it has started and never waits for
  // it, yet its exit is collected in the background, so no finished process lingers.
  static Status startDetached(const std::string& programName, const std::vector<std::string>& arguments);

  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ~ChildProcess();

  // The operating system's id of the process.
  std::int64_t pid() const;

  // Blocks until the process ends and returns how; later and concurrent calls return the same.
  Result<ProcessExit> wait();

  // Ends the process at once (SIGKILL, TerminateProcess); does nothing once it has been collected,
  // and a failure is ignored because waiting is all a caller could do about it.
  void kill();

  // Asks the process to end in its own orderly way (SIGTERM); the same guarantees as kill().
  // Windows has no such request for a process without a console: nothing happens there.
  void askToEnd();

 private:
  struct State;
  explicit ChildProcess(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace lanvex
