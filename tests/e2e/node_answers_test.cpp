// How the status polls read engine answers of odd shapes, and what the wallet actions do when the
// chain came without its wallet engine. The node (and where needed the wallet) is a stand-in
// whose answers the test writes; the wallet engine's file is removed, so no poll starts one.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "chain/runtime_state.h"
#include "e2e/scripted_engines.h"
#include "platform/platform_key.h"

namespace lanvex::e2e {
namespace {

// Shares one runtime per test, built over a scripted node and a chain directory that has lost its
// wallet engine. The steps in SetUp depend on each other: the base class provides chain_, the
// removal needs it, and the runtime comes last so that it finds the engine already gone.
class NodeAnswersTest : public ScriptedNodeTest {
 protected:
  void SetUp() override {
    ScriptedNodeTest::SetUp();
    std::filesystem::remove(chain_->binDir() / walletEngineName);
    // A fatal failure inside makeRuntime() returns from that function alone. The wrapper passes it
    // on to SetUp, so that no test body runs without a runtime.
    ASSERT_NO_FATAL_FAILURE(makeRuntime());
  }
};

// The rows run in order against one runtime, and some lean on the row before: "node refuses"
// expects height 129 and one peer because the previous answer left them there. A row put in
// between changes what must be expected.
TEST_F(NodeAnswersTest, PollReadsNodeStatusOfAnyShape) {
  node_->answer("/mining_status", R"({"active":false,"speed":0})");
  // A failure left by an earlier supervision goes with the first answer.
  runtime_->fail(Error{"local node did not start: earlier"});
  const struct {
    const char* name;
    std::string info;
    std::string state;
    std::uint64_t height;
    std::uint64_t targetHeight;
    // The sum of incoming and outgoing connections, where a count that is missing or cannot be
    // read adds 0: 2 and 3 give 5, "many" and 1 give 1.
    std::int64_t peers;
    // What the runtime concludes, which may differ from what the node said. With no peers a node's
    // true still becomes false, and the text "true" or the number 1 does not count as true.
    bool synchronized;
  } cases[] = {
      {"members at the top level",
       R"({"height":120,"target_height":0,"incoming_connections_count":2,"outgoing_connections_count":3,"synchronized":true})",
       "Node ready", 120, 0, 5, true},
      {"members wrapped in result",
       R"({"id":"0","jsonrpc":"2.0","result":{"height":121,"target_height":130,"incoming_connections_count":0,"outgoing_connections_count":1,"synchronized":false}})",
       "Syncing blockchain", 121, 130, 1, false},
      {"result that is no object",
       R"({"result":"OK","height":122,"outgoing_connections_count":2,"synchronized":true})", "Node ready", 122, 0, 2, true},
      {"synchronised before any peer",
       R"({"height":123,"incoming_connections_count":0,"outgoing_connections_count":0,"synchronized":true})",
       "Finding peers", 123, 0, 0, false},
      {"synchronised given as text", R"({"height":124,"outgoing_connections_count":2,"synchronized":"true"})",
       "Syncing blockchain", 124, 0, 2, false},
      {"synchronised given as a number", R"({"height":125,"outgoing_connections_count":2,"synchronized":1})",
       "Syncing blockchain", 125, 0, 2, false},
      {"numbers given as numeric texts",
       R"({"height":"126","target_height":"130","incoming_connections_count":"2","outgoing_connections_count":"3","synchronized":true})",
       "Node ready", 126, 130, 5, true},
      {"peer counts missing", R"({"height":127,"synchronized":true})", "Finding peers", 127, 0, 0, false},
      {"one peer count missing", R"({"height":128,"incoming_connections_count":4,"synchronized":true})", "Node ready",
       128, 0, 4, true},
      {"peer count that is no number",
       R"({"height":129,"incoming_connections_count":"many","outgoing_connections_count":1,"synchronized":true})",
       "Node ready", 129, 0, 1, true},
      // While the node does not answer, what it said last stays.
      {"node refuses", R"({"error":{"code":-9,"message":"core is busy"}})", "Starting local node", 129, 0, 1, true},
      {"node answers again", R"({"height":130,"outgoing_connections_count":1,"synchronized":false})",
       "Syncing blockchain", 130, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    node_->answer("/get_info", c.info);
    // The answer has to be in place before the poll, and the snapshot taken after it, since the
    // values compared below come from this one poll.
    runtime_->poll();
    const Snapshot status = runtime_->snapshot();
    EXPECT_EQ(status.state, c.state);
    EXPECT_EQ(status.height, c.height);
    EXPECT_EQ(status.targetHeight, c.targetHeight);
    EXPECT_EQ(status.peers, c.peers);
    EXPECT_EQ(status.synchronized, c.synchronized);
    // Holds for the refused call too: it moves the state back to "Starting local node" but is not
    // reported as an error.
    EXPECT_EQ(status.error, "");
  }
}

// The node stays synchronised with one peer throughout, so the state must read "Node ready" in
// each row, even when the mining call itself fails.
TEST_F(NodeAnswersTest, PollReadsMiningStatusOfAnyShape) {
  node_->answer("/get_info", R"({"height":1,"outgoing_connections_count":1,"synchronized":true})");
  const struct {
    const char* name;
    std::string status;
    // Takes a JSON true and nothing else; the text "true" and the number 1 both read as not
    // mining.
    bool mining;
    // Read independently of the mining flag, so a row can have 42.5 while not mining. Numeric
    // texts are parsed, "1.5e3" giving 1500, and a flag or a missing member gives 0. The values
    // are exact in binary, which lets the test compare doubles for equality.
    double hashRate;
  } cases[] = {
      {"plain", R"({"active":true,"speed":120.5})", true, 120.5},
      {"wrapped in result", R"({"result":{"active":false,"speed":0}})", false, 0},
      {"active and speed as texts", R"({"active":"true","speed":"42.5"})", false, 42.5},
      {"active as a number, speed as a flag", R"({"active":1,"speed":true})", false, 0},
      {"speed missing", R"({"active":true})", true, 0},
      {"speed as an exponent text", R"({"result":{"active":true,"speed":"1.5e3"}})", true, 1500},
      // A failed status call changes neither.
      {"node refuses", R"({"error":{"code":-1,"message":"busy"}})", true, 1500},
      {"not JSON", "mining", true, 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    node_->answer("/mining_status", c.status);
    runtime_->poll();
    const Snapshot status = runtime_->snapshot();
    EXPECT_EQ(status.mining, c.mining);
    EXPECT_EQ(status.hashRate, c.hashRate);
    EXPECT_EQ(status.state, "Node ready");
  }
}

// Tells a refused call from an answer without a usable address: the refusal keeps the address
// known so far, while a result whose address is missing or no text clears it. "address again" sits
// between the two clearing rows so that the last one has something to clear.
TEST_F(NodeAnswersTest, WalletPollTakesOnlyATextAsTheAddress) {
  // Port and password come from the runtime, because its poll calls the wallet there and with that
  // password.
  ScriptedEngine wallet(runtime_->walletPort(), rpcPassword(runtime_->walletArguments()));
  ASSERT_TRUE(wallet.listening()) << wallet.failure();
  const std::string address = "4SimAddress0001";
  const struct {
    const char* name;
    std::string answer;
    std::string address;
  } cases[] = {
      {"address given", R"({"id":"0","jsonrpc":"2.0","result":{"address":")" + address + R"("}})", address},
      {"call refused", R"({"id":"0","jsonrpc":"2.0","error":{"code":-13,"message":"No wallet file"}})", address},
      {"no address", R"({"id":"0","jsonrpc":"2.0","result":{}})", ""},
      {"address again", R"({"id":"0","jsonrpc":"2.0","result":{"address":")" + address + R"("}})", address},
      {"address that is no text", R"({"id":"0","jsonrpc":"2.0","result":{"address":42}})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wallet.answer("get_address", c.answer);
    runtime_->pollWallet();
    EXPECT_EQ(runtime_->snapshot().address, c.address);
  }
}

TEST_F(NodeAnswersTest, WalletActionsWithoutTheWalletEngineStartNothing) {
  // Built from the same name and suffix constants as the engine file, so the text compared stays
  // right where executables carry a suffix.
  const std::string missing = "the signed " + std::string(walletEngineName) + std::string(engineExecutableSuffix) +
                              " engine is missing from " + chain_->binDir().string();
  const std::string words = "w w w w w w w w w w w w w w w w w w w w w w w w w";
  const struct {
    const char* path;
    std::string body;
    bool keyFile;  // the action gets as far as the engine only with (open) or without (create, restore) a wallet
  } actions[] = {
      {"/api/wallet/create", passwordBody("a good password"), false},
      {"/api/wallet/restore", passwordBody("a good password", words), false},
      {"/api/wallet/open", passwordBody("a good password"), true},
  };
  // Taken before the actions, to show that a refused action is told to the caller and leaves the
  // runtime's state and error as they were.
  const Snapshot before = runtime_->snapshot();
  for (const auto& action : actions) {
    SCOPED_TRACE(action.path);
    // The open action comes last, so create and restore run before this file exists. The temporary
    // stream closes at the end of the statement, which puts the content on disk before the call.
    if (action.keyFile) std::ofstream(chain_->dataDir() / "wallet" / "primary.keys") << "keys";
    const auto response = call(action.path, action.body);
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(errorOf(response), missing);
  }
  EXPECT_TRUE(chain_->runningPrograms().empty()) << "a process was started";
  EXPECT_FALSE(std::filesystem::exists(chain_->dataDir() / "wallet.log")) << "the engine's log was opened";
  const Snapshot after = runtime_->snapshot();
  EXPECT_FALSE(after.walletOpen);
  EXPECT_EQ(after.state, before.state);
  EXPECT_EQ(after.error, before.error);
}

}  // namespace
}  // namespace lanvex::e2e
