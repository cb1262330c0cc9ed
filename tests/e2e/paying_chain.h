// The base of the tests that pay and are paid: the real launcher of a chain with a new wallet,
// mining until coins can be spent, previewing and confirming payments from the dashboard, and a
// second wallet engine on the same node to pay and be paid by.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "e2e/chain_fixture.h"
#include "e2e/second_wallet.h"

namespace lanvex::e2e {

inline const std::string walletPassword = "correct horse battery staple";
// Network blocks every half a simulated second: with the tests' time scale, sixty a second.
inline const std::string quickBlocks = "LANVEX_SIM_NODE_BLOCK_SECONDS=0.5\n";
inline constexpr std::chrono::seconds patience{60};

std::uint64_t uintOf(const boost::json::object& object, std::string_view key);

class PayingChainTest : public ChainTest {
 protected:
  // Starts the launcher with the engines' switches `faultsAtStart` gives, and creates its wallet.
  void SetUp() override;
  virtual std::string faultsAtStart() const { return ""; }
  void releaseChain() override;

  // Mines until a block pays the wallet, then lets the network's blocks unlock it.
  void mineSpendableCoins();
  // Waits until the whole balance can be spent, so that it no longer moves.
  void waitUntilAllUnlocked();
  // Starts the second wallet engine with a wallet of its own; its address goes to `address`.
  void startSecondWallet(std::string& address);

  // The history's entries of one kind.
  std::vector<boost::json::object> historyOf(const std::string& kind) const;
  testing::HttpReply preview(const std::string& address, const std::string& amount) const;
  testing::HttpReply confirm(const std::string& draft, const std::string& password) const;

  std::unique_ptr<LauncherRun> launcher_;
  std::unique_ptr<SecondWallet> second_;
  std::string address_;
};

}  // namespace lanvex::e2e
