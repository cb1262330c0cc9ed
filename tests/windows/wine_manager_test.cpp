// The Windows manager under Wine against the tests' HTTPS publisher on loopback, its catalogue
// offering a chain with a windows-amd64 package packed from the Windows simulated engines: the
// library, install with progress, open, back to the library, and the two native commands; the
// tray icon's "Stop mining" and "Quit" on the open chain.
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <set>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "catalog/catalog_retrieval.h"
#include "chain/runtime_state.h"
#include "package_packing.h"
#include "support/catalog_fixture.h"
#include "support/file_helpers.h"
#include "support/https_test_publisher.h"
#include "support/temporary_directory.h"
#include "windows/wine_fixture.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto settleLimit = 90s;
const std::string success = "{\"ok\":true}\n";
const std::string packageTarget = "/pow/catalog/v1/packages/lvw-windows.tar.gz";

std::int64_t integerMember(const boost::json::object& object, std::string_view key) {
  const auto* member = object.if_contains(key);
  return member && member->is_int64() ? member->get_int64() : 0;
}

bool busy(const boost::json::object& status) {
  const auto* member = status.if_contains("busy");
  return member && member->is_bool() && member->get_bool();
}

boost::json::object firstChain(const boost::json::object& status) {
  const auto* chains = status.if_contains("chains");
  if (!chains || !chains->is_array() || chains->get_array().empty() || !chains->get_array()[0].is_object()) return {};
  return chains->get_array()[0].get_object();
}

std::string activeState(const boost::json::object& status) {
  const auto* active = status.if_contains("active");
  return active && active->is_object() ? textMember(active->get_object(), "state") : std::string();
}

struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
};

class WineManager : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(work() / "faults.txt");
    ::setenv("LANVEX_NO_BROWSER", "1", 1);
    ::setenv("LANVEX_SIM_TIME_SCALE", std::string(simulatedTimeScale).c_str(), 1);
    ::setenv("LANVEX_SIM_FAULT_FILE", windowsPath(work() / "faults.txt").c_str(), 1);
    ::setenv("LANVEX_MANAGER_DATA_DIR", windowsPath(root()).c_str(), 1);
  }

  void TearDown() override {
    launcher_.reset();
    expectNoWindowsProgramsUnder(work());
    for (const char* name : {"LANVEX_NO_BROWSER", "LANVEX_SIM_TIME_SCALE", "LANVEX_SIM_FAULT_FILE", "LANVEX_MANAGER_DATA_DIR"}) {
      ::unsetenv(name);
    }
  }

  std::filesystem::path work() const { return work_.path(); }
  std::filesystem::path root() const { return work() / "root"; }

  // A chain whose package holds the Windows simulated engines, sent slowly enough to watch.
  CatalogChain packWindowsChain() {
    const auto port = availablePort();
    EXPECT_TRUE(port);
    const auto source = work() / "source";
    std::filesystem::create_directories(source / "bin");
    const std::string p2pPort = std::to_string(port ? *port : 18080);
    testing::writeFile(source / "chain-desktop.json",
                       R"({"schemaVersion":1,"chainName":"Chain LVW","ticker":"LVW","daemonExecutable":"simnoded",)"
                       R"("walletExecutable":"simwalletd","p2pPort":)" + p2pPort + R"(,"seedNodes":["seed.example.org:)" +
                           p2pPort + R"("],"decimalPlaces":12})");
    testing::writeFile(source / "LICENSE", "Test licence\n");
    for (const char* engine : {"simnoded.exe", "simwalletd.exe"}) {
      copyProgram(windowsProgram("tools/sim-engines/lanvex-sim-engine.exe"), source / "bin" / engine);
    }
    const auto file = work() / "lvw.tar.gz";
    const Status packed = publisher::packPackage(source, file, "windows-amd64");
    EXPECT_TRUE(packed) << (packed ? "" : packed.error().message);
    const std::string package = testing::contentsOf(file);
    testing::PublishedRoute route;
    route.body = package;
    route.pieceSize = 256 * 1024;
    route.pieceDelay = 60ms;
    publisher_.publish(packageTarget, std::move(route));
    CatalogChain chain = testing::validChain("LVW");
    chain.packages["windows-amd64"] = {publisher_.url(packageTarget), testing::sha256Hex(package),
                                       static_cast<std::int64_t>(package.size())};
    packageSha256_ = testing::sha256Hex(package);
    return chain;
  }

  // Runs the test launcher with a native command, its two output streams kept apart.
  CommandRun native(const std::string& arguments) const {
    const auto out = work() / "stdout";
    const auto err = work() / "stderr";
    const std::string command = "'" LANVEX_WINE_RUN "' '" + windowsProgram("tests/windows/lanvex-test.exe").string() +
                                "' " + arguments + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::contentsOf(out), testing::contentsOf(err)};
  }

  testing::TemporaryDirectory work_{"lanvex-wine-manager"};
  testing::HttpsTestPublisher publisher_{
      "publisher.test", {.port = LANVEX_WINE_TEST_PUBLISHER_PORT, .caFileCopy = LANVEX_WINE_TEST_PUBLISHER_CA}};
  std::unique_ptr<LauncherRun> launcher_;
  std::string packageSha256_;
};

TEST_F(WineManager, LibraryInstallOpenBackAndNativeCommands) {
  CatalogPayload payload = testing::validPayload(0, 3);
  payload.chains.push_back(packWindowsChain());
  publisher_.publish(std::string(catalogPath), testing::signedEnvelope(publisher::encodeCatalogPayload(payload)));

  launcher_ = startUnderWine(windowsProgram("tests/windows/lanvex-test.exe"), work() / "launcher.log");
  ASSERT_TRUE(launcher_ && launcher_->port() != 0) << (launcher_ ? launcher_->log() : "");
  say("log: " + launcher_->log().substr(0, launcher_->log().find("Dashboard:")) + "Dashboard: …");

  const auto library = launcher_->waitForStatus(
      [](const boost::json::object& status) { return !busy(status) && !firstChain(status).empty(); }, settleLimit);
  ASSERT_TRUE(library) << launcher_->log();
  const std::string card = boost::json::serialize(firstChain(*library));
  EXPECT_EQ(card, R"({"id":"0123456789abcdef","name":"Chain LVW","ticker":"LVW","color":"#12AbEf","description":"A test chain.",)"
                  R"("status":"live","mobileWalletUrl":"https://publisher.test/pow/lvw/mine/","platform":"windows-amd64",)"
                  R"("available":true,"installed":false,"updateAvailable":false})");
  say("library: view " + textMember(*library, "view") + ", " + textMember(*library, "catalogSource") + ", " + card);

  ASSERT_EQ(launcher_->post("/api/chain/open", R"({"ticker":"LVW"})").body, success);
  std::set<std::int64_t> received;
  std::int64_t total = 0;
  boost::json::object last;
  const auto ready = launcher_->waitForStatus(
      [&](const boost::json::object& status) {
        last = status;
        if (status.contains("catalogError")) return true;
        if (textMember(status, "action") == "Installing Chain LVW") {
          received.insert(integerMember(status, "downloadedBytes"));
          total = integerMember(status, "totalBytes");
        }
        return !busy(status) && textMember(status, "view") == "chain" && activeState(status) == "Node ready";
      },
      settleLimit);
  ASSERT_TRUE(ready && !ready->contains("catalogError")) << boost::json::serialize(last) << "\n" << launcher_->log();
  EXPECT_GE(received.size(), 2u) << "the download's progress was not seen growing";
  EXPECT_TRUE(firstChain(*ready).at("installed").as_bool());
  const auto& active = ready->at("active").as_object();
  EXPECT_EQ(textMember(active, "platform"), "windows/amd64");
  say("install: " + std::to_string(received.size()) + " progress reports of " + std::to_string(total) +
      " bytes, then view chain, " + activeState(*ready) + ", platform " + textMember(active, "platform"));
  const auto versionDir = root() / "chains" / "LVW" / "versions" / packageSha256_;
  EXPECT_TRUE(std::filesystem::is_regular_file(versionDir / "bin" / "simnoded.exe"));
  EXPECT_FALSE(windowsProgramsUnder(root() / "chains" / "LVW").empty());

  ASSERT_EQ(launcher_->post("/api/chain/back").body, success);
  const auto back = launcher_->waitForStatus(
      [](const boost::json::object& status) { return !busy(status) && textMember(status, "view") == "library"; }, settleLimit);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->contains("active"));
  EXPECT_TRUE(eventually([&] { return windowsProgramsUnder(root() / "chains" / "LVW").empty(); }, 10s));
  say("back to library: view " + textMember(*back, "view") + ", engines left: " +
      std::to_string(windowsProgramsUnder(root() / "chains" / "LVW").size()));

  EXPECT_EQ(launcher_->post("/api/shutdown").body, success);
  const auto exit = launcher_->waitForExit(settleLimit);
  ASSERT_TRUE(exit) << launcher_->log();
  EXPECT_TRUE(exit->succeeded()) << exit->text();
  say("shutdown: lanvex-test.exe " + exit->text());

  const CommandRun catalogue = native("--native-catalog");
  EXPECT_EQ(catalogue.status, 0) << catalogue.err;
  const std::string uninstalled = R"("installed":false,)";
  std::string installedCard = card;
  installedCard.replace(installedCard.find(uninstalled), uninstalled.size(), R"("installed":true,)");
  EXPECT_EQ(catalogue.out, R"({"source":"live","chains":[)" + installedCard + "]}\n");
  say("--native-catalog: status " + std::to_string(catalogue.status) + ", " + catalogue.out.substr(0, catalogue.out.size() - 1));

  const CommandRun install = native("--native-install LVW");
  EXPECT_EQ(install.status, 0) << install.err;
  const auto jsonText = [](const std::string& text) { return boost::json::serialize(boost::json::value(text)); };
  EXPECT_EQ(install.out, R"({"chainName":"Chain LVW","ticker":"LVW","manifestPath":)" +
                             jsonText(windowsPath(versionDir / "chain-desktop.json")) + R"(,"binDir":)" +
                             jsonText(windowsPath(versionDir / "bin")) + R"(,"dataDir":)" +
                             jsonText(windowsPath(root() / "chains" / "LVW" / "data")) + "}\n");
  say("--native-install LVW: status " + std::to_string(install.status) + ", " + install.out.substr(0, install.out.size() - 1));

  // Standard error carries its lines, the log's and the failure's, with a line feed alone.
  const CommandRun unknown = native("--native-install NOPE");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(unknown.err.ends_with("\nchain is not in the verified catalog\n")) << unknown.err;
  EXPECT_EQ(unknown.err.find('\r'), std::string::npos) << unknown.err;
  say("--native-install NOPE: status " + std::to_string(unknown.status) + ", standard error without a carriage return");
}

TEST_F(WineManager, TheTrayIconStopsTheOpenChainsMiningAndQuits) {
  CatalogPayload payload = testing::validPayload(0, 3);
  payload.chains.push_back(packWindowsChain());
  publisher_.publish(std::string(catalogPath), testing::signedEnvelope(publisher::encodeCatalogPayload(payload)));
  const auto program = windowsProgram("tests/windows/lanvex-test.exe");
  launcher_ = startUnderWine(program, work() / "launcher.log");
  ASSERT_TRUE(launcher_ && launcher_->port() != 0) << (launcher_ ? launcher_->log() : "");
  ASSERT_TRUE(launcher_->waitForStatus([](const boost::json::object& status) { return !busy(status) && !firstChain(status).empty(); },
                                       settleLimit));

  ASSERT_EQ(launcher_->post("/api/chain/open", R"({"ticker":"LVW"})").body, success);
  ASSERT_TRUE(launcher_->waitForStatus([](const boost::json::object& status) { return activeState(status) == "Node ready"; },
                                       settleLimit))
      << launcher_->log();
  // The page names the chain it shows with every chain action.
  const std::map<std::string, std::string> showing{{"X-Lanvex-Chain", "LVW"}};
  const auto created = launcher_->post("/api/wallet/create", passwordBody("correct horse battery staple"), showing);
  ASSERT_EQ(created.status, 200) << created.body;
  ASSERT_EQ(launcher_->post("/api/mining/start", R"({"threads":1})", showing).body, success);
  const auto mining = [](const boost::json::object& status) {
    const auto* active = status.if_contains("active");
    return active && active->is_object() && active->get_object().at("mining").as_bool();
  };
  ASSERT_TRUE(launcher_->waitForStatus(mining, settleLimit));

  const auto data = root() / "chains" / "LVW" / "data";
  ASSERT_EQ(sendTrayCommand(program, "stop-mining"), 0);
  ASSERT_TRUE(eventually([&] { return occurrences(data / "node.log", "mining stopped") == 1; }, settleLimit))
      << fileText(data / "node.log");
  EXPECT_TRUE(launcher_->waitForStatus([&](const boost::json::object& status) { return !mining(status); }, settleLimit));
  say("tray stop mining: the open chain's node says mining stopped");

  ASSERT_EQ(sendTrayCommand(program, "quit"), 0);
  const auto exit = launcher_->waitForExit(settleLimit);
  ASSERT_TRUE(exit) << launcher_->log();
  EXPECT_TRUE(exit->succeeded()) << exit->text();
  EXPECT_EQ(occurrences(data / "node.log", "stop requested over RPC"), 1);
  EXPECT_TRUE(eventually([&] { return windowsProgramsUnder(root() / "chains" / "LVW").empty(); }, 10s));
  say("tray quit: lanvex-test.exe " + exit->text() + ", the open chain's node asked to stop over RPC");
}

}  // namespace
}  // namespace lanvex::e2e
