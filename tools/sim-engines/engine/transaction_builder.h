// How a simulated wallet makes transactions: which of its unlocked outputs a payment spends, the
// weight that follows from the count of inputs and outputs, and the fee that follows from the
// weight and the priority, with the four levels and multipliers of the real family (1 unimportant
// x1, 2 normal x5, 3 elevated x25, 4 priority x1000; 0 the default, which is the lowest).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/chain_transaction.h"
#include "engine/wallet_view.h"
#include "util/result.h"

namespace lanvex::sim {

inline constexpr std::uint64_t feePerWeight = 20'000;  // atomic units per unit of weight at x1
inline constexpr std::uint64_t feeQuantum = 10'000;    // fees are rounded up to a multiple of this
// Like the real family's cap on a transaction's weight, which bounds the inputs one sweep
// transaction spends: a sweep of more outputs is split.
inline constexpr std::size_t maxInputsPerTransaction = 16;

// The multiplier of `priority`; nothing for a priority outside 0..4.
std::optional<std::uint64_t> feeMultiplier(std::uint64_t priority);

// The weight of a transaction with `inputs` inputs and `outputs` outputs (a sweep's lone output
// counts as two, as the real family adds a dummy one).
std::uint64_t transactionWeight(std::size_t inputs, std::size_t outputs);

// The fee of such a transaction at `multiplier`.
std::uint64_t transactionFee(std::size_t inputs, std::size_t outputs, std::uint64_t multiplier);

// A transaction made by a wallet, with the secret key only the sender knows.
struct BuiltTransaction {
  ChainTransaction transaction;
  std::string txKey;
};

// Pays `destinations` from `unlocked` (spent in that order until they cover the amounts and the
// fee), the change to `changeAddress`; nothing when they do not cover it.
Result<std::optional<BuiltTransaction>> buildTransfer(const std::vector<OwnedOutput>& unlocked,
                                                      const std::vector<TransactionOutput>& destinations,
                                                      const std::string& changeAddress, std::uint64_t multiplier);

// Sends all of `unlocked` to `destination` in as many transactions as the input cap asks; an
// output worth less than its share of the fee is left out.
Result<std::vector<BuiltTransaction>> buildSweep(const std::vector<OwnedOutput>& unlocked,
                                                 const TransactionOutput& destination, std::uint64_t multiplier);

}  // namespace lanvex::sim
