#include "windows/wine_fixture.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace lanvex::e2e {

using namespace std::chrono_literals;

void say(std::string line) {
  while (!line.empty() && line.back() == '\n') line.pop_back();
  std::cout << "[wine] " << line << std::endl;
}

std::filesystem::path windowsProgram(std::string_view relativePath) {
  return std::filesystem::path(LANVEX_WINDOWS_BUILD_DIR) / relativePath;
}

std::string windowsPath(const std::filesystem::path& path) {
  std::string text = "Z:" + std::filesystem::absolute(path).lexically_normal().string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::unique_ptr<LauncherRun> startUnderWine(const std::filesystem::path& program, const std::filesystem::path& logFile,
                                            const std::vector<std::string>& arguments) {
  std::vector<std::string> line{windowsPath(program)};
  line.insert(line.end(), arguments.begin(), arguments.end());
  return LauncherRun::start(LANVEX_WINE_RUN, logFile, line);
}

int sendTrayCommand(const std::filesystem::path& program, const std::string& command) {
  // The probe's own record switch, meant for a launcher's opener, stays off for the probe itself.
  const std::string line = "env -u LANVEX_PROBE_RECORD LANVEX_PROBE_TRAY='" + windowsPath(program) + "|" + command + "' '" +
                           LANVEX_WINE_RUN "' '" + windowsProgram("tests/windows/lanvex_platform_probe.exe").string() +
                           "' >/dev/null 2>&1";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string commandOutput(const std::string& commandLine) {
  std::string output;
  if (FILE* pipe = ::popen(commandLine.c_str(), "r")) {
    char buffer[512];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, read);
    ::pclose(pipe);
  }
  return output;
}

std::vector<RunningProgram> windowsProgramsUnder(const std::filesystem::path& directory) {
  const std::string linuxForm = directory.string();
  const std::string windowsForm = windowsPath(directory);
  std::vector<RunningProgram> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string commandLine = fileText(entry.path() / "cmdline");
    std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
    // Wine shows a Windows process's own command line, which names its program by its Windows path.
    std::string upper = commandLine;
    std::string upperWindowsForm = windowsForm;
    for (std::string* text : {&upper, &upperWindowsForm}) {
      std::transform(text->begin(), text->end(), text->begin(), [](unsigned char c) { return std::toupper(c); });
    }
    if (upper.find(upperWindowsForm) == std::string::npos && commandLine.find(linuxForm) == std::string::npos) continue;
    found.push_back({static_cast<pid_t>(std::stol(name)), commandLine});
  }
  return found;
}

void expectNoWindowsProgramsUnder(const std::filesystem::path& directory) {
  std::vector<RunningProgram> left;
  eventually(
      [&] {
        left = windowsProgramsUnder(directory);
        return left.empty();
      },
      10s);
  for (const auto& program : left) {
    ADD_FAILURE() << "process " << program.pid << " (" << program.program << ") outlived the test";
    ::kill(program.pid, SIGKILL);
  }
}

}  // namespace lanvex::e2e
