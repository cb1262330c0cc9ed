// The chain's notices from the real launcher against the simulated engines: blocks its miner finds
// and payments another wallet makes to it, each noticed once (a payment seen in the pool is not
// noticed again once it is in a block), amounts shown only once the user chose so, and a launcher
// started again on the same data noticing nothing old while its numbers go on.
#include <csignal>

#include <boost/json/array.hpp>
#include <boost/json/parse.hpp>

#include "e2e/paying_chain.h"
#include "notice/notice_memory_file.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

class ChainNoticesTest : public PayingChainTest {
 protected:
  // GET /api/notices?after=N.
  boost::json::object noticesAfter(std::uint64_t id) const {
    return jsonBody(launcher_->get("/api/notices?after=" + std::to_string(id)));
  }

  // The notices of this run of one kind.
  std::vector<boost::json::object> noticesOf(std::string_view kind) const {
    std::vector<boost::json::object> found;
    const auto held = noticesAfter(0);
    if (!held.contains("notices")) return found;
    for (const auto& notice : held.at("notices").as_array()) {
      if (textMember(notice.as_object(), "kind") == kind) found.push_back(notice.as_object());
    }
    return found;
  }

  // Lets the other wallet pay `amount` atomic units to this one; answers the transaction's hash.
  std::string paidByTheOtherWallet(std::uint64_t amount) {
    const auto paid = second_->call(
        "transfer", {{"destinations", boost::json::array{boost::json::object{{"amount", amount}, {"address", address_}}}},
                     {"account_index", 0},
                     {"priority", 1}});
    EXPECT_TRUE(paid) << paid.error().message;
    return paid ? textMember(*paid, "tx_hash") : "";
  }

  // The height up to which the launcher has read the wallet's arrivals, from its memory.
  std::uint64_t heightSeen() const {
    const auto memory = readNoticeMemory(chain_->dataDir());
    return memory && *memory ? (*memory)->height : 0;
  }

  void restartLauncher() {
    launcher_->signal(SIGTERM);
    ASSERT_TRUE(launcher_->waitForExit(30s));
    launcher_ = LauncherRun::start(*chain_, chain_->root() / "launcher-again.log");
    ASSERT_TRUE(launcher_);
    ASSERT_EQ(launcher_->post("/api/wallet/open", passwordBody(walletPassword)).status, 200);
  }
};

TEST_F(ChainNoticesTest, BlocksAndPaymentsAreNoticedOnceAndARestartNoticesNothingOld) {
  const std::string chainName = chain_->manifest().chainName;
  const std::string ticker = chain_->manifest().ticker;
  // What a new wallet lists is its past.
  EXPECT_EQ(noticesAfter(0), boost::json::parse(R"({"latest":0,"notices":[]})").as_object());

  ASSERT_NO_FATAL_FAILURE(mineSpendableCoins());
  const std::size_t mined = historyOf("mined").size();
  ASSERT_GE(mined, 1u);
  ASSERT_TRUE(eventually([&] { return noticesOf("block").size() == mined; }, patience)) << noticesAfter(0);
  for (const auto& notice : noticesOf("block")) {
    EXPECT_EQ(textMember(notice, "title"), "Block found");
    EXPECT_EQ(textMember(notice, "body"), chainName + ": your miner found a block.");
  }

  // Coins for the other wallet: what this one sends is no notice.
  std::string other;
  ASSERT_NO_FATAL_FAILURE(startSecondWallet(other));
  const auto previewed = preview(other, "1");
  ASSERT_EQ(previewed.status, 200) << previewed.body;
  const auto sent = confirm(textMember(jsonBody(previewed), "draft"), walletPassword);
  ASSERT_EQ(sent.status, 200) << sent.body;
  ASSERT_TRUE(eventually(
      [&] {
        const auto balance = second_->call("get_balance", {{"account_index", 0}});
        return balance && uintOf(*balance, "unlocked_balance") == 1'000'000'000'000u;
      },
      patience));

  // A payment held in the pool is noticed there...
  chain_->setFaults(quickBlocks + "LANVEX_SIM_NODE_HOLD_POOL=1\n");
  const std::string pooled = paidByTheOtherWallet(500'000'000'000);
  ASSERT_TRUE(eventually([&] { return noticesOf("payment").size() == 1; }, patience)) << noticesAfter(0);
  EXPECT_EQ(textMember(noticesOf("payment")[0], "title"), "Payment received");
  EXPECT_EQ(textMember(noticesOf("payment")[0], "body"), chainName + ": a payment reached your wallet.");
  ASSERT_FALSE(historyOf("incoming").empty());

  // ...and not again once a block holds it, read since.
  chain_->setFaults(quickBlocks);
  std::uint64_t blockHeight = 0;
  ASSERT_TRUE(eventually(
      [&] {
        for (const auto& entry : historyOf("received")) {
          if (textMember(entry, "txHash") == pooled) blockHeight = uintOf(entry, "height");
        }
        return blockHeight != 0 && heightSeen() >= blockHeight;
      },
      patience));
  EXPECT_EQ(noticesOf("payment").size(), 1u);

  // Amounts once the user chose to see them, exact in the chain's coin.
  ASSERT_EQ(launcher_->post("/api/notice-settings", R"({"showAmounts":true})").status, 200);
  ASSERT_NO_FATAL_FAILURE(paidByTheOtherWallet(250'000'000'000));
  ASSERT_TRUE(eventually([&] { return noticesOf("payment").size() == 2; }, patience)) << noticesAfter(0);
  EXPECT_EQ(textMember(noticesOf("payment")[1], "body"), chainName + ": 0.25 " + ticker + " received.");
  ASSERT_TRUE(eventually([&] { return !historyOf("received").empty() && historyOf("incoming").empty(); }, patience));
  const std::uint64_t latest = uintOf(noticesAfter(0), "latest");
  EXPECT_EQ(latest, mined + 2);

  // Started again on the same data, the launcher notices nothing old, and its numbers go on.
  ASSERT_NO_FATAL_FAILURE(restartLauncher());
  EXPECT_EQ(noticesAfter(0), (boost::json::object{{"latest", latest}, {"notices", boost::json::array{}}}));
  const double before = number(launcher_->status(), "balance");
  chain_->setFaults("LANVEX_SIM_NODE_BLOCK_SECONDS=1000000\n");
  ASSERT_TRUE(launcher_->waitForStatus([](const auto& status) { return textMember(status, "state") == "Node ready"; },
                                       patience));
  ASSERT_EQ(launcher_->post("/api/mining/start", R"({"threads":1})").status, 200);
  ASSERT_TRUE(launcher_->waitForStatus([&](const auto& status) { return number(status, "balance") > before; }, patience));
  ASSERT_EQ(launcher_->post("/api/mining/stop").status, 200);
  const std::size_t minedSince = historyOf("mined").size() - mined;
  ASSERT_TRUE(eventually([&] { return noticesOf("block").size() == minedSince; }, patience)) << noticesAfter(0);
  const auto held = noticesAfter(0).at("notices").as_array();
  ASSERT_EQ(held.size(), minedSince) << noticesAfter(0);
  EXPECT_EQ(uintOf(held[0].as_object(), "id"), latest + 1);
  EXPECT_TRUE(textMember(held[0].as_object(), "body").starts_with(chainName + ": your miner found a block: "))
      << "the choice outlives the launcher";
  EXPECT_TRUE(textMember(held[0].as_object(), "body").ends_with(" " + ticker));
}

// A wallet with a past, made while its node still catches up: old rewards and payments the engine
// lists from the start are taken in as seen, never noticed, however the node's height moves.
class NoticesOfAWalletWithAPast : public ChainNoticesTest {
 protected:
  static constexpr std::string_view past = "LANVEX_SIM_WALLET_SEEDED_TRANSFERS=20\n";
  std::string faultsAtStart() const override { return std::string(past); }
};

TEST_F(NoticesOfAWalletWithAPast, ItsPastIsNoNoticeThoughItOpenedBeforeTheNodeCaughtUp) {
  ASSERT_NE(textMember(launcher_->status(), "state"), "Node ready") << "the wallet was made on a node already caught up";
  ASSERT_TRUE(launcher_->waitForStatus([](const auto& status) { return textMember(status, "state") == "Node ready"; },
                                       patience));
  ASSERT_TRUE(eventually([&] { return heightSeen() > 0; }, patience));
  // Readings block after block: each poll that finds two seconds of the network's blocks reads
  // the wallet again.
  chain_->setFaults(std::string(past) + quickBlocks);
  const auto height = [&] { return static_cast<std::uint64_t>(number(launcher_->status(), "height")); };
  for (int poll = 0; poll < 2; ++poll) {
    const std::uint64_t from = height();
    ASSERT_TRUE(eventually([&] { return height() > from + 120; }, patience));
  }
  EXPECT_EQ(noticesAfter(0), boost::json::parse(R"({"latest":0,"notices":[]})").as_object());
}

}  // namespace
}  // namespace lanvex::e2e
