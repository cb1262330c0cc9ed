// The real launcher in packaged-chain mode against the simulated engines, driven only through its
// dashboard API and signals.
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <vector>

#include <boost/json/value.hpp>

#include "chain/runtime_state.h"
#include "e2e/chain_fixture.h"
#include "instance/folder_claim.h"
#include "platform/paths.h"
#include "platform/test_environment.h"
#include "platform/url_opener.h"
#include "support/file_helpers.h"
#include "support/http_test_client.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

// An upper bound for waits whose condition normally comes true much sooner; a larger value only
// delays the report of a failure.
constexpr auto settleLimit = 30s;
// Also the text searched for in the files at the end of the first test, so it has to be something
// that no log would hold by chance.
const std::string walletPassword = "correct horse battery staple";

class PackagedChainTest : public ChainTest {
 protected:
  // Lies in the chain's root and not in a data directory, so runs that share a chain need
  // different names to keep their logs apart.
  std::filesystem::path launcherLog(std::string_view name = "launcher.log") const { return chain_->root() / name; }
  // `data` names the data directory of the run in question; tests that set LANVEX_DATA_DIR pass
  // the same name here.
  std::filesystem::path engineLog(std::string_view data, std::string_view name) const {
    return chain_->dataDir(data) / name;
  }

  // Waits for the launcher to end and requires the exit status of an orderly stop.
  static void expectOrderlyExit(LauncherRun& launcher) {
    // Logs are complete only once the launcher has gone, so tests count their stop lines after
    // this call. A timeout fails the test and prints the launcher's log, but returns from this
    // helper alone.
    const auto exit = launcher.waitForExit(settleLimit);
    ASSERT_TRUE(exit) << "the launcher did not end\n" << launcher.log();
    EXPECT_TRUE(exit->succeeded()) << exit->text() << "\n" << launcher.log();
  }
};

// Splits at single spaces and drops empty pieces, so "a  b" gives "a" and "b": the second space is
// found at its own start position and skipped. Tabs and line breaks stay part of a word.
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    // Without the min, the last word would leave `end` at npos; adding 1 would wrap `at` to 0 and
    // the loop would start over for ever.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

std::string errorOf(const testing::HttpReply& reply) { return textMember(jsonBody(reply), "error"); }

// Whether any file under `directory` holds `secret`.
bool anyFileHolds(const std::filesystem::path& directory, const std::string& secret) {
  // Descends into subdirectories without following links to directories. A path that cannot be
  // read throws, which fails the test instead of passing over the file.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    // Compares plain bytes of the whole file, so a secret written in another encoding does not
    // match.
    if (entry.is_regular_file() && fileText(entry.path()).find(secret) != std::string::npos) return true;
  }
  return false;
}

TEST_F(PackagedChainTest, DashboardTakesTheChainFromStartToShutdown) {
  // The node refuses its status call at first, so the wallet can be opened before any poll has
  // seen the node synchronised.
  chain_->setFaults("LANVEX_SIM_NODE_ERROR_CALLS=get_info\n");
  const auto launcher = LauncherRun::start(*chain_, launcherLog());
  ASSERT_TRUE(launcher);
  ASSERT_NE(launcher->port(), 0) << launcher->log();

  const auto fresh = launcher->status();
  EXPECT_EQ(textMember(fresh, "state"), "Starting local node");
  EXPECT_FALSE(flag(fresh, "walletExists"));
  EXPECT_FALSE(fresh.contains("address"));

  // A page that a rebound name brought here is refused, token or not.
  for (const char* target : {"/", "/api/status"}) {
    const auto rebound = testing::sendRequest(launcher->port(), "GET", target,
                                              {{"Host", "lanvex.example:" + std::to_string(launcher->port())},
                                               {"X-Lanvex-Token", launcher->token()}});
    EXPECT_EQ(rebound.status, 400) << target;
    EXPECT_EQ(rebound.body, "invalid host\n") << target;
  }

  const auto noWallet = launcher->post("/api/mining/start", R"({"threads":1})");
  EXPECT_EQ(noWallet.status, 409);
  EXPECT_EQ(errorOf(noWallet), "open or create your wallet first");

  const auto created = launcher->post("/api/wallet/create", passwordBody(walletPassword));
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(wordsOf(textMember(jsonBody(created), "seed")).size(), 25u) << created.body;
  const auto opened = launcher->status();
  EXPECT_TRUE(flag(opened, "walletExists"));
  EXPECT_TRUE(flag(opened, "walletOpen"));
  const std::string address = textMember(opened, "address");
  EXPECT_FALSE(address.empty());

  const auto again = launcher->post("/api/wallet/create", passwordBody(walletPassword));
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(errorOf(again), "a wallet already exists on this computer");

  const auto unsynchronized = launcher->post("/api/mining/start", R"({"threads":1})");
  EXPECT_EQ(unsynchronized.status, 409);
  EXPECT_EQ(errorOf(unsynchronized), "wait for at least one peer and a fully synchronized node");

  // Once the node answers, the state only moves forward until the node is ready.
  chain_->setFaults("");
  const std::vector<std::string> order = {"Starting local node", "Finding peers", "Syncing blockchain", "Node ready"};
  std::size_t reached = 0;
  const auto ready = launcher->waitForStatus(
      [&](const boost::json::object& status) {
        const auto at = std::find(order.begin(), order.end(), textMember(status, "state")) - order.begin();
        EXPECT_LT(static_cast<std::size_t>(at), order.size()) << textMember(status, "state");
        EXPECT_GE(static_cast<std::size_t>(at), reached) << "went back to " << textMember(status, "state");
        reached = std::max(reached, static_cast<std::size_t>(at));
        return textMember(status, "state") == "Node ready";
      },
      settleLimit);
  ASSERT_TRUE(ready) << launcher->log();
  EXPECT_TRUE(flag(*ready, "synchronized"));
  EXPECT_GT(number(*ready, "peers"), 0);
  EXPECT_GT(number(*ready, "height"), 0);
  EXPECT_FALSE(ready->contains("error"));

  // Four threads asked for, capped by this computer's processors; the node's speed follows.
  const auto ceiling = miningThreadCeiling(logicalProcessorCount());
  const auto started = launcher->post("/api/mining/start", R"({"threads":4})");
  ASSERT_EQ(started.status, 200) << started.body;
  EXPECT_EQ(jsonBody(started), (boost::json::object{{"ok", true}})) << started.body;
  const auto mining = launcher->waitForStatus(
      [&](const boost::json::object& status) { return flag(status, "mining") && number(status, "hashRate") > 0; },
      settleLimit);
  ASSERT_TRUE(mining);
  EXPECT_EQ(number(*mining, "hashRate"), 60.0 * static_cast<double>(ceiling));
  EXPECT_EQ(occurrences(engineLog("data", "node.log"), "mining started with " + std::to_string(ceiling) + " threads"), 1);

  // Found blocks pay the wallet, and deep enough ones unlock: 60 blocks on, which quick network
  // blocks bring within seconds.
  chain_->setFaults("LANVEX_SIM_NODE_BLOCK_SECONDS=0.5\n");
  const auto paid = launcher->waitForStatus(
      [](const boost::json::object& status) {
        return number(status, "balance") > 0 && number(status, "unlockedBalance") > 0;
      },
      settleLimit);
  ASSERT_TRUE(paid);
  EXPECT_EQ(textMember(*paid, "address"), address);

  // The node refuses a second start with HTTP 200 and a status text, not an error object.
  const auto twice = launcher->post("/api/mining/start", R"({"threads":1})");
  EXPECT_EQ(twice.status, 400);
  EXPECT_EQ(errorOf(twice), "node refused to start mining: Already mining");
  EXPECT_TRUE(flag(launcher->status(), "mining"));

  const auto stopped = launcher->post("/api/mining/stop", "not even JSON");
  ASSERT_EQ(stopped.status, 200) << stopped.body;
  const auto idle = launcher->status();
  EXPECT_FALSE(flag(idle, "mining"));
  EXPECT_EQ(number(idle, "hashRate"), 0);
  EXPECT_EQ(occurrences(engineLog("data", "node.log"), "mining stopped"), 1);
  // A node that was not mining answers "Mining never started": stopped all the same.
  const auto stoppedAgain = launcher->post("/api/mining/stop");
  EXPECT_EQ(stoppedAgain.status, 200) << stoppedAgain.body;
  EXPECT_EQ(jsonBody(stoppedAgain), (boost::json::object{{"ok", true}})) << stoppedAgain.body;
  EXPECT_FALSE(flag(launcher->status(), "mining"));

  const auto shutdown = launcher->post("/api/shutdown");
  EXPECT_EQ(shutdown.status, 200);
  EXPECT_EQ(jsonBody(shutdown), (boost::json::object{{"ok", true}})) << shutdown.body;
  expectOrderlyExit(*launcher);
  EXPECT_EQ(occurrences(engineLog("data", "wallet.log"), "simulated wallet engine stopped"), 1);
  EXPECT_EQ(occurrences(engineLog("data", "node.log"), "simulated node engine stopped"), 1);
  EXPECT_FALSE(anyFileHolds(chain_->root(), walletPassword)) << "the wallet password reached a file";
}

// Three launchers run one after another, each in its own scope. The first two share a data
// directory and show that the wallet survives a restart; the third gets an empty one and has
// nothing but the words to rebuild the wallet from.
TEST_F(PackagedChainTest, WalletOpensAfterARestartAndRestoresElsewhere) {
  std::string words;
  std::string address;
  {
    const auto first = LauncherRun::start(*chain_, launcherLog("first.log"));
    ASSERT_TRUE(first);
    const auto created = first->post("/api/wallet/create", passwordBody(walletPassword));
    ASSERT_EQ(created.status, 200) << created.body;
    words = textMember(jsonBody(created), "seed");
    // The measure for both later runs: opening and restoring must each lead back to this address.
    address = textMember(first->status(), "address");
    ASSERT_FALSE(address.empty());
    first->signal(SIGTERM);
    // The second launcher uses the same data directory, so the first has to be gone before it
    // starts.
    expectOrderlyExit(*first);
  }
  {
    const auto second = LauncherRun::start(*chain_, launcherLog("second.log"));
    ASSERT_TRUE(second);
    // The wallet is found on disk after the restart but stays closed until its password is given.
    const auto closed = second->status();
    EXPECT_TRUE(flag(closed, "walletExists"));
    EXPECT_FALSE(flag(closed, "walletOpen"));

    // Tried before the right password, to show that a failed attempt leaves the wallet closed and
    // does not spoil the next one.
    const auto wrong = second->post("/api/wallet/open", passwordBody("not the right password"));
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(errorOf(wrong), "wallet did not open; check the password");
    EXPECT_FALSE(flag(second->status(), "walletOpen"));

    const auto right = second->post("/api/wallet/open", passwordBody(walletPassword));
    ASSERT_EQ(right.status, 200) << right.body;
    const auto open = second->status();
    EXPECT_TRUE(flag(open, "walletOpen"));
    EXPECT_EQ(textMember(open, "address"), address);
    ASSERT_EQ(second->post("/api/shutdown").status, 200);
    expectOrderlyExit(*second);
  }
  {
    // A fresh data directory, and the words as a user might paste them.
    ::setenv("LANVEX_DATA_DIR", chain_->dataDir("restored").c_str(), 1);
    // Six kinds of gap for 24 places between 25 words. The index starts at 1 and is taken modulo
    // 6, so each kind is used four times, the first being "\n".
    const std::vector<std::string> separators = {"\t", "\n", "   ", " \t\r\n ", "\r\n", "\xE2\x80\x83"};
    const auto list = wordsOf(words);
    // Stops here if the words were not split as expected; the restore would otherwise fail for a
    // reason that has nothing to do with separators.
    ASSERT_EQ(list.size(), 25u);
    // White space before the first word and after the last must be dropped as well, not read as
    // empty words.
    std::string pasted = "\n\t  ";
    for (std::size_t index = 0; index < list.size(); ++index) {
      if (index > 0) pasted += separators[index % separators.size()];
      pasted += list[index];
    }
    pasted += " \n";

    const auto third = LauncherRun::start(*chain_, launcherLog("third.log"));
    ASSERT_TRUE(third);
    EXPECT_FALSE(flag(third->status(), "walletExists"));
    const auto restored = third->post("/api/wallet/restore", passwordBody(walletPassword, pasted));
    ASSERT_EQ(restored.status, 200) << restored.body;
    // The whole body is compared, which also shows that the words are not sent back.
    EXPECT_EQ(jsonBody(restored), (boost::json::object{{"ok", true}})) << restored.body;
    const auto open = third->status();
    EXPECT_TRUE(flag(open, "walletExists"));
    EXPECT_TRUE(flag(open, "walletOpen"));
    // The same address from an empty data directory shows that the words were read correctly in
    // spite of their separators.
    EXPECT_EQ(textMember(open, "address"), address);
    EXPECT_TRUE(std::filesystem::exists(chain_->dataDir("restored") / "wallet" / "primary.keys"));
    third->signal(SIGINT);
    expectOrderlyExit(*third);
  }
}

// A creation that half succeeds must be told apart from one that failed: the caller gets an error,
// yet the wallet is there and open.
TEST_F(PackagedChainTest, WalletCreatedWithoutReadableWordsIsReportedAsSuch) {
  // The wallet engine creates the wallet but answers the words query with an empty key.
  chain_->setFaults("LANVEX_SIM_WALLET_BLANK_KEY=1\n");
  const auto launcher = LauncherRun::start(*chain_, launcherLog());
  ASSERT_TRUE(launcher);
  const auto created = launcher->post("/api/wallet/create", passwordBody(walletPassword));
  EXPECT_EQ(created.status, 500) << created.body;
  // Compares the complete object, so a "seed" member, even an empty one, would fail the test.
  EXPECT_EQ(jsonBody(created), (boost::json::object{{"error", "wallet was created but recovery words could not be read"}}))
      << created.body;
  // The wallet exists and stays open; only its words could not be shown.
  const auto status = launcher->status();
  EXPECT_TRUE(flag(status, "walletExists"));
  EXPECT_TRUE(flag(status, "walletOpen"));
  ASSERT_EQ(launcher->post("/api/shutdown").status, 200);
  expectOrderlyExit(*launcher);
}

// The second interrupt has to arrive while the first is still being handled. It must neither start
// a second stop sequence nor cut the running one short.
TEST_F(PackagedChainTest, TwoInterruptsGiveOneStopSequence) {
  // The wallet engine ignores its stop request, which keeps the stop sequence busy for its 3 s limit.
  chain_->setFaults("LANVEX_SIM_WALLET_IGNORE_STOP=1\n");
  const auto launcher = LauncherRun::start(*chain_, launcherLog());
  ASSERT_TRUE(launcher);
  const auto walletLog = engineLog("data", "wallet.log");
  const auto nodeLog = engineLog("data", "node.log");
  // The first successful node poll starts the wallet engine.
  ASSERT_TRUE(eventually([&] { return occurrences(walletLog, "simulated wallet engine started") == 1; }, settleLimit));

  launcher->signal(SIGINT);
  // This line proves that the stop sequence has reached the wallet engine, which now holds it up.
  // An interrupt sent earlier could meet the launcher before the sequence began.
  ASSERT_TRUE(eventually([&] { return occurrences(walletLog, "ignoring the stop request") == 1; }, settleLimit));
  launcher->signal(SIGINT);
  // Having to kill an engine does not change the launcher's own exit status.
  expectOrderlyExit(*launcher);

  EXPECT_EQ(occurrences(walletLog, "ignoring the stop request"), 1);
  // Killed after its limit rather than stopped.
  EXPECT_EQ(occurrences(walletLog, "simulated wallet engine stopped"), 0);
  // The node still gets its regular stop request and ends by itself, although the wallet engine
  // had to be killed.
  EXPECT_EQ(occurrences(nodeLog, "stop requested over RPC"), 1);
  EXPECT_EQ(occurrences(nodeLog, "simulated node engine stopped"), 1);
}

TEST_F(PackagedChainTest, ASecondStartDuringTheStopStartsInItsPlace) {
  // The wallet engine ignores its stop request, which holds the stop for its 3 s limit.
  chain_->setFaults("LANVEX_SIM_WALLET_IGNORE_STOP=1\n");
  const auto first = LauncherRun::start(*chain_, launcherLog("first.log"));
  ASSERT_TRUE(first && first->port() != 0);
  const auto walletLog = engineLog("data", "wallet.log");
  ASSERT_TRUE(eventually([&] { return occurrences(walletLog, "simulated wallet engine started") == 1; }, settleLimit));
  const auto addressFile = chain_->dataDir() / dashboardAddressFileName;
  const auto pageFile = chain_->dataDir() / dashboardPageFileName;
  ASSERT_TRUE(std::filesystem::exists(addressFile));

  first->signal(SIGTERM);
  ASSERT_TRUE(eventually([&] { return occurrences(walletLog, "ignoring the stop request") == 1; }, settleLimit));
  // The next launcher's engines stop when asked.
  chain_->setFaults("");
  EXPECT_FALSE(std::filesystem::exists(addressFile)) << "the address outlived the beginning of the stop";
  EXPECT_FALSE(std::filesystem::exists(pageFile));

  const auto second = LauncherRun::start(*chain_, launcherLog("second.log"));
  ASSERT_TRUE(second);
  expectOrderlyExit(*first);
  ASSERT_NE(second->port(), 0) << second->log();
  EXPECT_EQ(second->log().find("already running"), std::string::npos) << second->log();
  EXPECT_EQ(second->get("/api/status").status, 200);
  EXPECT_EQ(fileText(addressFile), "http://127.0.0.1:" + std::to_string(second->port()) + "/?token=" + second->token());
  second->signal(SIGTERM);
  expectOrderlyExit(*second);
}

// An xdg-open first in the search path that writes down its arguments, one record per run, with
// LANVEX_NO_BROWSER unset so that the launcher does open the browser.
class RecordingOpener {
 public:
  explicit RecordingOpener(const std::filesystem::path& records) : records_(records) {
    std::filesystem::create_directory(records_);
    {
      std::ofstream script(records_ / "xdg-open");
      script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << records_.string() << "/.run.'$$\n"
             << "mv '" << records_.string() << "/.run.'$$ '" << records_.string() << "/run.'$$\n";
    }
    std::filesystem::permissions(records_ / "xdg-open", std::filesystem::perms::owner_all);
  }

  // The arguments of each run so far, one text per run.
  std::vector<std::string> runs() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(records_)) {
      if (entry.path().filename().string().starts_with("run.")) found.push_back(fileText(entry.path()));
    }
    return found;
  }

 private:
  std::filesystem::path records_;
  ScopedEnvironmentVariable searchPath_{"PATH", records_.string() + ":" + environmentVariable("PATH").value_or("")};
  ScopedEnvironmentVariable browser_{"LANVEX_NO_BROWSER", std::nullopt};
};

TEST_F(PackagedChainTest, TheBrowserIsOpenedOnAPrivatePageThatForwardsToTheDashboard) {
  const RecordingOpener opener(chain_->root() / "opener");
  const auto runs = [&] { return opener.runs(); };

  const auto addressFile = chain_->dataDir() / dashboardAddressFileName;
  const auto page = chain_->dataDir() / dashboardPageFileName;
  const auto launcher = LauncherRun::launch(*chain_, launcherLog());
  ASSERT_TRUE(launcher);
  ASSERT_TRUE(eventually([&] { return runs().size() == 1; }, settleLimit)) << launcher->log();
  const std::string address = fileText(addressFile);
  const auto token = address.substr(address.find("token=") + 6);
  ASSERT_EQ(token.size(), 64u) << address;
  const std::string pageUrl = localFileUrl(page);
  EXPECT_EQ(runs(), std::vector<std::string>{pageUrl + "\n"});
  EXPECT_EQ(fileText(page), forwardingPage(address));
  EXPECT_EQ(testing::modeOf(page), 0600u);
  const auto port = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
  EXPECT_EQ(dashboardRequest(port, token, "GET", "/api/status").status, 200);

  // A second start opens the running launcher's own page.
  {
    const auto second = LauncherRun::launch(*chain_, launcherLog("second.log"));
    ASSERT_TRUE(second);
    const auto exit = second->waitForExit(settleLimit);
    ASSERT_TRUE(exit && exit->succeeded()) << second->log();
    EXPECT_EQ(second->log().find(token), std::string::npos) << second->log();
  }
  ASSERT_TRUE(eventually([&] { return runs().size() == 2; }, settleLimit));
  EXPECT_EQ(runs(), std::vector<std::string>(2, pageUrl + "\n"));
  EXPECT_EQ(launcher->log().find(token), std::string::npos) << "no address is logged when the browser opens";

  EXPECT_EQ(dashboardRequest(port, token, "POST", "/api/shutdown").status, 200);
  expectOrderlyExit(*launcher);
  EXPECT_FALSE(std::filesystem::exists(page));
  EXPECT_FALSE(std::filesystem::exists(addressFile));
}

TEST_F(PackagedChainTest, AStartAtLoginOpensNoBrowserAndTheSwitchWritesItsEntry) {
  const RecordingOpener opener(chain_->root() / "opener");
  const ScopedEnvironmentVariable config("XDG_CONFIG_HOME", (chain_->root() / "config").string());
  const auto entry = chain_->root() / "config" / "autostart" / "lanvex.desktop";

  // Started as the entry starts it: the address is logged, since no browser shows it.
  const auto launcher = LauncherRun::start(chain_->launcher(), launcherLog(), {"--at-login"});
  ASSERT_TRUE(launcher);
  ASSERT_NE(launcher->port(), 0) << launcher->log();
  const auto ready = launcher->waitForStatus([](const boost::json::object& s) { return flag(s, "synchronized"); }, settleLimit);
  ASSERT_TRUE(ready);
  EXPECT_FALSE(flag(*ready, "walletOpen"));
  EXPECT_FALSE(flag(*ready, "mining"));

  // The switch writes the entry that starts this very launcher copy the same way, and reads it back.
  EXPECT_EQ(jsonBody(launcher->get("/api/login-start")), jsonObject(R"({"enabled":false})"));
  const auto on = launcher->post("/api/login-start", R"({"enabled":true})");
  EXPECT_EQ(on.status, 200);
  EXPECT_EQ(jsonBody(on), jsonObject(R"({"enabled":true})"));
  EXPECT_NE(fileText(entry).find("\nExec=" + chain_->launcher().string() + " --at-login\n"), std::string::npos) << fileText(entry);

  // Another start at login opens nothing either; a start by the user brings the dashboard back.
  {
    const auto again = LauncherRun::launch(chain_->launcher(), launcherLog("again.log"), {"--at-login"});
    ASSERT_TRUE(again);
    const auto exit = again->waitForExit(settleLimit);
    ASSERT_TRUE(exit && exit->succeeded()) << again->log();
    EXPECT_NE(again->log().find("Lanvex is already running: http://127.0.0.1:" + std::to_string(launcher->port())),
              std::string::npos) << again->log();
  }
  {
    const auto user = LauncherRun::launch(*chain_, launcherLog("user.log"));
    ASSERT_TRUE(user);
    const auto exit = user->waitForExit(settleLimit);
    ASSERT_TRUE(exit && exit->succeeded()) << user->log();
  }
  const std::vector<std::string> pageOpened{localFileUrl(chain_->dataDir() / dashboardPageFileName) + "\n"};
  ASSERT_TRUE(eventually([&] { return !opener.runs().empty(); }, settleLimit));
  // Only the user's start handed a page to the opener; the starts at login had ended or logged
  // their address before it began.
  EXPECT_EQ(opener.runs(), pageOpened);

  const auto off = launcher->post("/api/login-start", R"({"enabled":false})");
  EXPECT_EQ(jsonBody(off), jsonObject(R"({"enabled":false})"));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(launcher->post("/api/shutdown").status, 200);
  expectOrderlyExit(*launcher);
}

TEST_F(PackagedChainTest, InterruptTerminateAndHangUpEachStopTheChainInOrder) {
  // A closed terminal sends SIGHUP: the engines must be stopped as for the other two.
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalName(signalNumber));
    // A directory for each signal gives fresh engine logs, so the counts of exactly 1 are not
    // raised by an earlier round.
    const std::string name = "signal-" + std::to_string(signalNumber);
    ::setenv("LANVEX_DATA_DIR", chain_->dataDir(name).c_str(), 1);
    const auto launcher = LauncherRun::start(*chain_, launcherLog(name + ".log"));
    ASSERT_TRUE(launcher);
    const auto walletLog = engineLog(name, "wallet.log");
    // The wallet engine starts after the node has answered, so this line means that both engines
    // are up and both have to be stopped.
    ASSERT_TRUE(eventually([&] { return occurrences(walletLog, "engine started") == 1; }, settleLimit));
    launcher->signal(signalNumber);
    expectOrderlyExit(*launcher);
    EXPECT_EQ(occurrences(walletLog, "stop requested over RPC"), 1);
    EXPECT_EQ(occurrences(engineLog(name, "node.log"), "stop requested over RPC"), 1);
  }
}

TEST_F(PackagedChainTest, AHangUpIgnoredFromTheStartKeepsTheChainRunning) {
  // nohup ignores the hang-up before it runs the launcher, which is then meant to outlive its terminal.
  ::setenv("LANVEX_DATA_DIR", chain_->dataDir().c_str(), 1);
  // An ignored signal stays ignored across exec, and nohup replaces itself with the launcher, so
  // the signals below reach the launcher itself.
  const auto launcher = LauncherRun::start("/usr/bin/nohup", launcherLog(), {chain_->launcher().string()});
  ASSERT_TRUE(launcher && launcher->port() != 0);
  launcher->signal(SIGHUP);
  // Here the time-out is the expected result; the request that follows shows that the launcher
  // still works and is not merely alive.
  EXPECT_FALSE(launcher->waitForExit(1s)) << launcher->log();
  EXPECT_EQ(launcher->get("/api/status").status, 200);
  // Ignoring the hang-up must not weaken the other signals: the chain still stops in an orderly
  // way on SIGTERM.
  launcher->signal(SIGTERM);
  expectOrderlyExit(*launcher);
}

TEST_F(PackagedChainTest, InterruptDuringTheNodeStartLeavesNothingRunning) {
  // The node's log is opened just before its process is started, so an interrupt sent the moment
  // the log appears meets the start under way. Each round uses a fresh data directory.
  const auto p2pPort = std::to_string(chain_->manifest().p2pPort);
  // The moment at which the interrupt lands differs from run to run, so many rounds are needed to
  // meet different points of the node's start.
  for (int round = 1; round <= 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string name = "round-" + std::to_string(round);
    ::setenv("LANVEX_DATA_DIR", chain_->dataDir(name).c_str(), 1);
    const auto launcher = LauncherRun::launch(*chain_, launcherLog(name + ".log"));
    ASSERT_TRUE(launcher);
    const auto nodeLog = engineLog(name, "node.log");
    const auto deadline = std::chrono::steady_clock::now() + settleLimit;
    // Waits for the log, but gives up when the launcher has ended or time is up. waitForExit(0ms)
    // only asks and does not block.
    while (!std::filesystem::exists(nodeLog) && !launcher->waitForExit(0ms) &&
           std::chrono::steady_clock::now() < deadline) {
      // Yields where a sleep would be usual: a sleep would delay the signal and could let the
      // start finish first.
      std::this_thread::yield();
    }
    ASSERT_TRUE(std::filesystem::exists(nodeLog)) << launcher->log();
    launcher->signal(SIGINT);
    expectOrderlyExit(*launcher);
    // No grace period: what the launcher started has ended before the launcher did.
    const auto left = chain_->runningPrograms();
    // Fatal, because a process left over from this round would disturb the next one and blur which
    // round went wrong.
    ASSERT_TRUE(left.empty()) << left.size() << " process(es) outlived the launcher, such as " << left.front().program
                              << "\n" << launcher->log();
    // The rounds share one manifest and so one P2P port; if it were still held, the next node
    // could not use it.
    ASSERT_TRUE(requireAvailableP2PPort(p2pPort)) << "the P2P port is still held";
  }
}

TEST_F(PackagedChainTest, EnginesEndWhenTheLauncherIsKilled) {
  const auto launcher = LauncherRun::start(*chain_, launcherLog());
  ASSERT_TRUE(launcher);
  // The wallet engine is started from a short-lived thread of the launcher, the node from another.
  // At least once: a wallet engine that lost its port to another program meanwhile is started again.
  ASSERT_TRUE(eventually([&] { return occurrences(engineLog("data", "wallet.log"), "engine started") >= 1; },
                         settleLimit));
  ASSERT_TRUE(eventually([&] { return chain_->runningPrograms().size() == 3; }, settleLimit))
      << "the launcher and its two engines";
  launcher->signal(SIGKILL);
  ASSERT_TRUE(launcher->waitForExit(settleLimit));
  std::vector<RunningProgram> left;
  EXPECT_TRUE(eventually(
      [&] {
        left = chain_->runningPrograms();
        return left.empty();
      },
      10s))
      << left.size() << " engine(s) outlived the killed launcher, such as " << left.front().program;
}

TEST_F(PackagedChainTest, NodeEngineExitEndsTheLauncher) {
  // The node ends by itself after 2.5 s with status 3. The launcher must follow, yet report its
  // own orderly exit and not pass the 3 on.
  chain_->setFaults("LANVEX_SIM_NODE_EXIT_AFTER=2.5\nLANVEX_SIM_NODE_EXIT_STATUS=3\n");
  const auto launcher = LauncherRun::start(*chain_, launcherLog());
  ASSERT_TRUE(launcher);
  ASSERT_NE(launcher->port(), 0) << launcher->log();
  expectOrderlyExit(*launcher);
  EXPECT_EQ(occurrences(engineLog("data", "node.log"), "exiting with status 3"), 1);
}

// Compares two kinds of trouble: a bad manifest ends the launcher with status 1 before it listens,
// while a missing or linked node engine leads to status 0.
TEST_F(PackagedChainTest, SetUpFailuresAndAMissingNodeEngine) {
  struct Case {
    const char* name;
    // Changes a fresh chain directory before the launcher starts on it.
    std::function<void(const ChainDirectory&)> prepare;
    int exitStatus;
    const char* logged;  // a line of the launcher's log ends with this
  };
  // Wraps `make` into a prepare step. The returned lambda holds its own copy, because the
  // parameter refers to a temporary that is gone when the step runs.
  const auto replaceManifest = [](const std::function<void(const std::filesystem::path&)>& make) {
    return [make](const ChainDirectory& chain) {
      // The regular file has to go first: neither a directory nor a link can be created under a
      // name that is taken.
      std::filesystem::remove(chain.manifestFile());
      make(chain.manifestFile());
    };
  };
  // The cases keep a bare pointer into this string, so it must outlive them and stay unchanged.
  const std::string notRegular = "chain-desktop.json must be a regular file, not a link";
  const Case cases[] = {
      {"manifest is a directory",
       replaceManifest([](const std::filesystem::path& at) { std::filesystem::create_directory(at); }), 1,
       notRegular.c_str()},
      {"manifest is a broken link",
       replaceManifest([](const std::filesystem::path& at) { std::filesystem::create_symlink("nowhere.json", at); }),
       1, notRegular.c_str()},
      {"node engine missing",
       [](const ChainDirectory& chain) { std::filesystem::remove(chain.binDir() / nodeEngineName); }, 0, nullptr},
      {"node engine is a link",
       [](const ChainDirectory& chain) {
         std::filesystem::remove(chain.binDir() / nodeEngineName);
         // The link leads to an existing engine file, so what sets this case apart is the link and
         // not a missing target.
         std::filesystem::create_symlink(chain.binDir() / walletEngineName, chain.binDir() / nodeEngineName);
       },
       0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each preparation damages the directory, so the cases cannot share one.
    useFreshChain();
    c.prepare(*chain_);
    const auto launcher = LauncherRun::start(*chain_, launcherLog());
    ASSERT_TRUE(launcher);
    const auto exit = launcher->waitForExit(settleLimit);
    ASSERT_TRUE(exit) << launcher->log();
    EXPECT_EQ(*exit, (ProcessExit{false, c.exitStatus, false})) << exit->text() << "\n" << launcher->log();
    const std::string log = launcher->log();
    // Null for the node engine cases, where the log text is not checked.
    if (c.logged) {
      // The appended line break ties the message to the end of a line, so the same text followed
      // by more words does not match.
      EXPECT_NE(log.find(std::string(c.logged) + "\n"), std::string::npos) << log;
      EXPECT_EQ(log.find("Dashboard:"), std::string::npos) << "a listener was opened before the set-up failed";
    }
    EXPECT_TRUE(chain_->runningPrograms().empty());
  }
}

}  // namespace
}  // namespace lanvex::e2e
