// A packaged chain laid out for Windows (lanvex.exe beside chain-desktop.json, the simulated
// engines as bin\*.exe) run under Wine and driven from Linux over loopback, as a user's browser
// would: from the dashboard address to an orderly stop, and a launcher killed without one; and its
// tray icon's commands, sent to its hidden window as the shell and the icon's menu send them.
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>

#include "chain/runtime_state.h"
#include "instance/folder_claim.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "support/temporary_directory.h"
#include "windows/wine_fixture.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

// Wine starts programs more slowly than Linux does; the simulation runs at the same speed.
constexpr auto settleLimit = 90s;
const std::string walletPassword = "correct horse battery staple";

// What `reg query` says of the Run key's "Lanvex" value: its line, or an empty text when there is none.
std::string runValueLine() {
  const std::string command =
      "'" LANVEX_WINE_RUN "' reg query 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' /v Lanvex 2>/dev/null";
  const std::string output = commandOutput(command);
  const std::size_t at = output.find("Lanvex");
  return at == std::string::npos ? std::string() : output.substr(at, output.find_first_of("\r\n", at) - at);
}

class WineChain : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto port = availablePort();
    ASSERT_TRUE(port) << port.error().message;
    const boost::json::object manifest{
        {"schemaVersion", 1},
        {"chainName", "Simulated Chain"},
        {"ticker", "SIM"},
        {"daemonExecutable", nodeEngineName},
        {"walletExecutable", walletEngineName},
        {"p2pPort", *port},
        {"seedNodes", boost::json::array{"seed.example.org:" + std::to_string(*port)}},
        {"decimalPlaces", 12},
    };
    std::ofstream(root() / "chain-desktop.json") << boost::json::serialize(manifest);
    std::filesystem::create_directory(root() / "bin");
    copyProgram(windowsProgram("lanvex.exe"), root() / "lanvex.exe");
    for (const std::string_view engine : {nodeEngineName, walletEngineName}) {
      copyProgram(windowsProgram("tools/sim-engines/lanvex-sim-engine.exe"),
                  root() / "bin" / (std::string(engine) + ".exe"));
    }
    std::ofstream(root() / "faults.txt");
    ::setenv("LANVEX_NO_BROWSER", "1", 1);
    ::setenv("LANVEX_SIM_TIME_SCALE", std::string(simulatedTimeScale).c_str(), 1);
    ::setenv("LANVEX_SIM_FAULT_FILE", windowsPath(root() / "faults.txt").c_str(), 1);
    ::setenv("LANVEX_DATA_DIR", windowsPath(dataDir()).c_str(), 1);
  }

  void TearDown() override {
    expectNoWindowsProgramsUnder(root());
    for (const char* name : {"LANVEX_NO_BROWSER", "LANVEX_SIM_TIME_SCALE", "LANVEX_SIM_FAULT_FILE", "LANVEX_DATA_DIR"}) {
      ::unsetenv(name);
    }
  }

  const std::filesystem::path& root() const { return directory_.path(); }
  std::filesystem::path dataDir() const { return root() / "data"; }

  std::unique_ptr<LauncherRun> startLauncher() {
    auto launcher = startUnderWine(root() / "lanvex.exe", root() / "launcher.log");
    if (launcher && launcher->port() == 0) ADD_FAILURE() << "no dashboard address:\n" << launcher->log();
    return launcher;
  }

  // Creates the wallet and starts mining once the node is ready; false (with a failure) when it
  // did not come to mine.
  bool mineWith(const LauncherRun& launcher) {
    if (!launcher.waitForStatus([](const boost::json::object& status) { return textMember(status, "state") == "Node ready"; },
                                settleLimit)) {
      ADD_FAILURE() << "the node never became ready\n" << launcher.log();
      return false;
    }
    const auto created = launcher.post("/api/wallet/create", passwordBody(walletPassword));
    EXPECT_EQ(created.status, 200) << created.body;
    const auto started = launcher.post("/api/mining/start", R"({"threads":1})");
    EXPECT_EQ(started.status, 200) << started.body;
    return launcher
        .waitForStatus([](const boost::json::object& status) { return flag(status, "mining") && number(status, "hashRate") > 0; },
                       settleLimit)
        .has_value();
  }

  testing::TemporaryDirectory directory_{"lanvex-wine-chain"};
};

TEST_F(WineChain, FromTheDashboardAddressToAnOrderlyStop) {
  const auto launcher = startLauncher();
  ASSERT_TRUE(launcher && launcher->port() != 0);
  say("log: " + launcher->log().substr(0, launcher->log().find('\n')));

  const auto fresh = launcher->status();
  EXPECT_EQ(textMember(fresh, "platform"), "windows/amd64");
  say("first status: platform " + textMember(fresh, "platform") + ", state " + textMember(fresh, "state"));

  const auto ready = launcher->waitForStatus(
      [](const boost::json::object& status) { return textMember(status, "state") == "Node ready"; }, settleLimit);
  ASSERT_TRUE(ready) << launcher->log();
  say("status: " + textMember(*ready, "state") + ", " + std::to_string(static_cast<int>(number(*ready, "peers"))) +
      " peers, height " + std::to_string(static_cast<long>(number(*ready, "height"))));

  boost::json::object disk;
  ASSERT_TRUE(eventually([&] {
    disk = jsonBody(launcher->get("/api/node"));
    return number(disk, "dataBytes") > 0 && number(disk, "freeBytes") > 0;
  }, settleLimit)) << launcher->get("/api/node").body;
  say("disk: " + std::to_string(static_cast<long long>(number(disk, "dataBytes"))) + " bytes of chain data, " +
      std::to_string(static_cast<long long>(number(disk, "freeBytes")) >> 20) + " MiB free");
  const auto limited = launcher->post("/api/node/settings", R"({"prune":false,"limitRateUp":512,"limitRateDown":null})");
  ASSERT_EQ(limited.status, 200) << limited.body;
  ASSERT_TRUE(eventually([&] { return fileText(dataDir() / "node.log").find("Set limit-up to 512 kB/s") != std::string::npos; },
                         settleLimit));
  // Once the new node runs, the status starts again from "Starting local node": a "Node ready" now
  // is the new node's.
  ASSERT_TRUE(eventually([&] { return !flag(jsonBody(launcher->get("/api/node")), "restarting"); }, settleLimit));
  ASSERT_TRUE(launcher->waitForStatus(
      [](const boost::json::object& status) { return textMember(status, "state") == "Node ready"; }, settleLimit));
  say("upload limit set: the node restarted with it");

  const auto created = launcher->post("/api/wallet/create", passwordBody(walletPassword));
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string words = textMember(jsonBody(created), "seed");
  const std::regex word(R"(\S+)");
  const auto wordCount = std::distance(std::sregex_iterator(words.begin(), words.end(), word), std::sregex_iterator());
  EXPECT_EQ(wordCount, 25) << words;
  const auto opened = launcher->status();
  EXPECT_TRUE(flag(opened, "walletOpen"));
  EXPECT_FALSE(textMember(opened, "address").empty());
  say("wallet created: " + std::to_string(wordCount) + " recovery words, open, address " +
      textMember(opened, "address").substr(0, 12) + "…");

  const auto ceiling = miningThreadCeiling(logicalProcessorCount());
  const auto started = launcher->post("/api/mining/start", R"({"threads":4})");
  ASSERT_EQ(started.status, 200) << started.body;
  const auto mining = launcher->waitForStatus(
      [](const boost::json::object& status) { return flag(status, "mining") && number(status, "hashRate") > 0; },
      settleLimit);
  ASSERT_TRUE(mining);
  EXPECT_EQ(number(*mining, "hashRate"), 60.0 * static_cast<double>(ceiling));
  const std::string nodeLog = fileText(dataDir() / "node.log");
  EXPECT_NE(nodeLog.find("mining started with " + std::to_string(ceiling) + " threads"), std::string::npos) << nodeLog;
  say("mining: 4 threads asked, " + std::to_string(ceiling) + " started, hash rate " +
      std::to_string(static_cast<int>(number(*mining, "hashRate"))));

  const auto stopped = launcher->post("/api/mining/stop");
  ASSERT_EQ(stopped.status, 200) << stopped.body;
  EXPECT_FALSE(flag(launcher->status(), "mining"));
  say("mining stopped: " + stopped.body.substr(0, stopped.body.find('\n')));

  EXPECT_FALSE(windowsProgramsUnder(root()).empty());
  const auto shutdown = launcher->post("/api/shutdown");
  EXPECT_EQ(shutdown.status, 200);
  const auto exit = launcher->waitForExit(settleLimit);
  ASSERT_TRUE(exit) << "lanvex.exe did not end\n" << launcher->log();
  EXPECT_TRUE(exit->succeeded()) << exit->text() << "\n" << launcher->log();
  EXPECT_TRUE(eventually([&] { return windowsProgramsUnder(root()).empty(); }, 10s))
      << windowsProgramsUnder(root()).front().program;
  say("shutdown: " + shutdown.body.substr(0, shutdown.body.find('\n')) + ", lanvex.exe " + exit->text() + ", Windows processes left: " +
      std::to_string(windowsProgramsUnder(root()).size()));
}

TEST_F(WineChain, AStartAtLoginOpensNoBrowserAndTheSwitchWritesTheRunValue) {
  // The browser would open; a start at login logs the address instead.
  ::unsetenv("LANVEX_NO_BROWSER");
  const auto launcher = startUnderWine(root() / "lanvex.exe", root() / "launcher.log", {"--at-login"});
  ASSERT_TRUE(launcher && launcher->port() != 0) << (launcher ? launcher->log() : "");
  say("started with --at-login: " + launcher->log().substr(0, launcher->log().find('?')) + "?token=…");

  ASSERT_EQ(launcher->post("/api/login-start", R"({"enabled":true})").status, 200);
  const std::string written = runValueLine();
  EXPECT_NE(written.find("REG_SZ"), std::string::npos) << written;
  EXPECT_NE(written.find("\"" + windowsPath(root() / "lanvex.exe") + "\" --at-login"), std::string::npos) << written;
  EXPECT_EQ(jsonBody(launcher->get("/api/login-start")), jsonObject(R"({"enabled":true})"));
  say("switched on: " + written);

  EXPECT_EQ(jsonBody(launcher->post("/api/login-start", R"({"enabled":false})")), jsonObject(R"({"enabled":false})"));
  EXPECT_EQ(runValueLine(), "");
  say("switched off: the Run key holds no Lanvex value");

  EXPECT_EQ(launcher->post("/api/shutdown").status, 200);
  const auto exit = launcher->waitForExit(settleLimit);
  ASSERT_TRUE(exit && exit->succeeded()) << launcher->log();
}

TEST_F(WineChain, AKilledLauncherLeavesNoEngine) {
  const auto launcher = startLauncher();
  ASSERT_TRUE(launcher && launcher->port() != 0);
  ASSERT_TRUE(eventually([&] { return occurrences(dataDir() / "wallet.log", "engine started") == 1; }, settleLimit))
      << launcher->log();
  const auto running = windowsProgramsUnder(root());
  EXPECT_EQ(running.size(), 3u) << "lanvex.exe and its two engines";
  launcher->signal(SIGKILL);
  ASSERT_TRUE(launcher->waitForExit(settleLimit));
  std::vector<RunningProgram> left;
  EXPECT_TRUE(eventually(
      [&] {
        left = windowsProgramsUnder(root());
        return left.empty();
      },
      15s))
      << left.size() << " engine(s) outlived the killed launcher, such as " << left.front().program;
  say("killed lanvex.exe with SIGKILL: " + std::to_string(running.size()) + " Windows processes before, " +
      std::to_string(left.size()) + " after");
}

TEST_F(WineChain, TheEndOfTheSessionAndAPoliteCloseStopTheEnginesInOrder) {
  // Log-off, restart and shut-down send the windows of the session what wineboot sends; taskkill
  // without /F asks a program's windows to close.
  for (const std::string request : {"wineboot --end-session", "taskkill /im lanvex.exe"}) {
    SCOPED_TRACE(request);
    const auto launcher = startLauncher();
    ASSERT_TRUE(launcher && launcher->port() != 0);
    ASSERT_TRUE(eventually([&] { return occurrences(dataDir() / "wallet.log", "engine started") == 1; }, settleLimit))
        << launcher->log();
    const std::string command = "'" LANVEX_WINE_RUN "' " + request + " >/dev/null 2>&1";
    const int sent = std::system(command.c_str());
    const auto exit = launcher->waitForExit(settleLimit);
    ASSERT_TRUE(exit) << launcher->log();
    EXPECT_TRUE(exit->succeeded()) << exit->text() << "\n" << launcher->log();
    EXPECT_EQ(occurrences(dataDir() / "wallet.log", "stop requested over RPC"), 1);
    EXPECT_EQ(occurrences(dataDir() / "node.log", "stop requested over RPC"), 1);
    say(request + " (status " + std::to_string(sent) + "): lanvex.exe " + exit->text() + ", each engine asked to stop over RPC");
    std::filesystem::remove_all(dataDir());
  }
}

TEST_F(WineChain, TheTrayIconOpensTheDashboardStopsMiningAndQuits) {
  // The probe stands in for rundll32 and writes down how it was started; the launcher itself opens
  // no browser (LANVEX_NO_BROWSER), but a click on its icon asks for one.
  const auto opener = root() / "opener";
  std::filesystem::create_directory(opener);
  copyProgram(windowsProgram("tests/windows/lanvex_platform_probe.exe"), opener / "rundll32.exe");
  const auto record = root() / "opened";
  ::setenv("WINEPATH", windowsPath(opener).c_str(), 1);
  ::setenv("LANVEX_PROBE_RECORD", windowsPath(record).c_str(), 1);
  const auto launcher = startLauncher();
  ::unsetenv("WINEPATH");
  ::unsetenv("LANVEX_PROBE_RECORD");
  ASSERT_TRUE(launcher && launcher->port() != 0);

  std::string page = "file:///" + windowsPath(FolderClaim::dashboardPage(dataDir()));
  std::replace(page.begin(), page.end(), '\\', '/');
  for (const std::string command : {"double-click", "open"}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(sendTrayCommand(root() / "lanvex.exe", command), 0);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(record); }, settleLimit)) << launcher->log();
    const std::string opened = fileText(record);
    EXPECT_NE(opened.find("argument=url.dll,FileProtocolHandler\nargument=" + page + "\n"), std::string::npos) << opened;
    say("tray " + command + ": rundll32 started on " + page.substr(page.rfind('/') + 1));
    std::filesystem::remove(record);
  }

  ASSERT_TRUE(mineWith(*launcher));
  ASSERT_EQ(sendTrayCommand(root() / "lanvex.exe", "stop-mining"), 0);
  ASSERT_TRUE(eventually([&] { return occurrences(dataDir() / "node.log", "mining stopped") == 1; }, settleLimit))
      << fileText(dataDir() / "node.log");
  EXPECT_TRUE(launcher->waitForStatus([](const boost::json::object& status) { return !flag(status, "mining"); }, settleLimit));
  say("tray stop mining: the node's log says mining stopped");

  ASSERT_EQ(sendTrayCommand(root() / "lanvex.exe", "quit"), 0);
  const auto exit = launcher->waitForExit(settleLimit);
  ASSERT_TRUE(exit) << "lanvex.exe did not end\n" << launcher->log();
  EXPECT_TRUE(exit->succeeded()) << exit->text() << "\n" << launcher->log();
  EXPECT_EQ(occurrences(dataDir() / "wallet.log", "stop requested over RPC"), 1);
  EXPECT_EQ(occurrences(dataDir() / "node.log", "stop requested over RPC"), 1);
  EXPECT_TRUE(eventually([&] { return windowsProgramsUnder(root()).empty(); }, 10s));
  say("tray quit: lanvex.exe " + exit->text() + ", each engine asked to stop over RPC");
}

TEST_F(WineChain, StartedAsExplorerStartsItTheLogGoesToAFileInTheDataDirectory) {
  // A log that has reached its limit is kept as the one older copy.
  std::filesystem::create_directories(dataDir());
  const std::string older(logFileLimit, 'o');
  std::ofstream(dataDir() / "lanvex.log", std::ios::binary) << older;
  // `start` opens a program as Explorer does: a windowed program then has no standard handles.
  const std::string command = "'" LANVEX_WINE_RUN "' start /unix '" + (root() / "lanvex.exe").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::regex address(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Dashboard: http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64})\n)");
  std::smatch match;
  std::string logged;
  ASSERT_TRUE(eventually(
      [&] {
        logged = fileText(dataDir() / "lanvex.log");
        return std::regex_search(logged, match, address);
      },
      settleLimit))
      << logged;
  EXPECT_EQ(fileText(dataDir() / "lanvex.log.1"), older);
  say("started with no standard error: lanvex.log holds \"" + logged.substr(0, logged.find('?')) +
      "?token=…\", the full log became lanvex.log.1 (" + std::to_string(older.size()) + " bytes)");

  const auto port = static_cast<std::uint16_t>(std::stoi(match[1].str()));
  EXPECT_EQ(dashboardRequest(port, match[2].str(), "POST", "/api/shutdown").status, 200);
  EXPECT_TRUE(eventually([&] { return windowsProgramsUnder(root()).empty(); }, settleLimit));
}

}  // namespace
}  // namespace lanvex::e2e
