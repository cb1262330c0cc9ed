// What the end-to-end and fault tests share: a chain laid out in a temporary directory with the
// simulated engines, the real launcher started from it and driven through its dashboard API, and
// the check that no engine process outlives the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <boost/json/object.hpp>

#include "chain/manifest.h"
#include "chain/runtime_state.h"
#include "http/http_message.h"
#include "platform/process.h"
#include "support/http_test_client.h"

namespace lanvex::e2e {

// The engine names the test chain's manifest gives; the simulated engine is copied under both.
inline constexpr std::string_view nodeEngineName = "simnoded";
inline constexpr std::string_view walletEngineName = "simwalletd";

// How much faster than real time the simulated engines run: a fresh node synchronises in about 1 s.
inline constexpr std::string_view simulatedTimeScale = "30";

// Time limits of a runtime made in a test's own process, cut short so that faults show at once.
RuntimeTimings shortRuntimeTimings();

// Checks `condition` every 50 ms until it holds or `limit` has passed; answers whether it held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// The whole content of a file, or an empty text when it cannot be read.
std::string fileText(const std::filesystem::path& path);

// How many times `needle` occurs in the file.
int occurrences(const std::filesystem::path& path, std::string_view needle);

// A running process whose program file lies inside a watched directory.
struct RunningProgram {
  pid_t pid = 0;
  std::string program;
};

// The running processes whose program file lies inside `directory` (a zombie has none).
std::vector<RunningProgram> runningProgramsUnder(const std::filesystem::path& directory);

// The arguments a running process was started with, its program's name first, from /proc.
std::vector<std::string> commandLineOf(pid_t pid);

// The argument that follows `flag`, or an empty text.
std::string argumentAfter(const std::vector<std::string>& arguments, std::string_view flag);

// A fresh temporary directory named after the running test, in canonical form.
std::filesystem::path freshTemporaryDirectory();

// Copies a program file, owner-only and executable.
void copyProgram(const std::filesystem::path& from, const std::filesystem::path& to);

// A chain in a fresh temporary directory: a copy of the launcher with a valid chain-desktop.json
// beside it (its P2P port free at creation), `bin` holding copies of the simulated engine under
// the manifest's engine names, and the flag file the engines read their fault switches from.
// The directory is removed when the object goes.
class ChainDirectory {
 public:
  ChainDirectory();
  ~ChainDirectory();
  ChainDirectory(const ChainDirectory&) = delete;
  ChainDirectory& operator=(const ChainDirectory&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path binDir() const { return root_ / "bin"; }
  std::filesystem::path launcher() const { return root_ / "lanvex"; }
  std::filesystem::path manifestFile() const { return root_ / "chain-desktop.json"; }
  std::filesystem::path faultFile() const { return root_ / "faults.txt"; }
  // A chain data directory inside the temporary directory; not created here.
  std::filesystem::path dataDir(std::string_view name = "data") const { return root_ / name; }
  const ChainManifest& manifest() const { return manifest_; }

  // Replaces the engines' fault switches with `lines` (NAME=VALUE per line); the engines read
  // the file again on every request, so this steers engines that already run.
  void setFaults(const std::string& lines) const;

  // The running processes whose program file lies inside this directory: the launcher's copy
  // and the engines.
  std::vector<RunningProgram> runningPrograms() const;
  // The process id of the running engine named `name` (such as nodeEngineName); 0 when none runs.
  pid_t engineProcess(std::string_view name) const;

 private:
  std::filesystem::path root_;
  ChainManifest manifest_;
};

// The launcher started from a ChainDirectory with its log appended to a file, driven only
// through its dashboard API and signals.
class LauncherRun {
 public:
  // Starts the launcher and waits until it has logged the dashboard address or has ended.
  // Answers nothing when it cannot be started. `arguments` follow the program's name (a Windows
  // launcher runs as the argument of Wine).
  static std::unique_ptr<LauncherRun> start(const std::filesystem::path& program, const std::filesystem::path& logFile,
                                            const std::vector<std::string>& arguments = {});
  // Starts the launcher and returns at once, without a dashboard address.
  static std::unique_ptr<LauncherRun> launch(const std::filesystem::path& program, const std::filesystem::path& logFile,
                                             const std::vector<std::string>& arguments = {});
  // The same for the launcher's copy in a chain directory.
  static std::unique_ptr<LauncherRun> start(const ChainDirectory& chain, const std::filesystem::path& logFile) {
    return start(chain.launcher(), logFile);
  }
  static std::unique_ptr<LauncherRun> launch(const ChainDirectory& chain, const std::filesystem::path& logFile) {
    return launch(chain.launcher(), logFile);
  }

  // Kills the launcher if it still runs, and collects it.
  ~LauncherRun();
  LauncherRun(const LauncherRun&) = delete;
  LauncherRun& operator=(const LauncherRun&) = delete;

  // The dashboard's port from the logged address; 0 when no address was logged.
  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  pid_t pid() const { return pid_; }
  std::string log() const { return fileText(logFile_); }

  // Requests with the dashboard token and a matching Origin, a post with `headers` besides; status
  // 0 when the exchange failed.
  testing::HttpReply get(const std::string& target) const;
  testing::HttpReply post(const std::string& target, const std::string& body = "",
                          const std::map<std::string, std::string>& headers = {}) const;

  // The status record from GET /api/status; an empty object when it could not be read.
  boost::json::object status() const;

  // Polls the status record until `condition` holds or `limit` has passed; answers the last
  // record read, or nothing when the condition never held.
  std::optional<boost::json::object> waitForStatus(const std::function<bool(const boost::json::object&)>& condition,
                                                   std::chrono::milliseconds limit) const;

  // Sends a signal to the launcher process alone.
  void signal(int signalNumber) const;

  // Waits up to `limit` for the launcher to end; answers how it ended, or nothing when it still runs.
  std::optional<ProcessExit> waitForExit(std::chrono::milliseconds limit);

 private:
  LauncherRun(ChildProcess process, std::filesystem::path logFile);

  ChildProcess process_;
  pid_t pid_ = 0;
  std::filesystem::path logFile_;
  std::shared_future<Result<ProcessExit>> exit_;
  std::uint16_t port_ = 0;
  std::string token_;
};

// One request to a dashboard on 127.0.0.1:port with the token and a matching Origin, and
// `headers` besides; status 0 when the exchange failed.
testing::HttpReply dashboardRequest(std::uint16_t port, const std::string& token, const std::string& method,
                                    const std::string& target, const std::string& body = "",
                                    std::map<std::string, std::string> headers = {});

// The text as a JSON object; an empty object when it is not one.
boost::json::object jsonObject(std::string_view text);

// The JSON body of a reply as an object; an empty object when it is not one.
inline boost::json::object jsonBody(const testing::HttpReply& reply) { return jsonObject(reply.body); }

// The text member of an object, or an empty text when it is missing or not a text.
std::string textMember(const boost::json::object& object, std::string_view key);

// The true/false member of a status record; false when it is missing or not one.
bool flag(const boost::json::object& status, std::string_view key);

// The number member of a status record; -1 when it is missing or not a number.
double number(const boost::json::object& status, std::string_view key);

// A POST with the dashboard token and a matching Origin, handed to the handler that `routes`
// pick for it, as the server would, for a runtime made in the test's own process.
http::Response postThroughRoutes(const http::RouteSet& routes, const std::string& token, const std::string& path,
                                 const std::string& body);

// The "error" text of such an answer.
inline std::string errorOf(const http::Response& response) { return textMember(jsonObject(response.body), "error"); }

// The body {"password": password}, or with "seed" too when a seed is given.
std::string passwordBody(std::string_view password, std::optional<std::string_view> seed = std::nullopt);

// The base of every test here: it points the simulated engines' time scale and fault file at a
// fresh ChainDirectory, keeps the browser closed, and on teardown releases what the test left
// running (`releaseChain`) and then requires that no process from the chain directory still runs,
// killing any that does so that nothing leaks into the next test.
class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Lays out a new chain directory in place of the current one and points the environment at it.
  void useFreshChain();
  // Stops what the test started; runs before the check for leftover processes.
  virtual void releaseChain() {}

  std::unique_ptr<ChainDirectory> chain_;
};

}  // namespace lanvex::e2e
