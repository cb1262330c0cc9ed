#include "platform/process.h"

#include <vector>

#include "platform/extended_path.h"
#include "platform/owner_only_security.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "platform/wide_text.h"
#include "platform/windows_command_line.h"

#include "platform/windows_headers.h"

namespace lanvex {

// The process handle keeps the process object, and with it its id, from being reused for as long
// as it is open, so TerminateProcess can never reach another process; on a process that has
// already ended it just fails. Waiting needs no lock: any number of threads may wait on a handle.
struct ChildProcess::State {
  State(HANDLE handle, DWORD id) : process(handle), processId(id) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { CloseHandle(process); }

  const HANDLE process;
  const DWORD processId;
};

namespace {

enum class WindowMode { noConsoleWindow, hidden };

// Closes a handle when it goes out of scope.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

std::string lastErrorText() { return systemErrorText(static_cast<int>(GetLastError())); }

// An inheritable handle on the null device.
Result<HANDLE> openNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  const HANDLE handle = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Error{"open NUL: " + lastErrorText()};
  return handle;
}

// An inheritable duplicate of `handle`; the original stays private to the launcher.
Result<HANDLE> inheritableCopy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return Error{"DuplicateHandle: " + lastErrorText()};
  }
  return copy;
}

// The full path of `programName` from the directories of %PATH%; the current directory is not
// searched, so a file planted there is never run in its place.
Result<std::wstring> findOnSearchPath(const std::string& programName) {
  const std::wstring searchPath = utf8ToUtf16(environmentVariable("PATH").value_or(""));
  const std::wstring name = utf8ToUtf16(programName);
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = searchPath.empty() ? 0
                                            : SearchPathW(searchPath.c_str(), name.c_str(), L".exe",
                                                          static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (length == 0) return Error{"start " + programName + ": executable file not found in %PATH%"};
    if (length < found.size()) {
      found.resize(length);
      return found;
    }
    found.resize(length);  // too small: `length` is the size needed, the terminating zero included
  }
}

struct StartedProcess {
  HANDLE process;
  DWORD id;
};

// The job that every engine joins. It is set to kill its processes when its last handle closes,
// and the only handle is the launcher's own, which the system closes when the launcher ends in
// any way, a crash or the task manager included: no engine outlives the launcher. Made once and
// never closed.
Result<HANDLE> engineJob() {
  static const Result<HANDLE> job = []() -> Result<HANDLE> {
    const HANDLE handle = CreateJobObjectW(nullptr, nullptr);
    if (handle == nullptr) return Error{"CreateJobObject: " + lastErrorText()};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(handle, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      const std::string reason = lastErrorText();
      CloseHandle(handle);
      return Error{"SetInformationJobObject: " + reason};
    }
    return handle;
  }();
  return job;
}

// Starts `application` with `commandLine`, passing on exactly `input` and `output` (the latter as
// both standard output and standard error), which must be inheritable. With a `job`, the process
// joins it before it runs a single instruction of its own.
Result<StartedProcess> createProcess(const std::wstring& application, const std::string& commandLine,
                                           HANDLE input, HANDLE output, WindowMode windowMode,
                                           const std::string& programForErrors, HANDLE job) {
  const auto startError = [&](const std::string& reason) { return Error{"start " + programForErrors + ": " + reason}; };

  // Without a handle list every inheritable handle of the launcher would pass to the child,
  // including those that another thread is just preparing for a child of its own.
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<unsigned char> listStorage(listSize);
  const auto attributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listStorage.data());
  if (!InitializeProcThreadAttributeList(attributeList, 1, 0, &listSize)) return startError(lastErrorText());
  HANDLE inherited[2] = {input, output};
  const SIZE_T inheritedCount = input == output ? 1 : 2;  // a handle listed twice is refused
  if (!UpdateProcThreadAttribute(attributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 inheritedCount * sizeof(HANDLE), nullptr, nullptr)) {
    const std::string reason = lastErrorText();
    DeleteProcThreadAttributeList(attributeList);
    return startError(reason);
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = output;
  startup.lpAttributeList = attributeList;
  DWORD creationFlags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  if (job != nullptr) creationFlags |= CREATE_SUSPENDED;  // resumed once it is in the job
  if (windowMode == WindowMode::noConsoleWindow) {
    // The launcher has no console, so a console program would otherwise get a window of its own.
    creationFlags |= CREATE_NO_WINDOW;
  } else {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
  }

  std::wstring mutableCommandLine = utf8ToUtf16(commandLine);  // CreateProcessW may write into it
  PROCESS_INFORMATION created{};
  const BOOL started = CreateProcessW(application.c_str(), mutableCommandLine.data(), nullptr, nullptr, TRUE,
                                      creationFlags, nullptr, nullptr, &startup.StartupInfo, &created);
  const std::string reason = started ? std::string() : lastErrorText();
  DeleteProcThreadAttributeList(attributeList);
  if (!started) return startError(reason);
  if (job != nullptr) {
    if (!AssignProcessToJobObject(job, created.hProcess)) {
      // Outside the job it could outlive the launcher, so it is not let run at all.
      const std::string jobReason = lastErrorText();
      TerminateProcess(created.hProcess, 1);
      CloseHandle(created.hThread);
      CloseHandle(created.hProcess);
      return startError("AssignProcessToJobObject: " + jobReason);
    }
    ResumeThread(created.hThread);
  }
  CloseHandle(created.hThread);
  return StartedProcess{created.hProcess, created.dwProcessId};
}

}  // namespace

std::string signalName(int signalNumber) {
  // Windows has no signals; a process never reports one, so no names are needed.
  return "signal " + std::to_string(signalNumber);
}

Result<OutputLog> OutputLog::open(const std::filesystem::path& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the end, as O_APPEND does.
  SECURITY_ATTRIBUTES* ownerOnly = ownerOnlyAttributes(OwnerOnlyKind::file);
  const HANDLE handle = ownerOnly == nullptr ? INVALID_HANDLE_VALUE
                        : CreateFileW(extendedPath(path).c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, ownerOnly, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Error{"open " + utf16ToUtf8(path.native()) + ": " + lastErrorText()};
  return OutputLog(reinterpret_cast<std::intptr_t>(handle));
}

void OutputLog::closeHandle(std::intptr_t handle) {
  if (handle != invalidHandle) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

Result<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments, const OutputLog& outputLog) {
  const std::string programText = utf16ToUtf8(program.native());
  Result<HANDLE> input = openNullDevice(GENERIC_READ);
  if (!input) return Error{"start " + programText + ": " + input.error().message};
  const ScopedHandle inputHandle(*input);
  Result<HANDLE> output = inheritableCopy(reinterpret_cast<HANDLE>(outputLog.handle_));
  if (!output) return Error{"start " + programText + ": " + output.error().message};
  const ScopedHandle outputHandle(*output);

  const Result<HANDLE> job = engineJob();
  if (!job) return Error{"start " + programText + ": " + job.error().message};
  Result<StartedProcess> started = createProcess(program.native(), windowsCommandLine(programText, arguments),
                                                 *input, *output, WindowMode::noConsoleWindow, programText, *job);
  if (!started) return started.error();
  return ChildProcess(std::make_unique<State>(started->process, started->id));
}

Status ChildProcess::startDetached(const std::string& programName, const std::vector<std::string>& arguments) {
  Result<std::wstring> application = findOnSearchPath(programName);
  if (!application) return application.error();
  Result<HANDLE> nullDevice = openNullDevice(GENERIC_READ | GENERIC_WRITE);
  if (!nullDevice) return Error{"start " + programName + ": " + nullDevice.error().message};
  const ScopedHandle nullHandle(*nullDevice);

  // The opener and the browser it starts are the user's, not tied to the launcher.
  Result<StartedProcess> started = createProcess(*application, windowsCommandLine(programName, arguments),
                                                 *nullDevice, *nullDevice, WindowMode::hidden, programName, nullptr);
  if (!started) return started.error();
  // Closing the handle is all the collecting that Windows needs.
  CloseHandle(started->process);
  return {};
}

std::int64_t ChildProcess::pid() const { return state_->processId; }

Result<ProcessExit> ChildProcess::wait() {
  if (WaitForSingleObject(state_->process, INFINITE) != WAIT_OBJECT_0) return Error{"wait: " + lastErrorText()};
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(state_->process, &exitCode)) return Error{"wait: " + lastErrorText()};
  return ProcessExit{false, static_cast<int>(exitCode), false};
}

void ChildProcess::kill() { TerminateProcess(state_->process, 1); }

void ChildProcess::askToEnd() {}

}  // namespace lanvex
