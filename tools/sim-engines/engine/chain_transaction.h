// A transaction on the simulated chain as the node keeps it and the wallets read it: the outputs
// it spends (named by output id, where a real chain has key images), the outputs it creates, its
// fee and weight, and where it stands (in the pool, or in the block at some height). A mined
// reward is a transaction with no inputs. Its JSON form is the same in the node's ledger file,
// in the node's private calls and in a wallet's transaction metadata.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "util/result.h"

namespace lanvex::sim {

struct TransactionOutput {
  std::string address;  // the standard address or subaddress paid
  std::uint64_t amount = 0;
  std::string paymentId;  // from an integrated address; empty otherwise
  bool change = false;    // what comes back to the sender
};

struct ChainTransaction {
  std::string hash;  // 64 lower-case hexadecimal digits
  bool coinbase = false;
  std::vector<std::string> inputs;  // output ids of what it spends
  std::vector<TransactionOutput> outputs;
  std::uint64_t fee = 0;
  std::uint64_t weight = 0;
  std::optional<std::uint64_t> height;  // the block that includes it; none while in the pool
  std::uint64_t timestamp = 0;           // unix seconds: its block's, or when the pool received it
  std::uint64_t unlockTime = 0;          // a block height; 0 for none
};

// The id of output `index` of the transaction `hash`.
std::string outputId(std::string_view hash, std::size_t index);

boost::json::object transactionJson(const ChainTransaction& transaction);

// The transaction `value` describes; fails with "malformed transaction" for anything else.
Result<ChainTransaction> transactionFromJson(const boost::json::value& value);

// The chain's lock rules: a mined reward unlocks `minedUnlockWindow` blocks after its own block,
// any other output once it has `spendableAge` confirmations, as the real family's defaults are.
inline constexpr std::uint64_t minedUnlockWindow = 60;
inline constexpr std::uint64_t spendableAge = 10;

// The unlock_time a mined reward at `height` carries.
inline std::uint64_t minedUnlockTime(std::uint64_t height) { return height + minedUnlockWindow; }

// How many more blocks the outputs of `transaction` need before they can be spent on a chain of
// `chainHeight` blocks; 0 once they can. A transaction still in the pool needs `spendableAge`.
std::uint64_t blocksUntilSpendable(const ChainTransaction& transaction, std::uint64_t chainHeight);

// Confirmations of `transaction` on a chain of `chainHeight` blocks: 1 in the newest block, 0 in the pool.
std::uint64_t confirmationsOf(const ChainTransaction& transaction, std::uint64_t chainHeight);

// An amount or height given as a JSON number: a non-negative integer, or nothing.
std::optional<std::uint64_t> wholeNumber(const boost::json::value* value);

}  // namespace lanvex::sim
