// What a simulated wallet makes of the chain's transactions that touch its addresses: its
// outputs (spent or not, locked or not), its balances as the real family's wallet counts them
// (unspent outputs in blocks, and the pool's outputs to it, among them the change of its own
// pending transfers, as locked), and its history entries.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/chain_transaction.h"

namespace lanvex::sim {

enum class TransferKind { in, out, pending, pool, block };

struct TransferEntry {
  TransferKind kind = TransferKind::in;
  std::string txid;
  std::uint64_t amount = 0;
  std::vector<std::uint64_t> amounts;
  std::uint64_t fee = 0;
  std::uint64_t height = 0;  // 0 while in the pool
  std::uint64_t timestamp = 0;
  std::uint64_t unlockTime = 0;
  std::uint64_t confirmations = 0;
  bool locked = false;
  std::uint32_t subaddress = 0;               // the one paid (in) or spent from first (out)
  std::vector<std::uint32_t> subaddresses;    // every one paid or spent from, ascending
  std::string paymentId = "0000000000000000";
  std::vector<TransactionOutput> destinations;  // out and pending: what went to others
};

// An unspent output of the wallet in a block.
struct OwnedOutput {
  std::string id;
  std::uint64_t amount = 0;
  std::uint32_t subaddress = 0;
  std::uint64_t blocksToUnlock = 0;
};

struct SubaddressBalance {
  std::uint64_t balance = 0;
  std::uint64_t unlocked = 0;
  std::uint64_t outputs = 0;  // unspent outputs, the pool's among them
  std::uint64_t blocksToUnlock = 0;
};

struct WalletView {
  std::uint64_t chainHeight = 0;
  std::vector<OwnedOutput> unspent;  // in blocks, in the chain's order
  std::map<std::uint32_t, SubaddressBalance> balances;  // subaddresses with unspent outputs
  std::vector<TransferEntry> transfers;                 // by height, the pool's last
  std::vector<bool> paid;                               // by subaddress: whether any output paid it

  std::uint64_t balance() const;
  std::uint64_t unlockedBalance() const;
  std::uint64_t blocksToUnlock() const;
  bool wasPaid(std::uint32_t subaddress) const { return subaddress < paid.size() && paid[subaddress]; }
};

// The view of a wallet whose subaddress i is the address mapped to i in `subaddresses`, on a chain
// of `chainHeight` blocks, from `transactions` (every one that pays or spends from those
// addresses, in the node's order: an output before whatever spends it).
WalletView viewWallet(const std::unordered_map<std::string, std::uint32_t>& subaddresses, std::uint64_t chainHeight,
                      const std::vector<ChainTransaction>& transactions);

}  // namespace lanvex::sim
