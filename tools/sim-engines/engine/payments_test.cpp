// Addresses, fees, locks and transactions of the simulated chain, driven without processes.

#include <gtest/gtest.h>

#include "engine/node_state.h"
#include "engine/sim_address.h"
#include "engine/transaction_builder.h"
#include "engine/transaction_metadata.h"
#include "engine/wallet_view.h"

namespace lanvex::sim {
namespace {

// Two different seeds give two unrelated wallets, one to pay and one to be paid; the addresses
// below are derived from them and so must come after them.
const WalletSeed payerSeed{1, 2, 3};
const WalletSeed payeeSeed{4, 5, 6};
const std::string payer = primaryAddress(payerSeed);
const std::string payee = primaryAddress(payeeSeed);

TEST(SimAddress, KindsAreTellableApartAndAChecksumCatchesEveryTypo) {
  const std::string sub = subaddressOf(payerSeed, 1);
  const std::string integrated = *integratedAddress(payer, "0123456789abcdef");
  // Index 0 is the primary address itself, which lets walletOf below ask for both addresses
  // through subaddressOf.
  EXPECT_EQ(subaddressOf(payerSeed, 0), payer);
  EXPECT_NE(subaddressOf(payerSeed, 2), sub);
  EXPECT_NE(subaddressOf(payeeSeed, 1), sub);
  // An empty kind marks an address that must be refused. The changed-character rows pick a
  // replacement that differs from what is there, 'a' becoming 'b' and anything else 'a', so the
  // typo is real whatever the address holds.
  const struct {
    std::string address;
    std::optional<AddressKind> kind;
  } cases[] = {
      {payer, AddressKind::primary},
      {sub, AddressKind::subaddress},
      {integrated, AddressKind::integrated},
      {payer.substr(0, 10) + (payer[10] == 'a' ? "b" : "a") + payer.substr(11), std::nullopt},  // one changed
      {payer.substr(0, 20) + payer.substr(21), std::nullopt},                                    // one dropped
      {payer.substr(0, 20) + "0" + payer.substr(20), std::nullopt},                              // one added
      {"LVS" + payer.substr(3), std::nullopt},                                                   // another prefix
      {payer.substr(0, payer.size() - 1) + (payer.back() == '0' ? "1" : "0"), std::nullopt},    // checksum changed
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const std::optional<ParsedAddress> parsed = parseAddress(c.address);
    // Must stop the test on a mismatch: the next line reads c.kind whenever parsing succeeded,
    // which is valid only if both are present.
    ASSERT_EQ(parsed.has_value(), c.kind.has_value());
    if (parsed) EXPECT_EQ(parsed->kind, *c.kind);
  }
  EXPECT_EQ(parseAddress(integrated)->paysTo, payer) << "an integrated address pays its standard address";
  EXPECT_EQ(parseAddress(integrated)->paymentId, "0123456789abcdef");
  EXPECT_FALSE(integratedAddress(sub, "0123456789abcdef")) << "only a standard address has integrated ones";
  // A payment id of 4 digits is refused; the accepted one above has 16.
  EXPECT_FALSE(integratedAddress(payer, "0123"));
}

TEST(TransactionFees, FollowTheWeightAndThePriority) {
  EXPECT_EQ(feeMultiplier(0), 1u) << "the default is the lowest priority";
  EXPECT_EQ(feeMultiplier(1), 1u);
  EXPECT_EQ(feeMultiplier(2), 5u);
  EXPECT_EQ(feeMultiplier(3), 25u);
  EXPECT_EQ(feeMultiplier(4), 1000u);
  // Priorities end at 4; a higher one has no multiplier at all instead of falling back to the
  // largest.
  EXPECT_FALSE(feeMultiplier(5));
  EXPECT_LT(transactionWeight(1, 2), transactionWeight(2, 2));
  EXPECT_EQ(transactionWeight(3, 1), transactionWeight(3, 2)) << "a lone output counts as two";
  EXPECT_LT(transactionFee(1, 2, 1), transactionFee(4, 2, 1)) << "more inputs, a higher fee";
  // Equality, not a rough ratio: rounding to the fee quantum must not disturb the factor of 25.
  EXPECT_EQ(transactionFee(2, 2, 25), 25 * transactionFee(2, 2, 1));
  EXPECT_EQ(transactionFee(1, 2, 1) % feeQuantum, 0u);
}

std::vector<OwnedOutput> outputsOf(std::size_t count, std::uint64_t amount) {
  std::vector<OwnedOutput> outputs;
  // The index goes into the id, so outputs of equal amount stay distinct and can be spent
  // separately.
  for (std::size_t index = 0; index < count; ++index) outputs.push_back({outputId("src", index), amount, 0, 0});
  return outputs;
}

TEST(TransactionBuilder, SpendsWhatCoversTheAmountAndFeeAndSplitsALargeSweep) {
  const std::vector<OwnedOutput> outputs = outputsOf(40, NodeState::blockReward);
  const auto paid = buildTransfer(outputs, {{payee, 3 * NodeState::blockReward, "", false}}, payer, 5);
  // Two layers are checked: the outer result fails on an error, while the inner value is empty
  // when the outputs cannot cover amount and fee.
  ASSERT_TRUE(paid && *paid);
  const ChainTransaction& transfer = (*paid)->transaction;
  EXPECT_EQ(transfer.inputs.size(), 4u) << "three rewards do not cover the fee too";
  EXPECT_EQ(transfer.fee, transactionFee(4, 2, 5));
  ASSERT_EQ(transfer.outputs.size(), 2u);
  EXPECT_TRUE(transfer.outputs[1].change);
  // Four rewards go in and three are paid, so one reward less the fee comes back to the payer as
  // change.
  EXPECT_EQ(transfer.outputs[1].amount, NodeState::blockReward - transfer.fee);
  // Two outputs of 10 make 20, enough for the 15 but leaving only 5 for the fee. That is an empty
  // value, not an error, hence the dereference.
  EXPECT_FALSE(*buildTransfer(outputsOf(2, 10), {{payee, 15, "", false}}, payer, 1)) << "nothing covers the fee";

  // The destination's amount of 0 is not what gets paid: a sweep works out each amount from its
  // inputs less the fee.
  const auto sweeps = buildSweep(outputs, {payee, 0, "", false}, 1);
  ASSERT_TRUE(sweeps);
  // 40 / 16 is 2.5, so a third transaction is needed for the rest.
  ASSERT_EQ(sweeps->size(), 3u) << "40 outputs at 16 inputs a transaction";
  std::uint64_t moved = 0;
  for (const BuiltTransaction& sweep : *sweeps) {
    EXPECT_LE(sweep.transaction.inputs.size(), maxInputsPerTransaction);
    moved += sweep.transaction.outputs.at(0).amount + sweep.transaction.fee;
  }
  // Amounts and fees together must equal all 40 inputs, so no output is skipped, spent twice or
  // lost in the split.
  EXPECT_EQ(moved, 40 * NodeState::blockReward);

  const std::string metadata = transactionMetadata(payerSeed, sweeps->front());
  // Metadata carries a built transaction as text and gives back the same one, but only under the
  // seed that made it; the next check tries the other seed.
  EXPECT_EQ(transactionFromMetadata(payerSeed, metadata)->transaction.hash, sweeps->front().transaction.hash);
  EXPECT_EQ(transactionFromMetadata(payeeSeed, metadata).error().message, "Failed to parse tx metadata.")
      << "another wallet's transaction";
  EXPECT_EQ(transactionFromMetadata(payerSeed, "zz").error().message, "Failed to parse hex.");
}

// A synchronised node on which `payer` has mined `blocks` blocks, `seconds` into its run.
NodeState nodeWithRewards(double& seconds, int blocks) {
  NodeState node({});
  node.advanceTo(seconds = 40);
  EXPECT_TRUE(node.startMining(payer, 4, 8));
  // Steps of 1 s are shorter than a block takes, and minedBlock adds 0 or 1, so the loop ends on
  // the wanted number of blocks however long they take.
  for (int found = 0; found < blocks;) found += node.advanceTo(seconds += 1).minedBlock;
  // Mining ends here so that later advances in a test bring network blocks but no further rewards
  // to upset the expected balances.
  EXPECT_TRUE(node.stopMining());
  return node;
}

WalletView walletOf(const NodeState& node, const WalletSeed& seed) {
  // Maps each address to its index in the wallet, which is how a transfer gets its `subaddress`
  // number; the addresses asked for below must match these keys.
  std::unordered_map<std::string, std::uint32_t> indices{{primaryAddress(seed), 0}, {subaddressOf(seed, 1), 1}};
  return viewWallet(indices, node.info().height, node.transactionsFor({subaddressOf(seed, 0), subaddressOf(seed, 1)}));
}

TEST(ChainLocks, RewardsUnlockAfterSixtyBlocksPaymentsAfterTenAndThePoolWaitsWhenHeld) {
  double seconds = 0;
  NodeState node = nodeWithRewards(seconds, 2);
  const ChainPace quick{.blockSeconds = 1};
  // Blocks still arrive every second, but transactions stay in the pool, which makes the
  // unconfirmed state observable.
  const ChainPace held{.blockSeconds = 1, .holdPool = true};
  WalletView payerView = walletOf(node, payerSeed);
  ASSERT_EQ(payerView.transfers.size(), 2u);
  EXPECT_EQ(payerView.transfers[0].kind, TransferKind::block);
  EXPECT_EQ(payerView.transfers[0].unlockTime, payerView.transfers[0].height + 60);
  EXPECT_TRUE(payerView.transfers[0].locked);
  EXPECT_EQ(payerView.unlockedBalance(), 0u);
  while (walletOf(node, payerSeed).transfers[0].locked) node.advanceTo(seconds += 1, quick);
  // The loop above adds one block a second and looks after each, so it stops at the first height
  // where the reward is free.
  EXPECT_EQ(node.info().height, payerView.transfers[0].height + 60) << "unlocked at exactly 60 confirmations";
  payerView = walletOf(node, payerSeed);
  EXPECT_EQ(payerView.unlockedBalance(), NodeState::blockReward) << "the second reward is a block younger";

  const std::string payeeSub = subaddressOf(payeeSeed, 1);
  const auto built = buildTransfer(payerView.unspent, {{payeeSub, 500'000'000'000, "", false}}, payer, 1);
  ASSERT_TRUE(built && *built);
  const ChainTransaction transfer = (*built)->transaction;
  ASSERT_TRUE(node.submit(transfer));
  EXPECT_TRUE(node.submit(transfer)) << "the same transaction again changes nothing";
  // payerView still dates from before the submit, so this transfer is built on an output that the
  // first one already spends.
  const auto rival = buildTransfer(payerView.unspent, {{payee, 1, "", false}}, payer, 1);
  ASSERT_TRUE(rival && *rival);
  EXPECT_EQ(node.submit((*rival)->transaction).error().message, "double spend");

  node.advanceTo(seconds += 5, held);
  // Five blocks have passed in the 5 s, yet the held transfer is still waiting.
  EXPECT_EQ(node.info().poolSize, 1u);
  WalletView payeeView = walletOf(node, payeeSeed);
  ASSERT_EQ(payeeView.transfers.size(), 1u);
  EXPECT_EQ(payeeView.transfers[0].kind, TransferKind::pool);
  EXPECT_EQ(payeeView.transfers[0].subaddress, 1u);
  // A pool transfer is in no block yet, so its height reads 0.
  EXPECT_EQ(payeeView.transfers[0].height, 0u);
  EXPECT_EQ(payeeView.balance(), 500'000'000'000u) << "the pool counts, locked";
  EXPECT_EQ(payeeView.unlockedBalance(), 0u);
  payerView = walletOf(node, payerSeed);
  // The same unmined transaction is `pending` to its sender and `pool` to its receiver; once mined
  // they become `out` and `in`.
  EXPECT_EQ(payerView.transfers.back().kind, TransferKind::pending);
  EXPECT_EQ(payerView.transfers.back().destinations.at(0).address, payeeSub);
  // Only the amount and the fee leave the balance. Counting the spent input without its change
  // would make it drop by a whole reward.
  EXPECT_EQ(payerView.balance(), 2 * NodeState::blockReward - 500'000'000'000 - transfer.fee)
      << "spent at once, the change counted though locked";

  // One second at the quick pace is one block, and it takes in the waiting transfer, which then
  // has 1 confirmation.
  node.advanceTo(seconds += 1, quick);
  EXPECT_EQ(node.info().poolSize, 0u);
  payeeView = walletOf(node, payeeSeed);
  ASSERT_EQ(payeeView.transfers.at(0).kind, TransferKind::in);
  EXPECT_EQ(payeeView.transfers[0].confirmations, 1u);
  EXPECT_TRUE(payeeView.transfers[0].locked);
  EXPECT_EQ(walletOf(node, payerSeed).transfers.back().kind, TransferKind::out);
  while (walletOf(node, payeeSeed).transfers[0].locked) node.advanceTo(seconds += 1, quick);
  // Stepping block by block, the payment is first free at exactly spendableAge confirmations, not
  // one later.
  EXPECT_EQ(walletOf(node, payeeSeed).transfers[0].confirmations, spendableAge);
  EXPECT_EQ(walletOf(node, payeeSeed).unlockedBalance(), 500'000'000'000u);
}

}  // namespace
}  // namespace lanvex::sim
