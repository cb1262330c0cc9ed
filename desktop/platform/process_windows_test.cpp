// Engines on Windows: started without a window, input on the null device, output appended to
// their log, and gone when the launcher goes, however it goes.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/test_environment.h"
#include "platform/windows_headers.h"
#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::contentsOf;

const std::filesystem::path probe = LANVEX_PLATFORM_PROBE;

// Waits up to ten seconds for a file that a probe renames into place.
std::string awaitFile(const std::filesystem::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return contentsOf(file);
}

// The probe's record as name=value lines; repeated names (its arguments) keep their order.
std::multimap<std::string, std::string> recordOf(const std::string& text) {
  std::multimap<std::string, std::string> fields;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) fields.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return fields;
}

std::string field(const std::multimap<std::string, std::string>& record, const std::string& name) {
  const auto found = record.find(name);
  return found == record.end() ? "(missing)" : found->second;
}

TEST(WindowsChildProcess, AnEngineRunsWithoutAWindowOnNullInputAndAppendsToItsLog) {
  const testing::TemporaryDirectory directory;
  const auto log = directory.path() / "engine.log";
  const auto recordFile = directory.path() / "record";
  { std::ofstream(log, std::ios::binary) << "earlier line\n"; }
  const ScopedEnvironmentVariable recordTo("LANVEX_PROBE_RECORD", recordFile.string());
  const ScopedEnvironmentVariable status("LANVEX_PROBE_EXIT", "7");

  const std::vector<std::string> arguments{"--data-dir", "C:\\a b\\c", "say \"hi\"", "", "trailing\\"};
  Result<ChildProcess> child = ChildProcess::start(probe, arguments, log);
  ASSERT_TRUE(child) << child.error().message;
  const Result<ProcessExit> exit = child->wait();
  ASSERT_TRUE(exit) << exit.error().message;
  EXPECT_EQ(*exit, (ProcessExit{false, 7, false}));
  EXPECT_EQ(exit->text(), "exit status 7");

  const auto record = recordOf(awaitFile(recordFile));
  EXPECT_EQ(field(record, "consoleWindow"), "no");
  EXPECT_EQ(field(record, "input"), "empty");
  std::vector<std::string> received;
  for (auto [at, end] = record.equal_range("argument"); at != end; ++at) received.push_back(at->second);
  EXPECT_EQ(received, arguments);
  EXPECT_EQ(contentsOf(log), "earlier line\nto standard output\nto standard error\n");
}

TEST(WindowsChildProcess, AKilledEngineEndsEveryWait) {
  const testing::TemporaryDirectory directory;
  const ScopedEnvironmentVariable sleep("LANVEX_PROBE_SLEEP", "1");
  Result<ChildProcess> child = ChildProcess::start(probe, {}, directory.path() / "engine.log");
  ASSERT_TRUE(child) << child.error().message;
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    child->kill();
  });
  const Result<ProcessExit> exit = child->wait();
  killer.join();
  ASSERT_TRUE(exit) << exit.error().message;
  EXPECT_EQ(exit->text(), "exit status 1");
  child->kill();  // after the exit: nothing happens
  EXPECT_EQ(*child->wait(), *exit);
}

TEST(WindowsChildProcess, AnEngineEndsWhenTheLauncherIsKilled) {
  const testing::TemporaryDirectory directory;
  const auto pidFile = directory.path() / "engine.pid";
  // The probe plays the launcher: it starts an engine of its own, then is killed without warning.
  const ScopedEnvironmentVariable child("LANVEX_PROBE_CHILD", pidFile.string());
  Result<ChildProcess> launcher = ChildProcess::start(probe, {}, directory.path() / "launcher.log");
  ASSERT_TRUE(launcher) << launcher.error().message;
  const std::string pidText = awaitFile(pidFile);
  ASSERT_FALSE(pidText.empty()) << contentsOf(directory.path() / "launcher.log");
  const DWORD enginePid = static_cast<DWORD>(std::stoul(pidText));
  const HANDLE engine = OpenProcess(SYNCHRONIZE, FALSE, enginePid);
  ASSERT_NE(engine, nullptr) << "the engine is not running";
  EXPECT_EQ(WaitForSingleObject(engine, 200), static_cast<DWORD>(WAIT_TIMEOUT)) << "the engine ended early";

  launcher->kill();
  ASSERT_TRUE(launcher->wait());
  EXPECT_EQ(WaitForSingleObject(engine, 10000), static_cast<DWORD>(WAIT_OBJECT_0)) << "the engine outlived its launcher";
  CloseHandle(engine);
}

TEST(WindowsChildProcess, WhatCannotBeStartedIsNamed) {
  const testing::TemporaryDirectory directory;
  const auto missing = directory.path() / "missing.exe";
  const Result<ChildProcess> child = ChildProcess::start(missing, {}, directory.path() / "engine.log");
  ASSERT_FALSE(child);
  EXPECT_TRUE(child.error().message.starts_with("start " + missing.string() + ": ")) << child.error().message;
}

}  // namespace
}  // namespace lanvex
