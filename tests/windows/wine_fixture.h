// What the tests of the Windows programs under Wine share: the programs of the Windows build, the
// Windows form of a path, a Windows launcher started under Wine and the Windows processes that a
// test leaves behind. They run on Linux and drive the programs from outside, over loopback.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/chain_fixture.h"

namespace lanvex::e2e {

// Prints a step's outcome, for the record of a run, on one line.
void say(std::string line);

// A program of the Windows build, such as "lanvex.exe" or "tools/publisher/lanvex-publish.exe".
std::filesystem::path windowsProgram(std::string_view relativePath);

// The path as Windows programs under Wine name it: on the Z: drive, which is the Linux root.
std::string windowsPath(const std::filesystem::path& path);

// Starts `program` under Wine with its standard output and error appended to `logFile`, and
// waits for the dashboard address as LauncherRun::start does.
std::unique_ptr<LauncherRun> startUnderWine(const std::filesystem::path& program, const std::filesystem::path& logFile,
                                            const std::vector<std::string>& arguments = {});

// Sends the hidden window of the running Windows `program` what its tray icon's shell or menu
// would for `command` (double-click, open, stop-mining, quit), through the platform probe's
// LANVEX_PROBE_TRAY; answers the probe's exit status (0: sent).
int sendTrayCommand(const std::filesystem::path& program, const std::string& command);

// What the shell command line prints on its standard output.
std::string commandOutput(const std::string& commandLine);

// The Windows processes (Wine's Linux processes) whose command line names something inside
// `directory`.
std::vector<RunningProgram> windowsProgramsUnder(const std::filesystem::path& directory);

// Requires that no Windows process of `directory` runs (allowing a few seconds for the last ones
// to go), and kills any that does.
void expectNoWindowsProgramsUnder(const std::filesystem::path& directory);

}  // namespace lanvex::e2e
