/*
 * Replays the chain's transactions to work out a wallet's balances, unspent outputs and history. A
 * first pass gathers the ids of spent outputs; the second walks the transactions in order, noting
 * owned outputs so that later inputs can be traced to the subaddress they spend from. A
 * transaction can add one outgoing entry and one incoming entry per paid subaddress, and a final
 * sort puts the history in height order. The totals are summed on demand from the per-subaddress
 * balances.
 */
#include "engine/wallet_view.h"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_set>

namespace lanvex::sim {
namespace {

struct Owned {
  std::uint64_t amount;
  std::uint32_t subaddress;
};

// Fills what both directions share; amounts, subaddresses and the lock are left to the caller.
TransferEntry entryFor(const ChainTransaction& transaction, TransferKind kind, std::uint64_t chainHeight) {
  TransferEntry entry;
  entry.kind = kind;
  entry.txid = transaction.hash;
  entry.fee = transaction.fee;
  entry.height = transaction.height.value_or(0);
  entry.timestamp = transaction.timestamp;
  entry.unlockTime = transaction.unlockTime;
  entry.confirmations = confirmationsOf(transaction, chainHeight);
  return entry;
}

}  // namespace

std::uint64_t WalletView::balance() const {
  std::uint64_t total = 0;
  for (const auto& [index, balance] : balances) total += balance.balance;
  return total;
}

std::uint64_t WalletView::unlockedBalance() const {
  std::uint64_t total = 0;
  for (const auto& [index, balance] : balances) total += balance.unlocked;
  return total;
}

// Takes the longest wait, not a sum, since locks run down side by side: waits of 3 and 8 give 8,
// and no balances give 0.
std::uint64_t WalletView::blocksToUnlock() const {
  std::uint64_t most = 0;
  for (const auto& [index, balance] : balances) most = std::max(most, balance.blocksToUnlock);
  return most;
}

WalletView viewWallet(const std::unordered_map<std::string, std::uint32_t>& subaddresses, std::uint64_t chainHeight,
                      const std::vector<ChainTransaction>& transactions) {
  WalletView view;
  view.chainHeight = chainHeight;
  std::unordered_map<std::string, Owned> owned;
  std::unordered_set<std::string> spent;
  // Gathered ahead of the main pass because an output comes before its spender; otherwise an
  // output spent later would still be counted as unspent. Spends in the pool count too.
  for (const ChainTransaction& transaction : transactions) spent.insert(transaction.inputs.begin(), transaction.inputs.end());

  for (const ChainTransaction& transaction : transactions) {
    std::set<std::uint32_t> spentFrom;
    for (const std::string& input : transaction.inputs) {
      if (const auto found = owned.find(input); found != owned.end()) spentFrom.insert(found->second.subaddress);
    }
    const bool inPool = !transaction.height;
    const std::uint64_t blocksToUnlock = blocksUntilSpendable(transaction, chainHeight);
    std::map<std::uint32_t, TransferEntry> received;
    std::vector<TransactionOutput> destinations;
    for (std::size_t index = 0; index < transaction.outputs.size(); ++index) {
      const TransactionOutput& output = transaction.outputs[index];
      if (!output.change) destinations.push_back(output);
      const auto mine = subaddresses.find(output.address);
      if (mine == subaddresses.end()) continue;
      const std::uint32_t subaddress = mine->second;
      const std::string id = outputId(transaction.hash, index);
      // Kept even when already spent, because a later input finds its subaddress here.
      owned.emplace(id, Owned{output.amount, subaddress});
      // New slots start false: if subaddress 3 is paid first, there are four slots and only the
      // last is true.
      if (view.paid.size() <= subaddress) view.paid.resize(subaddress + 1);
      view.paid[subaddress] = true;
      if (!spent.contains(id)) {
        SubaddressBalance& balance = view.balances[subaddress];
        balance.balance += output.amount;
        ++balance.outputs;
        // Pool outputs raise the balance but not its unlocked part, even when no blocks remain to
        // wait.
        if (inPool) {
          balance.blocksToUnlock = std::max(balance.blocksToUnlock, blocksToUnlock);
        } else if (blocksToUnlock == 0) {
          balance.unlocked += output.amount;
        } else {
          balance.blocksToUnlock = std::max(balance.blocksToUnlock, blocksToUnlock);
        }
        if (!inPool) view.unspent.push_back(OwnedOutput{id, output.amount, subaddress, blocksToUnlock});
      }
      // Change is no payment received; a wallet's payment to itself is one.
      if (output.change && !spentFrom.empty()) continue;
      const TransferKind kind = inPool ? TransferKind::pool : transaction.coinbase ? TransferKind::block : TransferKind::in;
      // Outputs to one subaddress share an entry: 5 and 7 paid to subaddress 2 give an amount of
      // 12 and amounts 5 and 7.
      auto [entry, fresh] = received.try_emplace(subaddress, entryFor(transaction, kind, chainHeight));
      if (fresh) {
        entry->second.subaddress = subaddress;
        entry->second.subaddresses = {subaddress};
        entry->second.locked = blocksToUnlock > 0;
        if (!output.paymentId.empty()) entry->second.paymentId = output.paymentId;
      }
      entry->second.amount += output.amount;
      entry->second.amounts.push_back(output.amount);
    }
    // Spending 10 as 6 to another address, 3 in change and a fee of 1 gives amount 6 and fee 1, as
    // change never enters the destinations.
    if (!spentFrom.empty()) {
      TransferEntry sent = entryFor(transaction, inPool ? TransferKind::pending : TransferKind::out, chainHeight);
      sent.subaddress = *spentFrom.begin();
      sent.subaddresses.assign(spentFrom.begin(), spentFrom.end());
      sent.locked = inPool;
      for (const TransactionOutput& destination : destinations) {
        sent.amount += destination.amount;
        sent.amounts.push_back(destination.amount);
        if (!destination.paymentId.empty()) sent.paymentId = destination.paymentId;
      }
      sent.destinations = std::move(destinations);
      view.transfers.push_back(std::move(sent));
    }
    for (auto& [subaddress, entry] : received) view.transfers.push_back(std::move(entry));
  }
  // The node lists the pool where it learnt of it; a history runs by height, the pool's last.
  std::stable_sort(view.transfers.begin(), view.transfers.end(), [](const TransferEntry& a, const TransferEntry& b) {
    // Pool entries carry height 0 and would sort first by height alone, so they get the largest
    // key.
    const auto order = [](const TransferEntry& e) {
      const bool inPool = e.kind == TransferKind::pool || e.kind == TransferKind::pending;
      return inPool ? std::numeric_limits<std::uint64_t>::max() : e.height;
    };
    return order(a) < order(b);
  });
  return view;
}

}  // namespace lanvex::sim
