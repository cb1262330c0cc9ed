// The node's care in this process against the simulated engines: the settings reaching the node
// engine's command line across restarts, and the guard that stops the engines before the disk
// under the chain's data fills (on a small filesystem of the test's own).
#include <fstream>
#include <ranges>
#include <regex>
#include <thread>

#include <gmock/gmock.h>

#include <boost/json/parse.hpp>

#include "chain/runtime_state.h"
#include "e2e/chain_fixture.h"
#include "support/small_filesystem.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

// The limit of a single wait, not of a whole test.
constexpr auto settleLimit = 30s;
// The routes are made with this token and each call sends it, so both must use the same string.
// The parentheses matter: braces would make a string of two characters instead of 64.
const std::string token(64, 'n');
constexpr std::string_view walletPassword = "a long wallet password";
// The free space varies from run to run, so any number is accepted. The runtime's error must match
// as a whole, while the launcher's log is searched for it among other text.
const std::regex fullDiskLine(
    "the disk that holds the chain's data is almost full \\([0-9]+ MB free\\); free some space, then open the chain again");

// Runs the chain's runtime inside the test process. A test calls makeRuntime, then
// startSupervision; releaseChain ends that opening, after which the same two calls open the chain
// again on the same data.
class NodeCareTest : public ChainTest {
 protected:
  // Starts no engine yet, so a test can look at the settings as loaded before the node runs. The
  // routes belong to one runtime and are made anew with it.
  void makeRuntime(RuntimeTimings timings = shortRuntimeTimings()) {
    auto created = RuntimeState::newRuntimeAt(chain_->binDir(), chain_->dataDir(), chain_->manifest(), timings);
    ASSERT_TRUE(created) << created.error().message;
    runtime_ = std::move(*created);
    routes_ = runtime_->routes(token);
  }

  // start() gets a thread of its own because it goes on until the runtime is shut down. The thread
  // holds its own shared pointer, so the runtime outlives start() even if the fixture lets go of
  // it.
  void startSupervision() {
    supervision_ = std::thread([runtime = runtime_] { runtime->start(); });
  }

  // The shutdown comes first because the join waits for start() to return. The checks make it
  // harmless to call again, or when no runtime was ever made.
  void releaseChain() override {
    if (runtime_) runtime_->shutdown();
    if (supervision_.joinable()) supervision_.join();
    runtime_.reset();
  }

  // Calls the handler directly with an empty request, past the routes and the token, so it works
  // before supervision starts too.
  boost::json::object nodeView() {
    http::Request request;
    http::Response response;
    runtime_->nodeCare().serveNode(request, response);
    return boost::json::parse(response.body).as_object();
  }

  // Answers 0 while the view has no such member, which is why the measuring loop asks for more
  // than 0 as well as for two equal readings.
  std::uint64_t dataBytes() {
    const auto view = nodeView();
    const auto* size = view.if_contains("dataBytes");
    return size ? size->to_number<std::uint64_t>() : 0;
  }

  http::Response call(const std::string& path, const std::string& body) {
    return postThroughRoutes(routes_, token, path, body);
  }

  // The node engine that runs now, and its command line; 0 and nothing while none runs.
  std::pair<pid_t, std::vector<std::string>> runningNode() const {
    // The command line is read only for a real process, as 0 stands for no running node.
    const pid_t pid = chain_->engineProcess(nodeEngineName);
    return {pid, pid ? commandLineOf(pid) : std::vector<std::string>{}};
  }

  // Any state but these two counts, so a node that is still catching up passes; tests that need a
  // synchronised one wait for "Node ready".
  bool nodeAnswers() const {
    const std::string state = runtime_->snapshot().state;
    return state != "Starting local node" && state != "Needs attention";
  }

  std::shared_ptr<RuntimeState> runtime_;
  http::RouteSet routes_;
  // Has to be joined before it is destroyed or assigned again, or the whole test program is
  // terminated; releaseChain does that.
  std::thread supervision_;
};

// The arguments after the node's usual ones.
std::vector<std::string> chosenArguments(const std::vector<std::string>& commandLine, const RuntimeState& runtime) {
  // The arguments for default settings give the length to skip, so the test need not list them. It
  // relies on chosen settings being added at the end.
  const std::size_t usual = runtime.nodeArguments(NodeSettings{}).size() + 1;  // the program's name first
  // An empty line, as when no node runs, must not be cut beyond its end.
  if (commandLine.size() < usual) return {};
  return {commandLine.begin() + static_cast<std::ptrdiff_t>(usual), commandLine.end()};
}

// Opens the chain three times on the same data: with default settings changed while the node runs,
// with the saved settings, and with a damaged settings file.
TEST_F(NodeCareTest, SettingsReachTheNodeAndOutliveItsRestarts) {
  RuntimeTimings timings = shortRuntimeTimings();
  // Measuring every 100 ms lets the two readings below, 300 ms apart, come from different
  // measurements.
  timings.diskGuard.sizePeriod = 100ms;
  ASSERT_NO_FATAL_FAILURE(makeRuntime(timings));
  EXPECT_TRUE(flag(nodeView(), "firstOpening"));
  startSupervision();
  ASSERT_TRUE(eventually([&] { return runtime_->snapshot().state == "Node ready"; }, settleLimit));
  // The synchronised full copy, measured after the node's last write of it.
  std::uint64_t fullCopy = 0;
  ASSERT_TRUE(eventually([&] {
    const std::uint64_t before = dataBytes();
    std::this_thread::sleep_for(300ms);
    fullCopy = dataBytes();
    return fullCopy > 0 && fullCopy == before;
  }, settleLimit));
  const auto [firstNode, firstLine] = runningNode();
  ASSERT_NE(firstNode, 0);
  EXPECT_EQ(chosenArguments(firstLine, *runtime_), std::vector<std::string>{});

  // A limit of null is no limit: the new command line has nothing for the download rate.
  const auto changed = call("/api/node/settings", R"({"prune":true,"limitRateUp":512,"limitRateDown":null})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_TRUE(flag(jsonObject(changed.body), "restarting"));
  // No process also differs from the first one, since its id reads 0, so the wait for an answering
  // node follows before the new command line is read.
  ASSERT_TRUE(eventually([&] { return !flag(nodeView(), "restarting") && runningNode().first != firstNode; }, settleLimit));
  ASSERT_TRUE(eventually([&] { return nodeAnswers(); }, settleLimit));
  const auto [secondNode, secondLine] = runningNode();
  EXPECT_EQ(chosenArguments(secondLine, *runtime_),
            (std::vector<std::string>{"--prune-blockchain", "--limit-rate-up", "512"}));
  const auto programs = chain_->runningPrograms();
  EXPECT_EQ(std::ranges::count_if(programs, [&](const RunningProgram& program) {
              return program.program == (chain_->binDir() / nodeEngineName).string();
            }),
            1)
      << "the first node is gone";
  // The first node had no limit to log, so the one line is from the second.
  EXPECT_EQ(occurrences(chain_->dataDir() / "node.log", "Set limit-up to 512 kB/s"), 1);
  // Half leaves room around a third: a full copy of 90 MB would shrink to about 30, well under 45.
  EXPECT_TRUE(eventually([&] { return dataBytes() < fullCopy / 2; }, settleLimit))
      << "a pruned copy takes about a third: " << dataBytes() << " of " << fullCopy;

  // Nothing new for the node: no restart.
  ASSERT_EQ(call("/api/node/settings", R"({"prune":true,"limitRateUp":512,"limitRateDown":0})").status, 200);
  // A download limit of 0 means the same as the null sent before, so nothing has changed; the
  // unchanged process id below confirms that the node was left alone.
  EXPECT_FALSE(flag(nodeView(), "restarting"));
  EXPECT_EQ(runningNode().first, secondNode);

  // The next opening starts the node with them.
  releaseChain();
  ASSERT_NO_FATAL_FAILURE(makeRuntime());
  EXPECT_FALSE(flag(nodeView(), "firstOpening"));
  startSupervision();
  ASSERT_TRUE(eventually([&] { return runningNode().first != 0; }, settleLimit));
  EXPECT_EQ(chosenArguments(runningNode().second, *runtime_),
            (std::vector<std::string>{"--prune-blockchain", "--limit-rate-up", "512"}));

  // A damaged file is refused with its message, and the node starts with none of them.
  releaseChain();
  // The closing brace is missing, so the text is no valid JSON. The temporary stream is closed at
  // the end of this statement, before the next runtime reads the file.
  std::ofstream(chain_->dataDir() / "node-settings.json", std::ios::trunc) << R"({"prune":true,"limitRateUp":512)";
  ASSERT_NO_FATAL_FAILURE(makeRuntime());
  EXPECT_EQ(textMember(nodeView(), "settingsError"), "node settings are unreadable; choose them again");
  startSupervision();
  ASSERT_TRUE(eventually([&] { return runningNode().first != 0; }, settleLimit));
  // Not even the pruning that could still be read in the damaged text is taken over.
  EXPECT_EQ(chosenArguments(runningNode().second, *runtime_), std::vector<std::string>{});
}

// Puts the data directory on a filesystem of 128 MiB, so that a test can fill it within seconds
// without touching the machine's own disk.
class FullDiskTest : public NodeCareTest {
 protected:
  static constexpr std::uint64_t filesystemBytes = std::uint64_t{128} << 20;

  // The mount needs the chain's data directory, which the base fixture sets up first. Where
  // mounting is not possible the test is skipped with the reason instead of failing.
  void SetUp() override {
    NodeCareTest::SetUp();
    std::string whyNot;
    disk_ = testing::SmallFilesystem::mount(chain_->dataDir(), filesystemBytes, whyNot);
    if (!disk_) GTEST_SKIP() << whyNot;
  }

  // The engines must be gone before the filesystem is, since their open files would keep it busy,
  // and the base fixture cleans up last.
  void TearDown() override {
    releaseChain();
    disk_.reset();
    NodeCareTest::TearDown();
  }

  static RuntimeTimings guardedTimings() {
    RuntimeTimings timings = shortRuntimeTimings();
    // Below the stop line the engines have some 24 s of filling left to stop in, a busy machine's
    // wallet save included.
    timings.diskGuard.warnBelow = std::uint64_t{112} << 20;
    // The fill runs at 4 MiB a second, so the 16 MiB between the two lines last about 4 s, time
    // enough to see the warning stage, and 96 MiB last the 24 s. A check every 50 ms lets only
    // about 0.2 MiB pass unseen.
    timings.diskGuard.stopBelow = std::uint64_t{96} << 20;
    timings.diskGuard.freeSpacePeriod = 50ms;
    timings.diskGuard.sizePeriod = 200ms;
    return timings;
  }

  // Answers 0 while the view has no such member, which would look like a full disk; the test
  // therefore checks that the figure is above the warning line before the filling starts.
  std::uint64_t freeBytes() {
    const auto view = nodeView();
    const auto* free = view.if_contains("freeBytes");
    return free ? free->to_number<std::uint64_t>() : 0;
  }

  std::unique_ptr<testing::SmallFilesystem> disk_;
};

TEST_F(FullDiskTest, WarnsThenStopsMiningAndBothEnginesAndKeepsTheWallet) {
  ASSERT_NO_FATAL_FAILURE(makeRuntime(guardedTimings()));
  startSupervision();
  ASSERT_TRUE(eventually([&] { return nodeAnswers() && runtime_->snapshot().walletExists == false; }, settleLimit));
  ASSERT_EQ(call("/api/wallet/create", passwordBody(walletPassword)).status, 200);
  const std::string address = runtime_->snapshot().address;
  ASSERT_FALSE(address.empty());
  ASSERT_TRUE(eventually([&] { return runtime_->snapshot().state == "Node ready"; }, settleLimit));
  const auto started = call("/api/mining/start", R"({"threads":1})");
  ASSERT_EQ(started.status, 200) << started.body;
  ASSERT_TRUE(eventually([&] { return runtime_->snapshot().mining; }, settleLimit));
  EXPECT_GT(freeBytes(), guardedTimings().diskGuard.warnBelow);

  // 4194304 bytes are 4 MiB. From at most 128 MiB free down to the stop line at 96 takes no more
  // than about 8 s, well inside the limit of each wait.
  chain_->setFaults("LANVEX_SIM_NODE_FILL_BYTES_PER_SECOND=4194304\n");
  // Past the warning line the node still runs: the page warns, nothing stops yet.
  ASSERT_TRUE(eventually([&] { return freeBytes() < guardedTimings().diskGuard.warnBelow; }, settleLimit));
  ASSERT_TRUE(eventually([&] { return runtime_->snapshot().state == "Needs attention"; }, settleLimit));
  const Snapshot stopped = runtime_->snapshot();
  EXPECT_TRUE(std::regex_match(stopped.error, fullDiskLine)) << stopped.error;
  // The state can change before the processes have ended, so their end is awaited separately.
  ASSERT_TRUE(eventually([&] { return chain_->runningPrograms().empty(); }, settleLimit));
  ASSERT_TRUE(runtime_->stoppedSignal().waitFor(settleLimit));

  const std::string log = fileText(chain_->dataDir() / "node.log");
  const auto miningStopped = log.find("mining stopped");
  // Without this check a missing line would let the next search start past the end of the log,
  // find nothing and pass.
  ASSERT_NE(miningStopped, std::string::npos) << log;
  EXPECT_EQ(log.find("cannot", miningStopped), std::string::npos) << "the node never ran out of room: " << log;

  // Room made again, the chain opens with its wallet as it was.
  releaseChain();
  // The faults are cleared before the next opening, or its node would begin to fill the disk
  // again.
  chain_->setFaults("");
  // Removed only after the engines have ended, because a deleted file gives its space back once no
  // process holds it open.
  std::filesystem::remove(chain_->dataDir() / "chain" / "fill.bin");
  ASSERT_NO_FATAL_FAILURE(makeRuntime(guardedTimings()));
  startSupervision();
  ASSERT_TRUE(eventually([&] { return nodeAnswers(); }, settleLimit));
  ASSERT_EQ(call("/api/wallet/open", passwordBody(walletPassword)).status, 200);
  EXPECT_EQ(runtime_->snapshot().address, address);
}

TEST_F(FullDiskTest, NodeIsNeverStartedOnADiskAlreadyNearlyFull) {
  RuntimeTimings timings = guardedTimings();
  // Free space can never exceed the size of the filesystem, so one byte more than that puts the
  // very first check below the line.
  timings.diskGuard.stopBelow = filesystemBytes + 1;  // whatever is free is below the line
  ASSERT_NO_FATAL_FAILURE(makeRuntime(timings));
  startSupervision();
  ASSERT_TRUE(runtime_->stoppedSignal().waitFor(settleLimit));
  EXPECT_EQ(runtime_->snapshot().state, "Needs attention");
  EXPECT_THAT(runtime_->snapshot().error, ::testing::StartsWith("the disk that holds the chain's data is almost full ("));
  // A node that runs writes this log, so its absence shows that none was started.
  EXPECT_FALSE(std::filesystem::exists(chain_->dataDir() / "node.log")) ;
}

// Runs the real launcher as its own process, so the fixture's runtime stays unset and its release
// has nothing to do.
TEST_F(FullDiskTest, PackagedChainLogsTheReasonAndEnds) {
  // The product's own lines: the whole small filesystem is below them.
  const auto launcher = LauncherRun::start(*chain_, chain_->root() / "launcher.log");
  ASSERT_TRUE(launcher);
  // No signal is sent: the launcher has to end by itself.
  ASSERT_TRUE(launcher->waitForExit(settleLimit)) << launcher->log();
  EXPECT_TRUE(std::regex_search(launcher->log(), fullDiskLine)) << launcher->log();
  EXPECT_FALSE(std::filesystem::exists(chain_->dataDir() / "node.log")) << "no engine was started";
  EXPECT_TRUE(chain_->runningPrograms().empty());
}

}  // namespace
}  // namespace lanvex::e2e
