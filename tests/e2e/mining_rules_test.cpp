// The mining start against a node whose answers the test writes, with the simulated wallet engine
// holding a real open wallet: what the handler accepts, what it refuses before asking the node,
// and the request the node finally gets.
#include <cstdint>
#include <string>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "chain/runtime_state.h"
#include "e2e/scripted_engines.h"
#include "platform/paths.h"

namespace lanvex::e2e {
namespace {

const std::string readyNode =
    R"({"height":500,"target_height":0,"incoming_connections_count":1,"outgoing_connections_count":2,"synchronized":true})";
const std::string idleMiner = R"({"active":false,"speed":7.5})";
const std::string accepted = R"({"status":"OK","untrusted":false})";

class MiningRulesTest : public ScriptedNodeTest {
 protected:
  // A runtime whose node is synchronised with peers and whose wallet is open, as the last poll saw.
  void makeReadyToMine() {
    ASSERT_NO_FATAL_FAILURE(makeRuntime());
    node_->answer("/get_info", readyNode);
    node_->answer("/mining_status", idleMiner);
    node_->answer("/start_mining", accepted);
    openWallet();
    runtime_->poll();
    const Snapshot ready = runtime_->snapshot();
    ASSERT_EQ(ready.state, "Node ready");
    ASSERT_TRUE(ready.walletOpen);
    ASSERT_FALSE(ready.address.empty());
  }

  void openWallet() {
    const auto created = call("/api/wallet/create", passwordBody("a good password"));
    ASSERT_EQ(created.status, 200) << created.body;
  }

  std::size_t startRequests() const { return node_->callsOf("/start_mining").size(); }
};

TEST_F(MiningRulesTest, ThreadCountIsCappedAndOddBodiesAreRefused) {
  ASSERT_NO_FATAL_FAILURE(makeReadyToMine());
  // Counted by the launcher for this computer; the steps of the ceiling have a test of their own.
  const std::int64_t ceiling = miningThreadCeiling(logicalProcessorCount());
  const struct {
    const char* body;
    std::int64_t threads;  // sent to the node; 0: refused with 400 before the node is asked
  } cases[] = {
      {R"({"threads":1})", 1},
      {R"({"threads":0})", 1},
      {R"({"threads":-3})", 1},
      {R"({})", 1},
      {"null", 1},
      {R"({"THREADS":-2})", 1},  // keys are matched regardless of letter case
      {R"({"threads":4})", std::min<std::int64_t>(4, ceiling)},
      {R"({"threads":100})", ceiling},
      {R"({"threads":9223372036854775807})", ceiling},
      {R"({"threads":-9223372036854775808})", 1},
      {R"({"threads":"2"})", 0},
      {R"({"threads":1.5})", 0},
      {R"({"threads":true})", 0},
      {R"({"threads":2,"background":true})", 0},
      {R"({"threads":1}{"threads":1})", 0},
      {R"([1])", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::size_t before = startRequests();
    const auto response = call("/api/mining/start", c.body);
    if (c.threads == 0) {
      EXPECT_EQ(response.status, 400);
      EXPECT_EQ(errorOf(response), "invalid mining request");
      EXPECT_EQ(startRequests(), before) << "the node was asked to mine";
      continue;
    }
    EXPECT_EQ(response.status, 200) << response.body;
    const auto sent = node_->callsOf("/start_mining");
    ASSERT_EQ(sent.size(), before + 1);
    const boost::json::value params = boost::json::parse(sent.back().body);
    EXPECT_EQ(params.at("threads_count").to_number<std::int64_t>(), c.threads) << sent.back().body;
  }
}

TEST_F(MiningRulesTest, NodeWithoutPeersOrSyncIsRefusedBeforeTheNodeIsAsked) {
  ASSERT_NO_FATAL_FAILURE(makeRuntime());
  node_->answer("/get_info", readyNode);
  node_->answer("/mining_status", idleMiner);
  node_->answer("/start_mining", accepted);

  // A ready node is no reason to mine while no wallet is open.
  runtime_->poll();
  const auto noWallet = call("/api/mining/start", R"({"threads":1})");
  EXPECT_EQ(noWallet.status, 409);
  EXPECT_EQ(errorOf(noWallet), "open or create your wallet first");

  ASSERT_NO_FATAL_FAILURE(openWallet());
  const struct {
    const char* name;
    const char* info;
  } notReady[] = {
      {"synchronised without peers",
       R"({"height":500,"incoming_connections_count":0,"outgoing_connections_count":0,"synchronized":true})"},
      {"peers but still syncing",
       R"({"height":400,"target_height":500,"outgoing_connections_count":3,"synchronized":false})"},
      {"synchronised given as text", R"({"height":500,"outgoing_connections_count":3,"synchronized":"true"})"},
  };
  for (const auto& c : notReady) {
    SCOPED_TRACE(c.name);
    node_->answer("/get_info", c.info);
    runtime_->poll();
    const auto refused = call("/api/mining/start", R"({"threads":1})");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(errorOf(refused), "wait for at least one peer and a fully synchronized node");
  }
  EXPECT_EQ(startRequests(), 0u) << "the node was asked to mine";

  // The same wallet on a node with peers that is synchronised may mine.
  node_->answer("/get_info", readyNode);
  runtime_->poll();
  EXPECT_EQ(call("/api/mining/start", R"({"threads":1})").status, 200);
  EXPECT_EQ(startRequests(), 1u);
}

TEST_F(MiningRulesTest, NodeGetsTheMiningParamsAndItsRefusalIsPassedOn) {
  ASSERT_NO_FATAL_FAILURE(makeReadyToMine());
  const std::string address = runtime_->snapshot().address;
  // Compact, with the keys sorted; never background mining, never on battery.
  const std::string expected = R"({"do_background_mining":false,"ignore_battery":false,"miner_address":")" + address +
                               R"(","threads_count":1})";

  node_->answer("/start_mining", R"({"error":{"code":-7,"message":"Mining is not possible right now"}})");
  const auto refused = call("/api/mining/start", R"({"threads":0})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(errorOf(refused), "Mining is not possible right now");
  EXPECT_FALSE(runtime_->snapshot().mining);

  node_->answer("/start_mining", accepted);
  const auto started = call("/api/mining/start", R"({"threads":1})");
  EXPECT_EQ(started.status, 200);
  EXPECT_EQ(jsonObject(started.body), (boost::json::object{{"ok", true}})) << started.body;

  const auto sent = node_->callsOf("/start_mining");
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& request : sent) EXPECT_EQ(request.body, expected);
  // Mining shows at once; the speed is the node's to report at the next poll.
  const Snapshot after = runtime_->snapshot();
  EXPECT_TRUE(after.mining);
  EXPECT_EQ(after.hashRate, 7.5);
}

TEST_F(MiningRulesTest, AnotherThreadCountStopsTheMinerAndStartsItAgainToTheSameAddress) {
  ASSERT_NO_FATAL_FAILURE(makeReadyToMine());
  const std::string address = runtime_->snapshot().address;
  const std::int64_t ceiling = miningThreadCeiling(logicalProcessorCount());
  node_->answer("/stop_mining", accepted);

  const auto idle = call("/api/mining/threads", R"({"threads":2})");
  EXPECT_EQ(idle.status, 409);
  EXPECT_EQ(errorOf(idle), "start solo mining first");
  EXPECT_TRUE(node_->callsOf("/stop_mining").empty());

  ASSERT_EQ(call("/api/mining/start", R"({"threads":1})").status, 200);
  // The miner pays the open wallet: that wallet is not set aside while it mines.
  const auto replace = call("/api/wallet/replace", passwordBody("a good password", "w w w w w w w w w w w w w w w w w w w w w w w w w"));
  EXPECT_EQ(replace.status, 409);
  EXPECT_EQ(errorOf(replace), "stop solo mining first");
  EXPECT_EQ(call("/api/mining/threads", R"({"threads":"4"})").status, 400);
  const auto changed = call("/api/mining/threads", R"({"threads":4})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(jsonObject(changed.body), (boost::json::object{{"threads", std::min<std::int64_t>(4, ceiling)}}));
  ASSERT_EQ(node_->callsOf("/stop_mining").size(), 1u);
  const auto started = node_->callsOf("/start_mining");
  ASSERT_EQ(started.size(), 2u);
  const boost::json::value params = boost::json::parse(started.back().body);
  EXPECT_EQ(params.at("miner_address").as_string(), address);
  EXPECT_EQ(params.at("threads_count").to_number<std::int64_t>(), std::min<std::int64_t>(4, ceiling));
  EXPECT_TRUE(runtime_->snapshot().mining);

  // A node that will not stop keeps mining as it was; one that stops and will not start again
  // is said to have stopped.
  node_->answer("/stop_mining", R"({"status":"BUSY"})");
  const auto busy = call("/api/mining/threads", R"({"threads":1})");
  EXPECT_EQ(busy.status, 400);
  EXPECT_EQ(errorOf(busy), "node refused to stop mining: BUSY");
  EXPECT_TRUE(runtime_->snapshot().mining);
  EXPECT_EQ(node_->callsOf("/start_mining").size(), 2u);

  node_->answer("/stop_mining", accepted);
  node_->answer("/start_mining", R"({"status":"Failed, wrong address"})");
  const auto failed = call("/api/mining/threads", R"({"threads":1})");
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(errorOf(failed), "solo mining stopped and did not start again: node refused to start mining: Failed, wrong address");
  EXPECT_FALSE(runtime_->snapshot().mining);
}

}  // namespace
}  // namespace lanvex::e2e
