// The chain runtime in this process against the simulated engines and their fault switches, with
// its time limits shortened.
#include <signal.h>

#include <fstream>
#include <future>
#include <ranges>
#include <regex>
#include <thread>

#include <boost/json/value.hpp>

#include "chain/runtime_state.h"
#include "e2e/chain_fixture.h"
#include "support/file_helpers.h"
#include "http/server.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto settleLimit = 20s;
const std::string token(64, 'a');

class RuntimeFaultTest : public ChainTest {
 protected:
  void makeRuntime(RuntimeTimings timings = shortRuntimeTimings()) {
    auto created = RuntimeState::newRuntimeAt(chain_->binDir(), chain_->dataDir(), chain_->manifest(), timings);
    ASSERT_TRUE(created) << created.error().message;
    runtime_ = std::move(*created);
    routes_ = runtime_->routes(token);
  }

  void startSupervision() {
    supervision_ = std::thread([runtime = runtime_] { runtime->start(); });
  }

  void releaseChain() override {
    if (runtime_) runtime_->shutdown();
    if (supervision_.joinable()) supervision_.join();
  }

  http::Response call(const std::string& path, const std::string& body) {
    return postThroughRoutes(routes_, token, path, body);
  }

  // The running processes of one engine of this chain.
  std::vector<RunningProgram> engines(std::string_view name) const {
    auto found = chain_->runningPrograms();
    std::erase_if(found, [&](const RunningProgram& program) {
      return program.program != (chain_->binDir() / name).string();
    });
    return found;
  }

  std::shared_ptr<RuntimeState> runtime_;
  http::RouteSet routes_;
  std::thread supervision_;
};


TEST_F(RuntimeFaultTest, NodeEngineThatEndsUnaskedNeedsAttention) {
  const struct {
    const char* name;
    std::string faults;
    bool terminatedFromOutside;  // as an engine of this family takes SIGTERM: it exits with status 0
    std::string error;
  } cases[] = {
      {"exit with an error", "LANVEX_SIM_NODE_EXIT_AFTER=0.6\nLANVEX_SIM_NODE_EXIT_STATUS=3\n", false,
       "local node stopped; open node.log for details: exit status 3"},
      {"SIGTERM from outside", "", true, "local node stopped; open node.log for details: exit status 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    releaseChain();
    chain_->setFaults(c.faults);
    ASSERT_NO_FATAL_FAILURE(makeRuntime());
    startSupervision();
    if (c.terminatedFromOutside) {
      ASSERT_TRUE(eventually([&] { return runtime_->snapshot().state == "Node ready"; }, settleLimit));
      const auto node = engines(nodeEngineName);
      ASSERT_EQ(node.size(), 1u);
      ::kill(node.front().pid, SIGTERM);
    }
    ASSERT_TRUE(runtime_->stoppedSignal().waitFor(settleLimit));
    EXPECT_FALSE(runtime_->stopSignal().raised());
    const Snapshot ended = runtime_->snapshot();
    EXPECT_EQ(ended.state, "Needs attention");
    EXPECT_EQ(ended.error, c.error);
    // No poll runs after the supervision has ended.
    std::this_thread::sleep_for(3 * shortRuntimeTimings().pollPeriod);
    EXPECT_EQ(runtime_->snapshot().state, "Needs attention");
  }
}

TEST_F(RuntimeFaultTest, WalletThatNeverAnswersIsReportedWhileStatusStaysPrompt) {
  chain_->setFaults("LANVEX_SIM_WALLET_NEVER_READY=1\n");
  RuntimeTimings timings = shortRuntimeTimings();
  timings.walletReadyWait = 1500ms;
  ASSERT_NO_FATAL_FAILURE(makeRuntime(timings));
  auto server = http::Server::listen("127.0.0.1", 0);
  ASSERT_TRUE(server) << server.error().message;
  ASSERT_TRUE((*server)->start(routes_));
  const std::uint16_t port = (*server)->port();

  auto creating = std::async(std::launch::async, [&] {
    return dashboardRequest(port, token, "POST", "/api/wallet/create", passwordBody("a good password"));
  });
  // The engine runs and the creation waits for it to answer; the status is answered meanwhile.
  ASSERT_TRUE(eventually([&] { return engines(walletEngineName).size() == 1; }, settleLimit));
  const auto status = dashboardRequest(port, token, "GET", "/api/status");
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(textMember(jsonBody(status), "state"), "Starting local node");
  EXPECT_EQ(creating.wait_for(0s), std::future_status::timeout) << "the status answer waited for the wallet";

  const auto created = creating.get();
  EXPECT_EQ(created.status, 503);
  EXPECT_EQ(textMember(jsonBody(created), "error"), "wallet service did not become ready; open wallet.log for details");

  // The engine is left running, and the next caller waits for it instead of starting another.
  const auto firstEngine = engines(walletEngineName);
  ASSERT_EQ(firstEngine.size(), 1u);
  const auto again = dashboardRequest(port, token, "POST", "/api/wallet/create", passwordBody("a good password"));
  EXPECT_EQ(again.status, 503);
  const auto stillOne = engines(walletEngineName);
  ASSERT_EQ(stillOne.size(), 1u);
  EXPECT_EQ(stillOne.front().pid, firstEngine.front().pid);
  EXPECT_FALSE(runtime_->snapshot().walletExists);
  (*server)->shutdown();
}

TEST_F(RuntimeFaultTest, EnginesThatIgnoreStopRequestsAreKilledAfterTheirLimits) {
  chain_->setFaults("LANVEX_SIM_NODE_IGNORE_STOP=1\nLANVEX_SIM_WALLET_IGNORE_STOP=1\n");
  ASSERT_NO_FATAL_FAILURE(makeRuntime());
  startSupervision();
  ASSERT_TRUE(eventually([&] { return runtime_->snapshot().state == "Node ready"; }, settleLimit));
  ASSERT_TRUE(runtime_->ensureWalletRPC());

  const auto before = std::chrono::steady_clock::now();
  runtime_->shutdown();
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_GE(took, shortRuntimeTimings().walletStopLimit + shortRuntimeTimings().nodeStopLimit) << "an engine was killed early";
  EXPECT_TRUE(runtime_->stoppedSignal().waitFor(settleLimit));

  ASSERT_TRUE(eventually([&] { return chain_->runningPrograms().empty(); }, 5s)) << "an engine was not killed";
  for (const char* log : {"node.log", "wallet.log"}) {
    SCOPED_TRACE(log);
    EXPECT_EQ(occurrences(chain_->dataDir() / log, "ignoring the stop request"), 1);
    EXPECT_EQ(occurrences(chain_->dataDir() / log, "engine stopped"), 0);
  }
}

TEST_F(RuntimeFaultTest, AStopLetsTheEngineCallUnderWayFinishAndBeginsNoOther) {
  // The engine holds one call of an action, so that the stop comes while it waits: the call is
  // answered before the engine stops, and the action asks nothing more of the engine, but for the
  // words of a wallet just created, which are shown this once.
  const auto walletLog = chain_->dataDir() / "wallet.log";
  const std::string password = "a good password";
  const struct {
    const char* path;
    const char* held;
    int status;
    const char* error;  // empty: the words come
  } moments[] = {
      {"/api/wallet/create", "create_wallet", 200, ""},
      {"/api/wallet/create", "query_key", 200, ""},
      {"/api/wallet/words", "change_wallet_password", 500, "recovery words could not be read"},
  };
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.held);
    releaseChain();
    std::filesystem::remove_all(chain_->dataDir());
    chain_->setFaults("");
    ASSERT_NO_FATAL_FAILURE(makeRuntime());
    ASSERT_TRUE(runtime_->ensureWalletRPC());
    if (std::string_view(moment.path) != "/api/wallet/create") {
      ASSERT_EQ(call("/api/wallet/create", passwordBody(password)).status, 200);
    }
    chain_->setFaults("LANVEX_SIM_WALLET_DELAY_MS=1500\nLANVEX_SIM_WALLET_DELAY_CALLS=" + std::string(moment.held) + "\n");

    auto acting = std::async(std::launch::async, [&] { return call(moment.path, passwordBody(password)); });
    ASSERT_TRUE(eventually([&] { return occurrences(walletLog, std::string("holding ") + moment.held) > 0; }, settleLimit));
    auto stopping = std::async(std::launch::async, [&] { runtime_->shutdown(); });
    ASSERT_TRUE(eventually([&] { return runtime_->stopSignal().raised(); }, settleLimit));
    // Once the stop has begun, no other action starts.
    const auto refused = call("/api/wallet/open", passwordBody(password));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(errorOf(refused), "the chain is stopping");

    const auto answered = acting.get();
    stopping.get();
    ASSERT_EQ(answered.status, moment.status) << answered.body;
    if (*moment.error == '\0') {
      const std::string words = textMember(jsonObject(answered.body), "seed");
      EXPECT_EQ(std::ranges::distance(words | std::views::split(' ')), 25) << words;
    } else {
      EXPECT_EQ(errorOf(answered), moment.error);
    }
    EXPECT_TRUE(std::filesystem::exists(chain_->dataDir() / "wallet" / "primary.keys"));
    EXPECT_TRUE(chain_->runningPrograms().empty());
  }
}

TEST_F(RuntimeFaultTest, TheWalletActionsOfAChainRunOneAtATime) {
  ASSERT_NO_FATAL_FAILURE(makeRuntime());
  const std::string password = "a good password";
  ASSERT_EQ(call("/api/wallet/create", passwordBody(password)).status, 200);
  chain_->setFaults("LANVEX_SIM_WALLET_DELAY_MS=1500\nLANVEX_SIM_WALLET_DELAY_CALLS=change_wallet_password\n");
  // A double click on "Show words": the second request comes while the first is with the engine.
  auto first = std::async(std::launch::async, [&] { return call("/api/wallet/words", passwordBody(password)); });
  ASSERT_TRUE(eventually([&] { return occurrences(chain_->dataDir() / "wallet.log", "holding change_wallet_password") > 0; },
                         settleLimit));
  for (const char* path : {"/api/wallet/words", "/api/wallet/open", "/api/wallet/replace"}) {
    const auto second = call(path, passwordBody(password, "w w w w w w w w w w w w w w w w w w w w w w w w w"));
    EXPECT_EQ(second.status, 409) << path;
    EXPECT_EQ(errorOf(second), "finish the current wallet action first") << path;
  }
  // Mining is no wallet action (no node runs here, so the stop itself fails).
  EXPECT_NE(errorOf(call("/api/mining/stop", "{}")), "finish the current wallet action first");
  EXPECT_EQ(first.get().status, 200);
  chain_->setFaults("");
  EXPECT_EQ(call("/api/wallet/words", passwordBody(password)).status, 200);
}

TEST_F(RuntimeFaultTest, AStopWaitsForTheActionsUnderWayOnlySoLong) {
  // The engine holds the unlock, and then the request to stop, far longer than the stop may
  // wait, and the launcher would wait for their answers as long.
  RuntimeTimings timings = shortRuntimeTimings();
  timings.rpcExchangeTimeout = 10min;
  timings.actionStopLimit = 500ms;
  ASSERT_NO_FATAL_FAILURE(makeRuntime(timings));
  std::ofstream(chain_->dataDir() / "wallet" / "primary.keys") << "keys";
  ASSERT_TRUE(runtime_->ensureWalletRPC());
  // It holds the request to stop as long, and it ignores the stop request too, which would
  // otherwise end the hold at once; it is killed.
  chain_->setFaults("LANVEX_SIM_WALLET_DELAY_MS=600000\nLANVEX_SIM_WALLET_DELAY_CALLS=open_wallet,stop_wallet\n"
                    "LANVEX_SIM_WALLET_IGNORE_STOP=1\n");
  auto opening = std::async(std::launch::async, [&] { return call("/api/wallet/open", passwordBody("a good password")); });
  ASSERT_TRUE(eventually([&] { return occurrences(chain_->dataDir() / "wallet.log", "holding open_wallet") > 0; }, settleLimit));

  runtime_->shutdown();
  EXPECT_TRUE(chain_->runningPrograms().empty());
  // The engine went with its answer still owed: no wrong password, and nothing asked of it after.
  const auto opened = opening.get();
  EXPECT_EQ(opened.status, 503) << opened.body;
  EXPECT_FALSE(runtime_->snapshot().walletOpen);
}

TEST_F(RuntimeFaultTest, AStopEndsAWalletActionsWaitForTheEngine) {
  // The wallet engine never becomes ready; the creation would wait for it far longer than this test
  // runs, and the stop would wait for the creation.
  chain_->setFaults("LANVEX_SIM_WALLET_NEVER_READY=1\n");
  RuntimeTimings timings = shortRuntimeTimings();
  timings.walletReadyWait = 2min;
  ASSERT_NO_FATAL_FAILURE(makeRuntime(timings));
  auto creating = std::async(std::launch::async, [&] { return call("/api/wallet/create", passwordBody("a good password")); });
  ASSERT_TRUE(eventually([&] { return engines(walletEngineName).size() == 1; }, settleLimit));
  runtime_->shutdown();
  const auto created = creating.get();
  EXPECT_EQ(created.status, 503);
  EXPECT_EQ(errorOf(created), "wallet service did not start because the chain is stopping");
  EXPECT_TRUE(chain_->runningPrograms().empty());
}

TEST_F(RuntimeFaultTest, WalletEngineThatDiesIsReplacedWithTheWalletClosed) {
  ASSERT_NO_FATAL_FAILURE(makeRuntime());
  startSupervision();
  const auto created = call("/api/wallet/create", passwordBody("a good password"));
  ASSERT_EQ(created.status, 200) << created.body;
  const Snapshot open = runtime_->snapshot();
  ASSERT_TRUE(open.walletOpen);
  ASSERT_FALSE(open.address.empty());
  const auto first = engines(walletEngineName);
  ASSERT_EQ(first.size(), 1u);

  ::kill(first.front().pid, SIGKILL);
  ASSERT_TRUE(eventually([&] { return !runtime_->snapshot().walletOpen; }, settleLimit));
  EXPECT_EQ(runtime_->snapshot().address, open.address);
  EXPECT_TRUE(runtime_->snapshot().walletExists);

  // The next successful node poll starts a new engine, with no wallet open in it.
  ASSERT_TRUE(eventually(
      [&] {
        const auto running = engines(walletEngineName);
        return running.size() == 1 && running.front().pid != first.front().pid;
      },
      settleLimit));
  EXPECT_TRUE(runtime_->ensureWalletRPC());
  const Snapshot replaced = runtime_->snapshot();
  EXPECT_FALSE(replaced.walletOpen);
  EXPECT_EQ(replaced.address, open.address);
}

TEST_F(RuntimeFaultTest, WalletAnsweredByAnEngineThatIsNoLongerRecordedStaysClosed) {
  // Each started wallet engine exits at once with status 0 and leaves a copy serving its port:
  // the answers come from a process the runtime no longer records and could never stop.
  chain_->setFaults("LANVEX_SIM_WALLET_DETACH=1\n");
  ASSERT_NO_FATAL_FAILURE(makeRuntime());  // no supervision: only the actions start wallet engines
  const auto endCopies = [&] {
    for (const auto& copy : engines(walletEngineName)) ::kill(copy.pid, SIGKILL);
    return eventually([&] { return engines(walletEngineName).empty(); }, settleLimit);
  };
  const auto words = std::make_shared<std::string>();
  const struct {
    const char* path;
    std::function<std::string()> body;
  } actions[] = {
      {"/api/wallet/create", [] { return passwordBody("a good password"); }},
      {"/api/wallet/open", [] { return passwordBody("a good password"); }},
      {"/api/wallet/restore",
       [&] {
         std::filesystem::remove(chain_->dataDir() / "wallet" / "primary.keys");
         return passwordBody("a good password", *words);
       }},
  };
  for (const auto& action : actions) {
    SCOPED_TRACE(action.path);
    // The copy left by the last action goes, so the one started now is the only one answering.
    ASSERT_TRUE(endCopies());
    const std::string body = action.body();
    const auto answer = call(action.path, body);
    ASSERT_EQ(answer.status, 200) << answer.body;
    if (words->empty()) *words = textMember(jsonObject(answer.body), "seed");
    const Snapshot after = runtime_->snapshot();
    EXPECT_TRUE(after.walletExists);
    EXPECT_FALSE(after.walletOpen) << "the engine that answered is not the runtime's";
  }
  EXPECT_TRUE(endCopies());
}

TEST_F(RuntimeFaultTest, PollsStartNoSecondWalletStarterWhileAStartWaits) {
  // The wallet engine dies at once without ever answering, so its start waits out the readiness
  // wait with no engine recorded while the polls run on; each may only see a start under way.
  chain_->setFaults("LANVEX_SIM_WALLET_NEVER_READY=1\nLANVEX_SIM_WALLET_EXIT_AFTER=0\n");
  RuntimeTimings timings = shortRuntimeTimings();
  timings.pollPeriod = 20ms;
  timings.walletReadyWait = 3s;
  timings.walletReadyRetry = 20ms;
  ASSERT_NO_FATAL_FAILURE(makeRuntime(timings));
  const auto walletLog = chain_->dataDir() / "wallet.log";
  const auto threads = [] {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
  };
  startSupervision();
  ASSERT_TRUE(eventually([&] { return occurrences(walletLog, "exiting with status 1") == 1; }, settleLimit));
  const std::size_t before = threads();
  std::size_t most = before;
  // Until the wait is over and the next poll starts the second engine.
  ASSERT_TRUE(eventually(
      [&] {
        most = std::max(most, threads());
        return occurrences(walletLog, "simulated wallet engine started") >= 2;
      },
      settleLimit));
  EXPECT_LE(most, before + 2) << "polls started wallet starters that only wait";
  EXPECT_EQ(occurrences(walletLog, "simulated wallet engine started"), 2);
}

TEST_F(RuntimeFaultTest, StopDuringTheFirstWalletStartLeavesNoEngineRunning) {
  // The first successful node poll starts the wallet engine in the background. A stop that comes
  // at that moment (the user quits as the node first answers) must still leave no engine behind.
  // Watching for the poll's change of state hits the moment often, so a few attempts show a leak.
  RuntimeTimings timings = shortRuntimeTimings();
  timings.pollPeriod = 50ms;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    releaseChain();
    ASSERT_NO_FATAL_FAILURE(makeRuntime(timings));
    startSupervision();
    const auto deadline = std::chrono::steady_clock::now() + settleLimit;
    while (runtime_->snapshot().state == "Starting local node" && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    runtime_->shutdown();
    // No grace period: the stop waited for a start under way and ended what it started.
    const auto left = chain_->runningPrograms();
    ASSERT_TRUE(left.empty()) << left.size() << " engine(s) still run after the stop, such as " << left.front().program;
  }
}

TEST_F(RuntimeFaultTest, PasswordRuleCountsBytesInEveryWalletAction) {
  ASSERT_NO_FATAL_FAILURE(makeRuntime());
  const std::string twentyFiveWords = "w w w w w w w w w w w w w w w w w w w w w w w w w";
  const std::string twentyFourWords = "w w w w w w w w w w w w w w w w w w w w w w w w";
  const std::string openRefusal = "enter the wallet password (at least 10 characters)";
  const std::string createRefusal = "choose a wallet password with at least 10 characters";
  const std::string restoreRefusal = "enter all fields and use a wallet password with at least 10 characters";
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    int status;
    std::string error;
  };
  // Before any key file exists, an acceptable password meets "no wallet yet" without an engine.
  const std::string noWallet = "there is no wallet on this computer yet";
  const Case withoutWallet[] = {
      {"9 bytes", "/api/wallet/open", passwordBody(std::string(9, 'p')), 400, openRefusal},
      {"10 bytes", "/api/wallet/open", passwordBody(std::string(10, 'p')), 409, noWallet},
      {"256 bytes", "/api/wallet/open", passwordBody(std::string(256, 'p')), 409, noWallet},
      {"257 bytes", "/api/wallet/open", passwordBody(std::string(257, 'p')), 400, openRefusal},
      {"5 two-byte characters", "/api/wallet/open", passwordBody("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"), 409,
       noWallet},
      {"4 three-byte characters", "/api/wallet/open", passwordBody("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"),
       409, noWallet},
      {"3 three-byte characters", "/api/wallet/open", passwordBody("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"), 400,
       openRefusal},
      {"create 9 bytes", "/api/wallet/create", passwordBody(std::string(9, 'p')), 400, createRefusal},
      {"create 257 bytes", "/api/wallet/create", passwordBody(std::string(257, 'p')), 400, createRefusal},
      {"restore 257 bytes", "/api/wallet/restore", passwordBody(std::string(257, 'p'), twentyFiveWords), 400,
       restoreRefusal},
      {"restore password before words", "/api/wallet/restore", passwordBody(std::string(9, 'p'), twentyFourWords),
       400, restoreRefusal},
      {"restore 24 words", "/api/wallet/restore", passwordBody(std::string(10, 'p'), twentyFourWords), 400,
       "enter all 25 recovery words in order"},
      {"replace 9 bytes", "/api/wallet/replace", passwordBody(std::string(9, 'p'), twentyFiveWords), 400,
       restoreRefusal},
      {"replace 24 words", "/api/wallet/replace", passwordBody(std::string(10, 'p'), twentyFourWords), 400,
       "enter all 25 recovery words in order"},
      {"replace without a wallet", "/api/wallet/replace", passwordBody(std::string(10, 'p'), twentyFiveWords), 409,
       noWallet},
  };
  // With a key file present, acceptable passwords meet "already exists", again without an engine.
  const std::string exists = "a wallet already exists on this computer";
  const Case withWallet[] = {
      {"create 10 bytes", "/api/wallet/create", passwordBody(std::string(10, 'p')), 409, exists},
      {"create 256 bytes", "/api/wallet/create", passwordBody(std::string(256, 'p')), 409, exists},
      {"restore 10 bytes", "/api/wallet/restore", passwordBody(std::string(10, 'p'), twentyFiveWords), 409, exists},
      {"restore 256 bytes", "/api/wallet/restore", passwordBody(std::string(256, 'p'), twentyFiveWords), 409, exists},
  };
  const auto check = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    const auto response = call(c.path, c.body);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(errorOf(response), c.error);
  };
  for (const Case& c : withoutWallet) check(c);
  std::ofstream(chain_->dataDir() / "wallet" / "primary.keys") << "keys";
  for (const Case& c : withWallet) check(c);
  EXPECT_TRUE(chain_->runningPrograms().empty()) << "a wallet engine was started";
}

TEST_F(RuntimeFaultTest, AWalletAnswerPastTheTimeLimitIsNoWrongPasswordAndTheStatusFollowsTheEngine) {
  // The engine still does what it was asked once its answer is held past the launcher's limit.
  RuntimeTimings timings = shortRuntimeTimings();
  timings.rpcExchangeTimeout = 2s;
  const auto slow = [&](const char* call) {
    chain_->setFaults("LANVEX_SIM_WALLET_DELAY_MS=5000\nLANVEX_SIM_WALLET_DELAY_CALLS=" + std::string(call) + "\n");
  };
  const std::string password = "a good password";
  ASSERT_NO_FATAL_FAILURE(makeRuntime(timings));
  startSupervision();
  const auto created = call("/api/wallet/create", passwordBody(password));
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string address = runtime_->snapshot().address;

  // The words: the proof of the password outlives the limit; the wallet stays open, and the
  // right password is not held off afterwards.
  slow("change_wallet_password");
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto late = call("/api/wallet/words", passwordBody(attempt == 0 ? password : "not the password"));
    EXPECT_EQ(late.status, 503) << attempt;
    EXPECT_FALSE(errorOf(late).empty());
    EXPECT_TRUE(runtime_->snapshot().walletOpen) << attempt;
  }
  chain_->setFaults("");
  const auto shown = call("/api/wallet/words", passwordBody(password));
  EXPECT_EQ(shown.status, 200) << shown.body;

  // An unlock that outlives the limit: the engine opens the wallet after the launcher gave up, and
  // the status follows it, so no unlock is then refused for a wallet the engine holds open.
  releaseChain();
  ASSERT_NO_FATAL_FAILURE(makeRuntime(timings));
  startSupervision();
  ASSERT_TRUE(runtime_->ensureWalletRPC());
  slow("open_wallet");
  const auto late = call("/api/wallet/open", passwordBody(password));
  EXPECT_EQ(late.status, 503) << late.body;
  ASSERT_TRUE(eventually([&] { return runtime_->snapshot().walletOpen; }, settleLimit)) << "the status never followed the engine";
  EXPECT_EQ(runtime_->snapshot().address, address);
  EXPECT_EQ(occurrences(chain_->dataDir() / "wallet.log", "opened wallet primary"), 1);
}

TEST_F(RuntimeFaultTest, AReplacedWalletKeepsItsFilesAsideAndAFailedRestorePutsThemBack) {
  ASSERT_NO_FATAL_FAILURE(makeRuntime());
  startSupervision();
  const std::string password = "a good password";
  const auto walletDir = chain_->dataDir() / "wallet";
  const auto create = [&] {
    const auto created = call("/api/wallet/create", passwordBody(password));
    EXPECT_EQ(created.status, 200) << created.body;
    return std::pair{textMember(jsonObject(created.body), "seed"), runtime_->snapshot().address};
  };
  const auto [firstWords, firstAddress] = create();
  // A second wallet in a wallet folder of its own, for the first one's words to replace.
  releaseChain();
  std::filesystem::remove_all(walletDir);
  ASSERT_NO_FATAL_FAILURE(makeRuntime());
  startSupervision();
  const auto [secondWords, secondAddress] = create();
  ASSERT_NE(secondAddress, firstAddress);

  // Replaced by the first wallet's words: the second one's files go aside, whole.
  const std::string secondKeys = fileText(walletDir / "primary.keys");
  const auto replaced = call("/api/wallet/replace", passwordBody(password, firstWords));
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  EXPECT_EQ(runtime_->snapshot().address, firstAddress);
  EXPECT_TRUE(runtime_->snapshot().walletOpen);
  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(walletDir)) {
    if (entry.path().filename().string().starts_with("replaced-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(std::regex_match(aside.front().filename().string(), std::regex("replaced-\\d{8}T\\d{6}Z")));
  EXPECT_EQ(fileText(aside.front() / "primary.keys"), secondKeys);
  if (testing::permissionBitsApply) {
    EXPECT_EQ(std::filesystem::status(aside.front()).permissions(), std::filesystem::perms::owner_all);
  }

  // A restore the engine refuses brings the wallet that was there back, locked.
  const std::string bad = "zeppelin" + secondWords.substr(secondWords.find(' '));
  const std::string restoredKeys = fileText(walletDir / "primary.keys");
  const auto refused = call("/api/wallet/replace", passwordBody(password, bad));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(errorOf(refused), "unknown recovery word \"zeppelin\"");
  EXPECT_EQ(fileText(walletDir / "primary.keys"), restoredKeys);
  const Snapshot after = runtime_->snapshot();
  EXPECT_TRUE(after.walletExists);
  EXPECT_FALSE(after.walletOpen);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(walletDir), std::filesystem::directory_iterator()), 2)
      << "primary.keys and the one folder set aside earlier";
  EXPECT_EQ(call("/api/wallet/open", passwordBody(password)).status, 200);
  EXPECT_EQ(runtime_->snapshot().address, firstAddress);

  // A close the engine refuses while it still holds the wallet moves nothing.
  chain_->setFaults("LANVEX_SIM_WALLET_ERROR_CALLS=close_wallet\n");
  const auto held = call("/api/wallet/replace", passwordBody(password, secondWords));
  EXPECT_EQ(held.status, 503);
  EXPECT_EQ(errorOf(held), "the wallet could not be closed: simulated failure of close_wallet");
  EXPECT_EQ(fileText(walletDir / "primary.keys"), restoredKeys);
  EXPECT_TRUE(runtime_->snapshot().walletOpen);
}

TEST_F(RuntimeFaultTest, AReplacementWhoseRestoreGetsNoAnswerLeavesTheOldFilesAside) {
  // The engine restores after the launcher has given up on its answer: what it writes must not
  // meet the wallet set aside.
  RuntimeTimings timings = shortRuntimeTimings();
  timings.rpcExchangeTimeout = 2s;
  ASSERT_NO_FATAL_FAILURE(makeRuntime(timings));
  const std::string password = "a good password";
  const auto walletDir = chain_->dataDir() / "wallet";
  const auto created = call("/api/wallet/create", passwordBody(password));
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string words = textMember(jsonObject(created.body), "seed");
  const std::string oldKeys = fileText(walletDir / "primary.keys");
  chain_->setFaults("LANVEX_SIM_WALLET_DELAY_MS=4000\nLANVEX_SIM_WALLET_DELAY_CALLS=restore_deterministic_wallet\n");

  const auto late = call("/api/wallet/replace", passwordBody("another good password", words));
  EXPECT_EQ(late.status, 400) << late.body;
  ASSERT_TRUE(eventually([&] { return occurrences(chain_->dataDir() / "wallet.log", "restored wallet primary") > 0; },
                         settleLimit));
  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(walletDir)) {
    if (entry.path().filename().string().starts_with("replaced-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(fileText(aside.front() / "primary.keys"), oldKeys) << "the wallet set aside stays whole";
  EXPECT_NE(fileText(walletDir / "primary.keys"), oldKeys) << "the engine's restored wallet";
}

}  // namespace
}  // namespace lanvex::e2e
