// The real launcher against the simulated engines, paying and being paid: its wallet mines, sends
// to a second wallet engine on the same node and receives from it, and both histories and
// balances show it.
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "e2e/paying_chain.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

std::string errorOf(const testing::HttpReply& reply) { return textMember(jsonBody(reply), "error"); }

class WalletPaymentsTest : public PayingChainTest {
 protected:
  // How many relays the wallet engine was asked for: each is logged while the delay switch holds it.
  int relaysAsked() const { return occurrences(chain_->dataDir() / "wallet.log", "holding relay_tx"); }
};

TEST_F(WalletPaymentsTest, TwoWalletsOnOneChainPayEachOtherAndBothHistoriesShowIt) {
  ASSERT_NO_FATAL_FAILURE(mineSpendableCoins());
  std::string other;
  ASSERT_NO_FATAL_FAILURE(startSecondWallet(other));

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
