/*
 * Drives a launcher through its HTTP API so that a test's wallet can earn coins and then pay.
 * SetUp comes first, since the other steps use the launcher it starts and the address it stores.
 * Mining leaves a fully unlocked balance behind, and payments are then previewed and confirmed as
 * raw replies for the test to judge.
 */
#include "e2e/paying_chain.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace lanvex::e2e {

// A missing key or a value that is no number reads as 0, but a negative or fractional number makes
// to_number throw.
std::uint64_t uintOf(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  return value != nullptr && value->is_number() ? value->to_number<std::uint64_t>() : 0;
}

void PayingChainTest::SetUp() {
  ChainTest::SetUp();
  chain_->setFaults(faultsAtStart());
  launcher_ = LauncherRun::start(*chain_, chain_->root() / "launcher.log");
  ASSERT_TRUE(launcher_);
  ASSERT_EQ(launcher_->post("/api/wallet/create", passwordBody(walletPassword)).status, 200);
  address_ = textMember(launcher_->status(), "address");
}

void PayingChainTest::releaseChain() {
  // The second wallet goes before the launcher, as it was started against this chain's node.
  // Either pointer may still be empty here, and reset then does nothing.
  second_.reset();
  launcher_.reset();
}

void PayingChainTest::mineSpendableCoins() {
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
  // With a lock of sixty blocks, 51 left still passes, so up to nine more blocks may follow the
  // reward.
  EXPECT_GT(uintOf(newest, "unlocksInBlocks"), 50u);
  EXPECT_EQ(textMember(newest, "address"), address_);

  // Only now may blocks come fast: at sixty a second the lock would run out in about a second,
  // before the checks above.
  chain_->setFaults(quickBlocks);
  ASSERT_NO_FATAL_FAILURE(waitUntilAllUnlocked());
}

void PayingChainTest::waitUntilAllUnlocked() {
  ASSERT_TRUE(launcher_->waitForStatus(
      [](const auto& status) {
        // Without the first condition an empty wallet would pass at once, as 0 equals 0.
        return number(status, "balance") > 0 && number(status, "unlockedBalance") == number(status, "balance");
      },
      patience));
}

// The address is an out-parameter because ASSERT macros need a function returning void.
void PayingChainTest::startSecondWallet(std::string& address) {
  const pid_t nodePid = chain_->engineProcess(nodeEngineName);
  ASSERT_NE(nodePid, 0);
  second_ = std::make_unique<SecondWallet>(*chain_, nodePid);
  ASSERT_TRUE(second_->started());
  // The new engine may not answer yet, so a harmless call is repeated before the wallet is
  // created.
  ASSERT_TRUE(eventually([&] { return static_cast<bool>(second_->call("get_version")); }, patience));
  ASSERT_TRUE(second_->call("create_wallet", {{"filename", "other"}, {"password", ""}, {"language", "English"}}));
  address = textMember(*second_->call("get_address"), "address");
}

// Reads page 1 alone, so entries on later pages are not found.
std::vector<boost::json::object> PayingChainTest::historyOf(const std::string& kind) const {
  std::vector<boost::json::object> found;
  const auto page = jsonBody(launcher_->get("/api/wallet/transfers?page=1"));
  for (const auto& entry : page.at("transfers").as_array()) {
    if (textMember(entry.as_object(), "kind") == kind) found.push_back(entry.as_object());
  }
  return found;
}

testing::HttpReply PayingChainTest::preview(const std::string& address, const std::string& amount) const {
  return launcher_->post("/api/wallet/transfer/preview",
                         boost::json::serialize(boost::json::object{{"address", address}, {"amount", amount}, {"priority", 2}}));
}

// The password is passed in, so a test can also send a wrong one.
testing::HttpReply PayingChainTest::confirm(const std::string& draft, const std::string& password) const {
  return launcher_->post("/api/wallet/transfer/confirm",
                         boost::json::serialize(boost::json::object{{"draft", draft}, {"password", password}}));
}

}  // namespace lanvex::e2e
