// lanvex_platform_probe: a Windows program that the platform layer's tests start as an engine or
// as the browser opener, and that reports how it was started. Steered by environment variables,
// since the opener's arguments are fixed:
//   LANVEX_PROBE_RECORD=FILE  write there its command line, its arguments (one per line), how it
//                             was asked to show its window, whether it has a console window and
//                             what its standard input gives; then one line to each output stream
//   LANVEX_PROBE_CHILD=FILE   start a copy of itself as an engine (with LANVEX_PROBE_SLEEP=1 and
//                             this variable removed) and write the copy's process id there
//   LANVEX_PROBE_SLEEP=1      then wait until killed
//   LANVEX_PROBE_TRAY=PROGRAM|COMMAND
//                             send the hidden window of the running PROGRAM (its Windows path) what
//                             the shell or the tray icon's menu would for COMMAND: double-click,
//                             open, stop-mining or quit; ends with status 2 when no such window is
//                             found, 5 for an unknown command
//   LANVEX_PROBE_SIGNATURE=FILE
//                             check FILE's Authenticode signature as Windows does before it runs a
//                             downloaded program (WinVerifyTrust) and print "signed", "unsigned",
//                             "altered" or the system's code in hexadecimal
//   LANVEX_PROBE_EXIT=N       otherwise end with status N (default 0)
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tray_icon_windows.h"
#include "platform/wide_text.h"
#include "platform/windows_headers.h"

#include <softpub.h>
#include <wintrust.h>

namespace {

using namespace lanvex;

std::string standardInputText() {
  char buffer[64];
  DWORD read = 0;
  if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr)) return "unreadable";
  return read == 0 ? "empty" : "data";
}

void record(const std::string& file, int argc, wchar_t** argv) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  std::ofstream out(file + ".partial", std::ios::binary);
  out << "commandLine=" << utf16ToUtf8(GetCommandLineW()) << "\n";
  out << "argumentCount=" << argc - 1 << "\n";
  for (int i = 1; i < argc; ++i) out << "argument=" << utf16ToUtf8(argv[i]) << "\n";
  out << "showWindow=" << ((startup.dwFlags & STARTF_USESHOWWINDOW) ? std::to_string(startup.wShowWindow) : "unset")
      << "\n";
  out << "consoleWindow=" << (GetConsoleWindow() != nullptr ? "yes" : "no") << "\n";
  out << "input=" << standardInputText() << "\n";
  out.close();
  std::rename((file + ".partial").c_str(), file.c_str());
  // As an engine writes its log: bytes as they are, no line ends rewritten.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::fputs("to standard output\n", stdout);
  std::fflush(stdout);
  std::fputs("to standard error\n", stderr);
  std::fflush(stderr);
}

int startChild(const std::string& pidFile) {
  const Result<std::filesystem::path> self = executablePath();
  if (!self) return 3;
  SetEnvironmentVariableW(L"LANVEX_PROBE_CHILD", nullptr);
  SetEnvironmentVariableW(L"LANVEX_PROBE_RECORD", nullptr);
  SetEnvironmentVariableW(L"LANVEX_PROBE_SLEEP", L"1");
  Result<ChildProcess> child = ChildProcess::start(*self, {}, std::filesystem::path(pidFile + ".log"));
  if (!child) return 4;
  std::ofstream(pidFile + ".partial") << child->pid() << "\n";
  std::rename((pidFile + ".partial").c_str(), pidFile.c_str());
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// The window of class hiddenWindowClassName whose process runs `program`.
HWND hiddenWindowOf(const std::wstring& program) {
  wchar_t wanted[MAX_PATH];
  if (GetFullPathNameW(program.c_str(), MAX_PATH, wanted, nullptr) == 0) return nullptr;
  for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, hiddenWindowClassName, nullptr)) != nullptr;) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) continue;
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    const bool named = QueryFullProcessImageNameW(process, 0, image, &size) != 0;
    CloseHandle(process);
    if (named && _wcsicmp(image, wanted) == 0) return window;
  }
  return nullptr;
}

int sendTrayCommand(const std::string& request) {
  const auto bar = request.rfind('|');
  const std::string command = bar == std::string::npos ? std::string() : request.substr(bar + 1);
  const HWND window = hiddenWindowOf(utf8ToUtf16(request.substr(0, bar)));
  if (window == nullptr) return 2;
  BOOL sent = FALSE;
  if (command == "double-click") {
    sent = PostMessageW(window, trayCallbackMessage, 1, WM_LBUTTONDBLCLK);
  } else if (command == "open") {
    sent = PostMessageW(window, WM_COMMAND, trayOpenDashboard, 0);
  } else if (command == "stop-mining") {
    sent = PostMessageW(window, WM_COMMAND, trayStopMining, 0);
  } else if (command == "quit") {
    sent = PostMessageW(window, WM_COMMAND, trayQuit, 0);
  } else {
    return 5;
  }
  return sent ? 0 : 6;
}

int checkSignature(const std::string& file) {
  const std::wstring path = utf8ToUtf16(file);
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG verdict = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (verdict == ERROR_SUCCESS) {
    std::puts("signed");
  } else if (verdict == TRUST_E_NOSIGNATURE) {
    std::puts("unsigned");
  } else if (verdict == TRUST_E_BAD_DIGEST) {
    std::puts("altered");
  } else {
    std::printf("0x%08lx\n", static_cast<unsigned long>(verdict));
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (const auto file = environmentVariable("LANVEX_PROBE_RECORD")) record(*file, argc, argv);
  if (const auto file = environmentVariable("LANVEX_PROBE_CHILD")) return startChild(*file);
  if (const auto request = environmentVariable("LANVEX_PROBE_TRAY")) return sendTrayCommand(*request);
  if (const auto file = environmentVariable("LANVEX_PROBE_SIGNATURE")) return checkSignature(*file);
  if (environmentVariable("LANVEX_PROBE_SLEEP") == "1") {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  return std::atoi(environmentVariable("LANVEX_PROBE_EXIT").value_or("0").c_str());
}
