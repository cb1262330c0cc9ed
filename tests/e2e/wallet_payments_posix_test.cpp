// The real launcher against the simulated engines, paying and being paid: its wallet mines, sends
// to a second wallet engine on the same node and receives from it, and both histories and
// balances show it. The second wallet is started by the test with the node's login read from the
// node's command line, as any program of the same user could.
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "e2e/chain_fixture.h"
#include "rpc/digest_client.h"
#include "rpc/request_body.h"
#include "rpc/rpc_decode.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

const std::string walletPassword = "correct horse battery staple";
// Network blocks every half a simulated second: with the tests' time scale, sixty a second.
const std::string quickBlocks = "LANVEX_SIM_NODE_BLOCK_SECONDS=0.5\n";
constexpr auto patience = 60s;

std::string errorOf(const testing::HttpReply& reply) { return textMember(jsonBody(reply), "error"); }

std::uint64_t uintOf(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  return value != nullptr && value->is_number() ? value->to_number<std::uint64_t>() : 0;
}

// A second wallet engine on the launcher's node, driven over its own JSON-RPC.
class SecondWallet {
 public:
  SecondWallet(const ChainDirectory& chain, pid_t nodePid) : client_("lanvex", "second wallet rpc", 30s) {
    const auto node = commandLineOf(nodePid);
    const auto port = availablePort();
    if (!port) return;
    url_ = "http://127.0.0.1:" + std::to_string(*port) + "/json_rpc";
    std::filesystem::create_directories(chain.root() / "second-wallet");
    auto started = ChildProcess::start(
        chain.binDir() / std::string(walletEngineName),
        {"--wallet-dir", (chain.root() / "second-wallet").string(), "--daemon-address",
         "127.0.0.1:" + argumentAfter(node, "--rpc-bind-port"), "--daemon-login", argumentAfter(node, "--rpc-login"),
         "--rpc-bind-ip", "127.0.0.1", "--rpc-bind-port", std::to_string(*port), "--rpc-login",
         "lanvex:second wallet rpc", "--trusted-daemon", "--non-interactive", "--no-initial-sync"},
        chain.root() / "second-wallet.log");
    if (started) process_.emplace(std::move(*started));
  }
  ~SecondWallet() {
    if (!process_) return;
    process_->kill();
    (void)process_->wait();
  }

  bool started() const { return process_.has_value(); }

  Result<boost::json::object> call(const std::string& method, const boost::json::object& params = {}) const {
    auto answer = decodeRPC(client_.post(url_, rpcRequestBody(method, params)));
    if (!answer) return answer;
    return answer->at("result").as_object();
  }

 private:
  DigestClient client_;
  std::string url_;
  std::optional<ChildProcess> process_;
};

class WalletPaymentsTest : public ChainTest {
 protected:
  void SetUp() override {
    ChainTest::SetUp();
    launcher_ = LauncherRun::start(*chain_, chain_->root() / "launcher.log");
    ASSERT_TRUE(launcher_);
    ASSERT_EQ(launcher_->post("/api/wallet/create", passwordBody(walletPassword)).status, 200);
    address_ = textMember(launcher_->status(), "address");
  }
  void releaseChain() override {
    second_.reset();
    launcher_.reset();
  }

  // Mines until a block pays the wallet, then lets the network's blocks unlock it.
  void mineSpendableCoins() {
    // No block of the network's meanwhile: only the few the miner finds pass before the history
    // is read, however slowly this machine runs.
    chain_->setFaults("LANVEX_SIM_NODE_BLOCK_SECONDS=1000000\n");
    ASSERT_TRUE(launcher_->waitForStatus([](const auto& status) { return textMember(status, "state") == "Node ready"; },
                                         patience));
    ASSERT_EQ(launcher_->post("/api/mining/start", R"({"threads":1})").status, 200);
    ASSERT_TRUE(launcher_->waitForStatus([](const auto& status) { return number(status, "balance") > 0; }, patience));
    ASSERT_EQ(launcher_->post("/api/mining/stop").status, 200);

    // A mined reward stays locked for sixty blocks, and the history says so.
    const auto history = jsonBody(launcher_->get("/api/wallet/transfers?page=1"));
    const auto& newest = history.at("transfers").as_array().at(0).as_object();
    EXPECT_EQ(textMember(newest, "kind"), "mined");
    EXPECT_EQ(newest.at("locked"), true);
    EXPECT_GT(uintOf(newest, "unlocksInBlocks"), 50u);
    EXPECT_EQ(textMember(newest, "address"), address_);

    chain_->setFaults(quickBlocks);
    ASSERT_NO_FATAL_FAILURE(waitUntilAllUnlocked());
  }

  // Waits until the whole balance can be spent, so that it no longer moves.
  void waitUntilAllUnlocked() {
    ASSERT_TRUE(launcher_->waitForStatus(
        [](const auto& status) {
          return number(status, "balance") > 0 && number(status, "unlockedBalance") == number(status, "balance");
        },
        patience));
  }

  // How many relays the wallet engine was asked for: each is logged while the delay switch holds it.
  int relaysAsked() const { return occurrences(chain_->dataDir() / "wallet.log", "holding relay_tx"); }

  // The history's entries of one kind.
  std::vector<boost::json::object> historyOf(const std::string& kind) const {
    std::vector<boost::json::object> found;
    const auto page = jsonBody(launcher_->get("/api/wallet/transfers?page=1"));
    for (const auto& entry : page.at("transfers").as_array()) {
      if (textMember(entry.as_object(), "kind") == kind) found.push_back(entry.as_object());
    }
    return found;
  }

  testing::HttpReply preview(const std::string& address, const std::string& amount) const {
    return launcher_->post("/api/wallet/transfer/preview",
                           boost::json::serialize(boost::json::object{{"address", address}, {"amount", amount}, {"priority", 2}}));
  }
  testing::HttpReply confirm(const std::string& draft, const std::string& password) const {
    return launcher_->post("/api/wallet/transfer/confirm",
                           boost::json::serialize(boost::json::object{{"draft", draft}, {"password", password}}));
  }

  std::unique_ptr<LauncherRun> launcher_;
  std::unique_ptr<SecondWallet> second_;
  std::string address_;
};

TEST_F(WalletPaymentsTest, TwoWalletsOnOneChainPayEachOtherAndBothHistoriesShowIt) {
  ASSERT_NO_FATAL_FAILURE(mineSpendableCoins());
  const pid_t nodePid = chain_->engineProcess(nodeEngineName);
  ASSERT_NE(nodePid, 0);
  second_ = std::make_unique<SecondWallet>(*chain_, nodePid);
  ASSERT_TRUE(second_->started());
  ASSERT_TRUE(eventually([&] { return static_cast<bool>(second_->call("get_version")); }, patience));
  ASSERT_TRUE(second_->call("create_wallet", {{"filename", "other"}, {"password", ""}, {"language", "English"}}));
  const std::string other = textMember(*second_->call("get_address"), "address");

  // The payment is built and priced, but nothing leaves before the confirmation.
  chain_->setFaults(quickBlocks + "LANVEX_SIM_NODE_HOLD_POOL=1\n");
  const auto previewed = preview(other, "1.25");
  ASSERT_EQ(previewed.status, 200) << previewed.body;
  const auto draft = jsonBody(previewed);
  EXPECT_EQ(uintOf(draft, "amount"), 1'250'000'000'000u);
  EXPECT_GT(uintOf(draft, "fee"), 0u);
  EXPECT_EQ(uintOf(draft, "total"), uintOf(draft, "amount") + uintOf(draft, "fee"));
  EXPECT_EQ(uintOf(draft, "transactions"), 1u);
  EXPECT_EQ(textMember(draft, "address"), other);
  EXPECT_TRUE(historyOf("pending").empty());

  // A wrong password sends nothing and leaves both the wallet open and the draft waiting.
  const auto wrong = confirm(textMember(draft, "draft"), "not the right password");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(errorOf(wrong), "wrong wallet password");
  EXPECT_TRUE(flag(launcher_->status(), "walletOpen"));
  const auto sent = confirm(textMember(draft, "draft"), walletPassword);
  ASSERT_EQ(sent.status, 200) << sent.body;
  const auto hashes = jsonBody(sent).at("txHashes").as_array();
  ASSERT_EQ(hashes.size(), 1u);
  const std::string hash(hashes[0].as_string());
  const auto again = confirm(textMember(draft, "draft"), walletPassword);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(errorOf(again), "this payment is no longer waiting; preview it again");

  // Held in the pool: pending here, in the pool there.
  const auto pending = historyOf("pending");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(textMember(pending[0], "txHash"), hash);
  const auto pool = second_->call("get_transfers", {{"pool", true}});
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->at("pool").as_array().size(), 1u);

  chain_->setFaults(quickBlocks);
  ASSERT_TRUE(eventually([&] { return historyOf("sent").size() == 1; }, patience));
  EXPECT_EQ(textMember(historyOf("sent")[0], "txHash"), hash);
  ASSERT_TRUE(eventually(
      [&] {
        const auto balance = second_->call("get_balance", {{"account_index", 0}});
        return balance && uintOf(*balance, "unlocked_balance") == 1'250'000'000'000u;
      },
      patience));

  // And back, to a subaddress the launcher made for this payer.
  const auto made = launcher_->post("/api/wallet/addresses", R"({"label":"from the other wallet"})");
  ASSERT_EQ(made.status, 200);
  const std::string subaddress = textMember(jsonBody(made), "address");
  const double before = number(launcher_->status(), "balance");
  const auto paid = second_->call("transfer", {{"destinations", boost::json::array{boost::json::object{
                                                                  {"amount", 500'000'000'000}, {"address", subaddress}}}},
                                               {"account_index", 0},
                                               {"priority", 1}});
  ASSERT_TRUE(paid) << paid.error().message;
  ASSERT_TRUE(eventually([&] { return historyOf("received").size() == 1; }, patience));
  const auto received = historyOf("received")[0];
  EXPECT_EQ(uintOf(received, "amount"), 500'000'000'000u);
  EXPECT_EQ(textMember(received, "address"), subaddress);
  EXPECT_EQ(textMember(received, "label"), "from the other wallet");
  EXPECT_TRUE(launcher_->waitForStatus([&](const auto& status) { return number(status, "balance") > before; }, patience));
  const auto listed = jsonBody(launcher_->get("/api/wallet/addresses")).at("addresses").as_array();
  EXPECT_EQ(listed.back().at("used"), true);

  // Everything, when coins lie at the primary address and at a subaddress, is all of them.
  ASSERT_NO_FATAL_FAILURE(waitUntilAllUnlocked());
  const auto everything = launcher_->post("/api/wallet/transfer/preview",
                                          R"({"address":")" + other + R"(","all":true,"priority":1})");
  ASSERT_EQ(everything.status, 200) << everything.body;
  EXPECT_EQ(uintOf(jsonBody(everything), "total"), static_cast<std::uint64_t>(number(launcher_->status(), "balance")));

  // The export holds every kind, in coin units.
  const std::string csv = launcher_->get("/api/wallet/transfers.csv").body;
  EXPECT_NE(csv.find(",sent,1.250000000000,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",received,0.500000000000,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",mined,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",from the other wallet\r\n"), std::string::npos) << csv;
}

TEST_F(WalletPaymentsTest, ARelayThatFailsIsNeverTriedAgainAndOverspendingIsTheEnginesToRefuse) {
  ASSERT_NO_FATAL_FAILURE(mineSpendableCoins());
  const auto unlocked = static_cast<std::uint64_t>(number(launcher_->status(), "unlockedBalance"));
  const std::string oneUnitTooMuch = std::to_string((unlocked + 1) / 1'000'000'000'000) + "." + [&] {
    std::string fraction = std::to_string((unlocked + 1) % 1'000'000'000'000);
    return std::string(12 - fraction.size(), '0') + fraction;
  }();
  const auto tooMuch = preview(address_, oneUnitTooMuch);
  EXPECT_EQ(tooMuch.status, 400);
  EXPECT_FALSE(errorOf(tooMuch).empty());

  // The smallest unit is a payment too, whose fee is far above a tenth of it.
  const auto tiny = preview(address_, "0.000000000001");
  ASSERT_EQ(tiny.status, 200) << tiny.body;
  EXPECT_GT(uintOf(jsonBody(tiny), "fee"), 1u);

  const auto everything = launcher_->post("/api/wallet/transfer/preview",
                                          R"({"address":")" + address_ + R"(","all":true,"priority":1})");
  ASSERT_EQ(everything.status, 200) << everything.body;
  EXPECT_EQ(uintOf(jsonBody(everything), "total"), static_cast<std::uint64_t>(number(launcher_->status(), "unlockedBalance")));

  // Each relay asked of the engine is counted, also one that fails.
  const std::string countRelays = "LANVEX_SIM_WALLET_DELAY_CALLS=relay_tx\nLANVEX_SIM_WALLET_DELAY_MS=1\n";
  const auto draft = textMember(jsonBody(preview(address_, "1")), "draft");
  chain_->setFaults(quickBlocks + countRelays + "LANVEX_SIM_WALLET_ERROR_CALLS=relay_tx\n");
  const auto failed = confirm(draft, walletPassword);
  EXPECT_EQ(failed.status, 502);
  EXPECT_EQ(errorOf(failed), "simulated failure of relay_tx");
  EXPECT_EQ(relaysAsked(), 1);
  chain_->setFaults(quickBlocks + countRelays);
  EXPECT_EQ(confirm(draft, walletPassword).status, 409);
  EXPECT_EQ(relaysAsked(), 1);
  EXPECT_TRUE(historyOf("pending").empty());
  EXPECT_TRUE(historyOf("sent").empty());

  // A payment that goes out is relayed once.
  const auto sent = confirm(textMember(jsonBody(preview(address_, "1")), "draft"), walletPassword);
  EXPECT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(relaysAsked(), 2);
}

}  // namespace
}  // namespace lanvex::e2e
