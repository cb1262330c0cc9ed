// The universal manager through the real launcher, built with test settings, against a TLS
// publisher on loopback, with the simulated engines inside packages made by the publisher's own
// packing code: the library, install-and-open with progress, the open chain's actions, back,
// switching and reopening, refusals, offline use, an engine update, and every way of ending
// with nothing left behind.
#include <signal.h>

#include <algorithm>
#include <future>
#include <map>
#include <ranges>
#include <set>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "manager/manager_fixture.h"
#include "support/catalog_fixture.h"
#include "support/file_helpers.h"
#include "support/http_test_client.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

const std::string success = "{\"ok\":true}\n";

std::string errorBody(const std::string& message) { return "{\"error\":\"" + message + "\"}\n"; }

std::string tickerBody(const std::string& ticker) { return R"({"ticker":")" + ticker + "\"}"; }

// The header with which the page names the chain it shows in a chain action.
std::map<std::string, std::string> showing(const std::string& ticker) { return {{"X-Lanvex-Chain", ticker}}; }

bool idle(const boost::json::object& status) { return !busy(status); }

bool chainReady(const boost::json::object& status) {
  return idle(status) && view(status) == "chain" && activeState(status) == "Node ready";
}

bool walletReady(const boost::json::object& status) {
  const auto* active = status.if_contains("active");
  if (!active || !active->is_object()) return false;
  const auto* open = active->get_object().if_contains("walletOpen");
  return open && open->is_bool() && open->get_bool() && !textMember(active->get_object(), "address").empty();
}

bool walletExists(const boost::json::object& status) {
  const auto* active = status.if_contains("active");
  if (!active || !active->is_object()) return false;
  const auto* exists = active->get_object().if_contains("walletExists");
  return exists && exists->is_bool() && exists->get_bool();
}

// The programs of one installed chain that still run.
std::size_t enginesOf(const std::filesystem::path& root, const std::string& ticker) {
  return runningProgramsUnder(root / "chains" / ticker).size();
}

class ManagerRun : public ManagerTest {
 protected:
  // Packs the chains, publishes them in catalogue 1 and starts the manager; returns once it shows
  // its library.
  void startWithLibrary(const std::vector<std::string>& tickers) {
    std::vector<CatalogChain> chains;
    for (const auto& ticker : tickers) chains.push_back(packChain(ticker).chain);
    publishCatalog(chains, 1);
    launcher_ = startManager();
    ASSERT_TRUE(launcher_ && launcher_->port() != 0);
    ASSERT_TRUE(launcher_->waitForStatus(idle, 20s));
  }

  // Opens the chain, installed or not, and waits until its node is ready.
  void openUntilReady(const std::string& ticker) {
    EXPECT_EQ(launcher_->post("/api/chain/open", tickerBody(ticker)).status, 202);
    ASSERT_TRUE(launcher_->waitForStatus(chainReady, 60s));
  }

  // Polls the status every 20 ms until `done` holds, keeping each record read.
  std::vector<boost::json::object> recordUntil(const std::function<bool(const boost::json::object&)>& done,
                                               std::chrono::milliseconds limit) const {
    std::vector<boost::json::object> seen;
    eventually(
        [&] {
          boost::json::object status = launcher_->status();
          if (status.empty()) return false;
          seen.push_back(status);
          return done(status);
        },
        limit);
    return seen;
  }
};

TEST_F(ManagerRun, TheDataRootMustBeAbsoluteAndIsMadeOwnerOnly) {
  ::setenv("LANVEX_MANAGER_DATA_DIR", "relative-folder", 1);
  launcher_ = LauncherRun::launch(LANVEX_TEST_LAUNCHER, work() / "relative.log");
  ASSERT_TRUE(launcher_);
  const auto refused = launcher_->waitForExit(10s);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, 1);
  EXPECT_NE(launcher_->log().find("LANVEX_MANAGER_DATA_DIR must be an absolute path"), std::string::npos) << launcher_->log();
  EXPECT_EQ(launcher_->log().find("Dashboard:"), std::string::npos);

  const auto nested = root() / "not" / "yet";
  ::setenv("LANVEX_MANAGER_DATA_DIR", (nested.string() + "/").c_str(), 1);
  publishCatalog({}, 1);
  launcher_ = startManager();
  ASSERT_TRUE(launcher_ && launcher_->port() != 0);
  for (const auto& directory : {root(), root() / "not", nested}) EXPECT_EQ(testing::modeOf(directory), 0700u) << directory;
  const auto empty = launcher_->waitForStatus(idle, 20s);
  ASSERT_TRUE(empty);
  EXPECT_EQ(textMember(*empty, "catalogSource"), "live");
  EXPECT_TRUE(std::filesystem::exists(nested / "catalog.json"));
}

TEST_F(ManagerRun, LibraryInstallOpenActBackSwitchAndReopen) {
  const PackedChain first = packChain("LVA", "v1", slowRoute(16 * 1024, 40ms));
  const PackedChain second = packChain("LVB");
  publishCatalog({first.chain, second.chain}, 1, slowRoute(256, 150ms));
  launcher_ = startManager();
  ASSERT_TRUE(launcher_ && launcher_->port() != 0);

  // The refresh starts before the address is published.
  EXPECT_EQ(launcher_->get("/api/status").body,
            R"({"mode":"manager","view":"library","busy":true,"action":"Checking the signed chain catalogue","chains":[]})"
            "\n");
  const auto library = launcher_->waitForStatus(idle, 20s);
  ASSERT_TRUE(library);
  EXPECT_EQ(textMember(*library, "catalogSource"), "live");
  EXPECT_FALSE(library->contains("catalogError"));
  EXPECT_EQ(boost::json::serialize(chainEntry(*library, "LVA")),
            R"({"id":"0123456789abcdef","name":"Chain LVA","ticker":"LVA","color":"#12AbEf","description":"A test chain.",)"
            R"("status":"live","mobileWalletUrl":"https://publisher.test/pow/lva/mine/","platform":"linux-amd64",)"
            R"("available":true,"installed":false,"updateAvailable":false})");

  // Install and open: preparing, then the download's growing byte counts, then the chain.
  EXPECT_EQ(launcher_->post("/api/chain/open", tickerBody("LVA")).body, success);
  const auto opening = recordUntil(chainReady, 60s);
  ASSERT_FALSE(opening.empty());
  ASSERT_TRUE(chainReady(opening.back())) << boost::json::serialize(opening.back());
  EXPECT_EQ(textMember(opening.front(), "action"), "Preparing Chain LVA");
  std::set<std::int64_t> received;
  for (const auto& status : opening) {
    if (textMember(status, "action") != "Installing Chain LVA") continue;
    EXPECT_EQ(view(status), "library");
    EXPECT_EQ(integerMember(status, "totalBytes"), static_cast<std::int64_t>(first.package.size()));
    EXPECT_TRUE(received.empty() || integerMember(status, "downloadedBytes") >= *received.rbegin());
    received.insert(integerMember(status, "downloadedBytes"));
  }
  EXPECT_GE(received.size(), 2u) << "the download's progress was not seen growing";
  EXPECT_TRUE(chainEntry(opening.back(), "LVA").at("installed").as_bool());
  EXPECT_FALSE(opening.back().contains("downloadedBytes"));
  EXPECT_FALSE(opening.back().contains("action"));

  // The open chain's actions go through to it.
  const auto created = launcher_->post("/api/wallet/create", passwordBody("correct horse"), showing("LVA"));
  EXPECT_EQ(created.status, 200) << created.body;
  ASSERT_TRUE(launcher_->waitForStatus(walletReady, 20s));
  const auto mining = launcher_->post("/api/mining/start", R"({"threads":1})", showing("LVA"));
  EXPECT_EQ(mining.status, 200) << mining.body;
  EXPECT_EQ(launcher_->post("/api/mining/stop", "", showing("LVA")).status, 200);
  const auto words = launcher_->post("/api/wallet/words", passwordBody("correct horse"), showing("LVA"));
  EXPECT_EQ(words.status, 200) << words.body;
  EXPECT_EQ(textMember(jsonBody(words), "seed"), textMember(jsonBody(created), "seed"));
  const auto read = [&](const std::string& target, const std::map<std::string, std::string>& named) {
    return dashboardRequest(launcher_->port(), launcher_->token(), "GET", target, "", named);
  };
  const auto history = read("/api/history", showing("LVA"));
  EXPECT_EQ(history.status, 200) << history.body;
  EXPECT_FALSE(jsonBody(history).at("samples").as_array().empty()) << history.body;
  EXPECT_NE(textMember(jsonBody(read("/api/logs", showing("LVA"))), "node").find("peers connected"), std::string::npos);
  const auto addresses = read("/api/wallet/addresses", showing("LVA"));
  EXPECT_EQ(addresses.status, 200) << addresses.body;
  EXPECT_EQ(read("/api/wallet/transfers?page=1", showing("LVA")).status, 200);
  EXPECT_EQ(read("/api/wallet/transfers.csv", showing("LVA")).status, 200);
  const auto notices = read("/api/notices?after=0", showing("LVA"));
  EXPECT_EQ(notices.status, 200) << notices.body;
  EXPECT_TRUE(jsonBody(notices).contains("latest")) << notices.body;
  // How notices read is the manager's, whichever chain is open.
  EXPECT_EQ(read("/api/notice-settings", {}).body, "{\"showAmounts\":false}\n");
  // A page that shows another chain reads nothing of this one.
  EXPECT_EQ(read("/api/history", showing("LVB")).status, 409);
  EXPECT_EQ(read("/api/notices?after=0", showing("LVB")).status, 409);
  EXPECT_EQ(read("/api/logs", {}).status, 409);
  EXPECT_EQ(read("/api/wallet/transfers.csv", showing("LVB")).status, 409);
  EXPECT_EQ(launcher_->post("/api/wallet/transfer/preview", R"({"address":"x","amount":"1","priority":1})", {}).status, 409);

  // Back to the library: the engines are gone.
  EXPECT_EQ(launcher_->post("/api/chain/back").body, success);
  const auto back = launcher_->waitForStatus(idle, 20s);
  ASSERT_TRUE(back);
  EXPECT_EQ(view(*back), "library");
  EXPECT_FALSE(back->contains("active"));
  EXPECT_EQ(enginesOf(root(), "LVA"), 0u);

  // Another chain while one is open: the old one stops, the new one opens.
  EXPECT_EQ(launcher_->post("/api/chain/open", tickerBody("LVB")).body, success);
  ASSERT_TRUE(launcher_->waitForStatus(chainReady, 60s));
  // A page still showing the chain open before, or naming none, acts on no chain.
  const std::map<std::string, std::string> staleNames[] = {showing("LVA"), showing("lvb"), showing(""), {}};
  for (const auto& named : staleNames) {
    const auto stale = launcher_->post("/api/mining/stop", "", named);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.body, errorBody("the open chain changed; reload the page"));
  }
  EXPECT_EQ(launcher_->post("/api/mining/stop", "", showing("LVB")).status, 200);
  // The new chain keeps a history of its own.
  const auto otherHistory = jsonBody(dashboardRequest(launcher_->port(), launcher_->token(), "GET", "/api/history", "", showing("LVB")));
  ASSERT_FALSE(otherHistory.at("samples").as_array().empty());
  EXPECT_EQ(otherHistory.at("samples").as_array().front().at("n"), 1);
  EXPECT_EQ(launcher_->post("/api/chain/open", tickerBody("LVA")).body, success);
  const auto switching = recordUntil(chainReady, 60s);
  ASSERT_TRUE(chainReady(switching.back())) << boost::json::serialize(switching.back());
  EXPECT_EQ(textMember(switching.front(), "action"), "Preparing Chain LVA");
  // The open chain is taken out as the task begins: the library shows while it stops.
  EXPECT_TRUE(std::any_of(switching.begin(), switching.end(), [](const auto& status) {
    return busy(status) && view(status) == "library" && !status.contains("active");
  }));
  for (const auto& status : switching) {
    // Installed already: the package size is known, nothing is downloaded.
    if (!busy(status)) continue;
    EXPECT_EQ(textMember(status, "action"), "Preparing Chain LVA");
    EXPECT_EQ(integerMember(status, "totalBytes"), static_cast<std::int64_t>(first.package.size()));
    EXPECT_FALSE(status.contains("downloadedBytes"));
  }
  EXPECT_EQ(enginesOf(root(), "LVB"), 0u);
  // Reopened on the same chain data directory: the wallet is still there.
  EXPECT_TRUE(walletExists(switching.back()));
  EXPECT_TRUE(std::filesystem::exists(root() / "chains" / "LVA" / "data"));

  // The shutdown route with a chain open ends everything.
  EXPECT_EQ(launcher_->post("/api/shutdown").body, success);
  const auto exit = launcher_->waitForExit(30s);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->succeeded()) << exit->text() << "\n" << launcher_->log();
  EXPECT_TRUE(runningProgramsUnder(root()).empty());
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(ManagerRun, RefusesWhatItCannotDo) {
  PackedChain tampered = packChain("LVA", "v1", slowRoute(16 * 1024, 30ms));
  // The publisher serves other bytes of the same size than the catalogue signed.
  std::string changed = tampered.package;
  changed[changed.size() / 2] ^= 0x01;
  testing::PublishedRoute tamperedRoute = slowRoute(16 * 1024, 30ms);
  tamperedRoute.body = changed;
  publisher_->publish("/pow/catalog/v1/packages/lva-v1.tar.gz", tamperedRoute);
  CatalogChain windowsOnly = testing::validChain("LVW");
  windowsOnly.packages = {{"windows-amd64", windowsOnly.packages.at("linux-amd64")}};
  publishCatalog({tampered.chain, windowsOnly}, 1);
  launcher_ = startManager();
  ASSERT_TRUE(launcher_ && launcher_->port() != 0);
  const auto library = launcher_->waitForStatus(idle, 20s);
  ASSERT_TRUE(library);
  EXPECT_FALSE(chainEntry(*library, "LVW").at("available").as_bool());
  EXPECT_FALSE(chainEntry(*library, "LVW").at("installed").as_bool());

  const struct {
    const char* body;
    int status;
    std::string answer;
  } opens[] = {
      {R"({"ticker":"abc"})", 400, errorBody("choose a valid chain")},
      {R"({"ticker":"A"})", 400, errorBody("choose a valid chain")},
      {R"({"ticker":"ABCDEFGHIJKLM"})", 400, errorBody("choose a valid chain")},
      {"", 400, errorBody("choose a valid chain")},
      {"null", 400, errorBody("choose a valid chain")},
      {R"({"ticker":"LVA","extra":1})", 400, errorBody("choose a valid chain")},
      {R"({"ticker":"lva"})", 400, errorBody("choose a valid chain")},
      {R"({"ticker":"ZZZ"})", 404, errorBody("that chain is not in the verified catalogue")},
      {R"({"ticker":"LVW"})", 409, errorBody("this chain does not have a verified engine package for linux-amd64 yet")},
  };
  for (const auto& open : opens) {
    const auto reply = launcher_->post("/api/chain/open", open.body);
    EXPECT_EQ(reply.status, open.status) << open.body;
    EXPECT_EQ(reply.body, open.answer) << open.body;
  }

  // Nothing open: back is accepted and ends at once; chain actions are refused, body unread.
  EXPECT_EQ(launcher_->post("/api/chain/back").status, 202);
  EXPECT_TRUE(launcher_->waitForStatus(idle, 5s));
  const auto noChain = launcher_->post("/api/wallet/open", "{not json");
  EXPECT_EQ(noChain.status, 409);
  EXPECT_EQ(noChain.body, errorBody("choose and open a chain first"));

  // The request checks in front of every route; a foreign Host is a page that a rebound name
  // brought here, token or not.
  const std::map<std::string, std::string> rebound = {{"Host", "lanvex.example:" + std::to_string(launcher_->port())},
                                                      {"X-Lanvex-Token", launcher_->token()}};
  for (const auto& [target, headers] : std::vector<std::pair<std::string, std::map<std::string, std::string>>>{
           {"/app.js%5C", {}}, {"/%00", {}}, {"/", rebound}, {"/api/status", rebound}}) {
    const auto reply = testing::sendRequest(launcher_->port(), "GET", target, headers, "");
    EXPECT_EQ(reply.status, 400) << target;
    EXPECT_EQ(reply.body, "invalid request\n") << target;
  }
  EXPECT_EQ(testing::sendRequest(launcher_->port(), "GET", "/api/status", {}, "").status, 401);
  EXPECT_EQ(testing::sendRequest(launcher_->port(), "GET", "/", {}, "").status, 200);
  const auto noOrigin =
      testing::sendRequest(launcher_->port(), "POST", "/api/catalog/refresh", {{"X-Lanvex-Token", launcher_->token()}}, "");
  EXPECT_EQ(noOrigin.status, 403);
  EXPECT_EQ(noOrigin.body, "invalid origin\n");

  // While an open runs, every other action is refused.
  EXPECT_EQ(launcher_->post("/api/chain/open", tickerBody("LVA")).status, 202);
  for (const char* target : {"/api/catalog/refresh", "/api/chain/back"}) {
    const auto reply = launcher_->post(target);
    EXPECT_EQ(reply.status, 409) << target;
    EXPECT_EQ(reply.body, errorBody("finish the current action first")) << target;
  }
  EXPECT_EQ(launcher_->post("/api/chain/open", tickerBody("LVA")).body, errorBody("finish the current action first"));

  // The download that does not match what was signed ends the open in the library. The package
  // holds the engine twice and comes in slow pieces: a sanitizer build's is large, and on a busy
  // machine its download alone can take half a minute.
  const auto failed = launcher_->waitForStatus(idle, 120s);
  ASSERT_TRUE(failed);
  EXPECT_EQ(textMember(*failed, "catalogError"), "Chain LVA could not open: package SHA-256 does not match the signed catalog");
  EXPECT_EQ(view(*failed), "library");
  EXPECT_FALSE(failed->contains("action"));
  EXPECT_FALSE(failed->contains("totalBytes"));
  EXPECT_TRUE(temporaries().empty());
  // A refresh that succeeds clears the failure.
  EXPECT_EQ(launcher_->post("/api/catalog/refresh").body, success);
  const auto refreshed = launcher_->waitForStatus(idle, 20s);
  ASSERT_TRUE(refreshed);
  EXPECT_FALSE(refreshed->contains("catalogError"));

  // Two shutdown requests: both answered, one stop.
  EXPECT_EQ(launcher_->post("/api/shutdown").body, success);
  EXPECT_EQ(launcher_->post("/api/shutdown").body, success);
  const auto exit = launcher_->waitForExit(20s);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->succeeded()) << exit->text() << "\n" << launcher_->log();
}

TEST_F(ManagerRun, AnEngineUpdateWhileTheChainIsOpenKeepsItsDataAndTheOfflineCopyServes) {
  const PackedChain first = packChain("LVA", "v1");
  publishCatalog({first.chain}, 1);
  launcher_ = startManager();
  ASSERT_TRUE(launcher_ && launcher_->port() != 0);
  ASSERT_TRUE(launcher_->waitForStatus(idle, 20s));
  EXPECT_EQ(launcher_->post("/api/chain/open", tickerBody("LVA")).status, 202);
  const auto opened = launcher_->waitForStatus(chainReady, 60s);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->contains("updateAvailable"));
  EXPECT_EQ(launcher_->post("/api/wallet/create", passwordBody("correct horse"), showing("LVA")).status, 200);
  const auto kept = root() / "chains" / "LVA" / "data" / "kept-by-the-user.txt";
  testing::writeFile(kept, "still here");

  // A newer catalogue with a new package: the open chain offers its update, and its entry shows
  // the new version not installed yet beside the one it runs.
  const PackedChain second = packChain("LVA", "v2");
  const std::string firstVersion = first.chain.packages.at("linux-amd64").sha256;
  const std::string secondVersion = second.chain.packages.at("linux-amd64").sha256;
  ASSERT_NE(secondVersion, firstVersion);
  publishCatalog({second.chain}, 2);
  EXPECT_EQ(launcher_->post("/api/catalog/refresh").status, 202);
  const auto offered = launcher_->waitForStatus(idle, 20s);
  ASSERT_TRUE(offered);
  EXPECT_EQ(view(*offered), "chain");
  EXPECT_TRUE(boost::json::serialize(*offered).ends_with(R"(},"updateAvailable":true})")) << boost::json::serialize(*offered);
  EXPECT_FALSE(chainEntry(*offered, "LVA").at("installed").as_bool());
  EXPECT_TRUE(chainEntry(*offered, "LVA").at("updateAvailable").as_bool());

  // Update now opens the chain again: the new version installed and running on the same data.
  EXPECT_EQ(launcher_->post("/api/chain/open", tickerBody("LVA")).status, 202);
  const auto updated = launcher_->waitForStatus(chainReady, 60s);
  ASSERT_TRUE(updated);
  EXPECT_FALSE(updated->contains("updateAvailable"));
  EXPECT_TRUE(chainEntry(*updated, "LVA").at("installed").as_bool());
  EXPECT_FALSE(chainEntry(*updated, "LVA").at("updateAvailable").as_bool());
  EXPECT_TRUE(walletExists(*updated));
  EXPECT_EQ(testing::contentsOf(kept), "still here");
  const auto versions = root() / "chains" / "LVA" / "versions";
  EXPECT_FALSE(runningProgramsUnder(versions / secondVersion).empty());
  EXPECT_TRUE(runningProgramsUnder(versions / firstVersion).empty());
  EXPECT_TRUE(std::filesystem::is_directory(versions / firstVersion));

  // The publisher goes away: the last accepted catalogue is used offline.
  publisher_.reset();
  EXPECT_EQ(launcher_->post("/api/catalog/refresh").status, 202);
  const auto offline = launcher_->waitForStatus(idle, 30s);
  ASSERT_TRUE(offline);
  EXPECT_EQ(textMember(*offline, "catalogSource"), "verified offline copy");
  EXPECT_FALSE(offline->contains("catalogError"));
  EXPECT_TRUE(chainEntry(*offline, "LVA").at("installed").as_bool());
  // A refresh leaves the open chain open.
  EXPECT_EQ(view(*offline), "chain");

  launcher_->signal(SIGINT);
  const auto exit = launcher_->waitForExit(30s);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->succeeded()) << exit->text() << "\n" << launcher_->log();
  EXPECT_TRUE(runningProgramsUnder(root()).empty());
}

TEST_F(ManagerRun, ARuntimeThatCannotBeSetUpEndsTheOpenInTheLibrary) {
  const PackedChain chain = packChain("LVA");
  publishCatalog({chain.chain}, 1);
  // Another program holds the chain's peer-to-peer port.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::address_v4::any(), static_cast<unsigned short>(chain.p2pPort)});
  launcher_ = startManager();
  ASSERT_TRUE(launcher_ && launcher_->port() != 0);
  ASSERT_TRUE(launcher_->waitForStatus(idle, 20s));
  EXPECT_EQ(launcher_->post("/api/chain/open", tickerBody("LVA")).status, 202);
  const auto failed = launcher_->waitForStatus(idle, 30s);
  ASSERT_TRUE(failed);
  EXPECT_EQ(textMember(*failed, "catalogError"), "Chain LVA could not open: P2P port " + std::to_string(chain.p2pPort) +
                                                    " is already in use; close the other node or application and try again");
  EXPECT_EQ(view(*failed), "library");
  EXPECT_FALSE(failed->contains("action"));
  EXPECT_FALSE(failed->contains("downloadedBytes"));
  EXPECT_FALSE(failed->contains("totalBytes"));
  // The installation itself stays.
  EXPECT_TRUE(chainEntry(*failed, "LVA").at("installed").as_bool());
}

TEST_F(ManagerRun, AStopDuringADownloadLeavesNothingBehind) {
  const PackedChain chain = packChain("LVA", "v1", slowRoute(8 * 1024, 100ms));
  publishCatalog({chain.chain}, 1);
  launcher_ = startManager();
  ASSERT_TRUE(launcher_ && launcher_->port() != 0);
  ASSERT_TRUE(launcher_->waitForStatus(idle, 20s));
  EXPECT_EQ(launcher_->post("/api/chain/open", tickerBody("LVA")).status, 202);
  ASSERT_TRUE(launcher_->waitForStatus([](const auto& status) { return integerMember(status, "downloadedBytes") > 0; }, 20s));

  launcher_->signal(SIGINT);
  const auto exit = launcher_->waitForExit(10s);
  ASSERT_TRUE(exit) << "the download held up the stop";
  EXPECT_TRUE(exit->succeeded()) << exit->text() << "\n" << launcher_->log();
  EXPECT_TRUE(temporaries().empty());
  EXPECT_FALSE(std::filesystem::exists(root() / "chains" / "LVA" / "versions" / chain.chain.packages.at("linux-amd64").sha256));
  EXPECT_TRUE(runningProgramsUnder(root()).empty());
}

TEST_F(ManagerRun, AStopWhileTheOpenChainIsClosingStartsNoOtherEngine) {
  ASSERT_NO_FATAL_FAILURE(startWithLibrary({"LVA", "LVB"}));
  // LVB installed first, so the later open of it needs no download.
  ASSERT_NO_FATAL_FAILURE(openUntilReady("LVB"));
  ASSERT_NO_FATAL_FAILURE(openUntilReady("LVA"));

  // The open chain's node ignores its stop, so the next open sits in closing it for the node's
  // stop limit; the launcher is told to stop meanwhile.
  const auto secondLog = root() / "chains" / "LVB" / "data" / "node.log";
  const int secondStarts = occurrences(secondLog, "simulated node engine started");
  EXPECT_EQ(secondStarts, 1);
  testing::writeFile(faultFile(), "LANVEX_SIM_NODE_IGNORE_STOP=1\n");
  EXPECT_EQ(launcher_->post("/api/chain/open", tickerBody("LVB")).status, 202);
  ASSERT_TRUE(launcher_->waitForStatus([](const auto& status) { return view(status) == "library" && busy(status); }, 10s));
  launcher_->signal(SIGINT);
  const auto exit = launcher_->waitForExit(30s);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->succeeded()) << exit->text() << "\n" << launcher_->log();
  EXPECT_TRUE(runningProgramsUnder(root()).empty());
  // The engines would die with the launcher anyway; their log shows whether one was started.
  EXPECT_EQ(occurrences(secondLog, "simulated node engine started"), secondStarts);
}

TEST_F(ManagerRun, LeavingAChainWhileItsWalletIsCreatedStillShowsTheWords) {
  ASSERT_NO_FATAL_FAILURE(startWithLibrary({"LVA", "LVB"}));
  // Every wallet call is slowed by a second, so that the chain is left while the creation waits
  // on its engine: for the wallet (after its readiness answer), or once the wallet exists, for
  // its words.
  const auto walletLog = [&](const std::string& ticker) { return root() / "chains" / ticker / "data" / "wallet.log"; };
  const struct {
    const char* ticker;
    std::function<testing::HttpReply()> leave;
    std::function<bool()> reached;
  } leavings[] = {
      {"LVA", [&] { return launcher_->post("/api/chain/back"); },
       [] {
         std::this_thread::sleep_for(1500ms);
         return true;
       }},
      {"LVB", [&] { return launcher_->post("/api/chain/open", tickerBody("LVA")); },
       [&] { return eventually([&] { return occurrences(walletLog("LVB"), "created wallet") > 0; }, 20s); }},
  };
  for (const auto& leaving : leavings) {
    SCOPED_TRACE(leaving.ticker);
    testing::writeFile(faultFile(), "");
    ASSERT_NO_FATAL_FAILURE(openUntilReady(leaving.ticker));
    testing::writeFile(faultFile(), "LANVEX_SIM_WALLET_DELAY_MS=1000\n");
    auto creating = std::async(std::launch::async, [&] {
      return launcher_->post("/api/wallet/create", passwordBody("correct horse"), showing(leaving.ticker));
    });
    ASSERT_TRUE(leaving.reached());
    EXPECT_EQ(leaving.leave().status, 202);

    const auto created = creating.get();
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string words = textMember(jsonBody(created), "seed");
    EXPECT_EQ(std::ranges::distance(words | std::views::split(' ')), 25) << words;
    ASSERT_TRUE(launcher_->waitForStatus(idle, 30s));
    EXPECT_EQ(enginesOf(root(), leaving.ticker), 0u);
  }
}

TEST_F(ManagerRun, ANodeStoppedFromOutsideNeedsAttention) {
  ASSERT_NO_FATAL_FAILURE(startWithLibrary({"LVA"}));
  ASSERT_NO_FATAL_FAILURE(openUntilReady("LVA"));

  // The node engine takes SIGTERM as a stop and exits with status 0.
  const auto programs = runningProgramsUnder(root() / "chains" / "LVA");
  const auto node = std::find_if(programs.begin(), programs.end(), [](const RunningProgram& program) {
    return std::filesystem::path(program.program).filename() == nodeEngineName;
  });
  ASSERT_NE(node, programs.end());
  ::kill(node->pid, SIGTERM);
  const auto attention = launcher_->waitForStatus([](const auto& status) { return activeState(status) == "Needs attention"; }, 20s);
  ASSERT_TRUE(attention);
  EXPECT_EQ(textMember(attention->at("active").as_object(), "error"),
            "local node stopped; open node.log for details: exit status 0");
  EXPECT_EQ(view(*attention), "chain");
}

}  // namespace
}  // namespace lanvex::e2e
