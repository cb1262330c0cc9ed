// The payment calls of the simulated wallet engine (see wallet_service.h).

#include <array>
#include <optional>
#include <set>
#include <unordered_map>

#include <boost/json/array.hpp>
#include <openssl/rand.h>

#include "engine/engine_log.h"
#include "engine/node_state.h"
#include "engine/rpc_params.h"
#include "engine/seeded_transfers.h"
#include "engine/sim_address.h"
#include "engine/transaction_builder.h"
#include "engine/transaction_metadata.h"
#include "engine/wallet_service.h"
#include "engine/wallet_subaddresses.h"
#include "util/text.h"

namespace lanvex::sim {
namespace {

// sight() fails with this text or with noDaemon, and the calls that pass its error on therefore
// answer the same words as those that test open_ themselves.
constexpr std::string_view noWalletOpen = "no wallet is open";
constexpr std::string_view noDaemon = "no connection to daemon";
constexpr std::string_view otherAccount = "account index is out of bounds";
// Subaddresses past the ones made that the wallet still watches, so a restored wallet finds
// what was paid to the ones made before.
constexpr std::uint32_t lookahead = 20;
// Caps how far one create_address call can lengthen the label list. The refusal spells the number
// out from this constant, so the two stay in step.
constexpr std::uint64_t mostAddressesAtOnce = 64;

// The switch has no default, which lets a compiler warn when a new kind is missing from it; the
// return after it catches values outside the enumeration.
std::string_view kindName(TransferKind kind) {
  switch (kind) {
    case TransferKind::in:
      return "in";
    case TransferKind::out:
      return "out";
    case TransferKind::pending:
      return "pending";
    case TransferKind::pool:
      return "pool";
    case TransferKind::block:
      return "block";
  }
  return "in";
}

// The major part is fixed at 0 because the calls here serve the first account alone.
boost::json::object subaddressIndex(std::uint32_t minor) { return {{"major", 0}, {"minor", minor}}; }

// Builds one get_transfers entry. The caller supplies the address: getTransfers looks it up by
// subaddress for the wallet's own entries and passes the primary address for seeded ones. The
// suggested confirmations are the amount divided by the block reward, rounded up and at least 1.
// With a reward of 10, an amount of 25 gives (25 + 9) / 10 = 3, and an amount of 0 is lifted from
// 0 to 1.
boost::json::object entryJson(const TransferEntry& entry, const std::string& address) {
  boost::json::array indices;
  for (const std::uint32_t minor : entry.subaddresses) indices.push_back(subaddressIndex(minor));
  boost::json::object json{
      {"address", address},
      {"amount", entry.amount},
      {"amounts", boost::json::array(entry.amounts.begin(), entry.amounts.end())},
      {"confirmations", entry.confirmations},
      {"double_spend_seen", false},
      {"fee", entry.fee},
      {"height", entry.height},
      {"locked", entry.locked},
      {"note", ""},
      {"payment_id", entry.paymentId},
      {"subaddr_index", subaddressIndex(entry.subaddress)},
      {"subaddr_indices", std::move(indices)},
      {"suggested_confirmations_threshold",
       std::max<std::uint64_t>(1, (entry.amount + NodeState::blockReward - 1) / NodeState::blockReward)},
      {"timestamp", entry.timestamp},
      {"txid", entry.txid},
      {"type", kindName(entry.kind)},
      {"unlock_time", entry.unlockTime},
  };
  // The other kinds leave the field out altogether instead of carrying an empty list.
  if (entry.kind == TransferKind::out || entry.kind == TransferKind::pending) {
    boost::json::array destinations;
    for (const TransactionOutput& destination : entry.destinations) {
      destinations.push_back({{"address", destination.address}, {"amount", destination.amount}});
    }
    json["destinations"] = std::move(destinations);
  }
  return json;
}

// The destinations of a transfer, or the refusal of the first one that is not one.
struct Destinations {
  // In request order. Reading stops at the first bad entry and leaves the earlier ones here, so
  // the list is complete only while refusal is empty.
  std::vector<TransactionOutput> outputs;
  // Error code and message, ready for walletError; it has to be tested before outputs is used.
  std::optional<std::pair<int, std::string>> refusal;
};

// Tests each entry in a fixed order: address, readable amount, amount above zero. An entry with
// several problems is refused for the first of them. A missing, empty or non-array list shares its
// error code with a zero amount but has its own message.
Destinations readDestinations(const boost::json::object& params) {
  Destinations read;
  const boost::json::value* list = params.if_contains("destinations");
  if (list == nullptr || !list->is_array() || list->as_array().empty()) {
    read.refusal = {zeroDestinationCode, "No destinations for this transfer"};
    return read;
  }
  for (const boost::json::value& entry : list->as_array()) {
    const boost::json::object* destination = entry.if_object();
    // An entry that is no object, or has no address text, becomes nullopt here and so ends in the
    // wrong-address refusal below, with nothing after the colon.
    const std::optional<std::string> address =
        destination == nullptr ? std::nullopt : textParam(*destination, "address");
    const std::optional<ParsedAddress> parsed = address ? parseAddress(*address) : std::nullopt;
    if (!parsed) {
      read.refusal = {wrongAddressCode, "WALLET_RPC_ERROR_CODE_WRONG_ADDRESS: " + address.value_or("")};
      return read;
    }
    // destination cannot be null at this point: a null one gave no address and was refused above.
    const std::optional<std::uint64_t> amount = wholeNumber(destination->if_contains("amount"));
    if (!amount) {
      read.refusal = {invalidParamsCode, "Invalid params"};
      return read;
    }
    if (*amount == 0) {
      read.refusal = {zeroDestinationCode, "One of destinations is zero"};
      return read;
    }
    // The output takes the parsed form, with the payment id apart from the paying address, and not
    // the text that was sent.
    read.outputs.push_back(TransactionOutput{parsed->paysTo, *amount, parsed->paymentId, false});
  }
  return read;
}

// A priority that cannot be read and one that feeMultiplier has no answer for both come back as
// nullopt, so the callers need a single test and answer "invalid priority" for either.
std::optional<std::uint64_t> multiplierOf(const boost::json::object& params) {
  const std::optional<std::uint64_t> priority = countParam(params, "priority", 0);
  return priority ? feeMultiplier(*priority) : std::nullopt;
}

// Copies the outputs that have no blocks left to wait for. The builders are given only these, so a
// transfer or sweep cannot draw on locked money; transfer looks at the full balance afterwards to
// tell a shortage from a lock.
std::vector<OwnedOutput> unlockedOutputs(const WalletView& view) {
  std::vector<OwnedOutput> unlocked;
  for (const OwnedOutput& output : view.unspent) {
    if (output.blocksToUnlock == 0) unlocked.push_back(output);
  }
  return unlocked;
}

// The outputs a sweep takes, as engines of this family choose them: every subaddress's with
// subaddr_indices_all, the listed subaddresses' with subaddr_indices, and otherwise those of one
// subaddress alone, the engine's pick (at random there, the first besides the primary here, the
// primary last).
std::vector<OwnedOutput> sweptOutputs(std::vector<OwnedOutput> unlocked, const boost::json::object& params) {
  // Tested first, so this flag wins even when subaddr_indices is given as well.
  if (flagParam(params, "subaddr_indices_all", false)) return unlocked;
  std::set<std::uint32_t> chosen;
  if (const boost::json::value* listed = params.if_contains("subaddr_indices"); listed != nullptr && listed->is_array()) {
    for (const boost::json::value& index : listed->as_array()) {
      // Boost.JSON keeps a parsed whole number as int64 when it fits and as uint64 only beyond
      // that, so both kinds are tested. Negative, fractional and non-number entries are skipped;
      // if nothing else was listed, chosen stays empty and the pick below applies.
      if (index.is_uint64() || (index.is_int64() && index.as_int64() >= 0)) {
        chosen.insert(static_cast<std::uint32_t>(index.to_number<std::uint64_t>()));
      }
    }
  }
  // With unlocked outputs on subaddresses 0, 5 and 2 and no list, pick becomes 5 and then 2, and
  // only the outputs of 2 are swept. With outputs on 0 alone, pick stays empty and value_or gives
  // 0.
  if (chosen.empty()) {
    std::optional<std::uint32_t> pick;
    for (const OwnedOutput& output : unlocked) {
      if (output.subaddress != 0 && (!pick || output.subaddress < *pick)) pick = output.subaddress;
    }
    chosen.insert(pick.value_or(0));
  }
  // A listed index without unlocked outputs adds nothing, and if none of them matches, the result
  // is empty.
  std::erase_if(unlocked, [&](const OwnedOutput& output) { return !chosen.contains(output.subaddress); });
  return unlocked;
}

}  // namespace

// Gathers what the balance, history and payment calls work from: a copy of the open wallet, the
// chain as the node reports it, and one address for each label. It locks mutex_ itself, in two
// short stretches, so callers must have let go of it. Besides reading, it can lengthen the open
// wallet's labels and write them to disk.
Result<WalletService::Sight> WalletService::sight() {
  Sight sight;
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return Error{std::string(noWalletOpen)};
    sight.wallet = *open_;
  }
  // The loop watches every labelled index and twenty more: with 3 labels, indices 0 to 22.
  const auto count = static_cast<std::uint32_t>(sight.wallet.labels.size());
  std::vector<std::string> watched;
  std::unordered_map<std::string, std::uint32_t> indices;
  for (std::uint32_t index = 0; index < count + lookahead; ++index) {
    watched.push_back(subaddressOf(sight.wallet.seed, index));
    // viewWallet needs the way back from a paid address to its index, which the plain list does
    // not give.
    indices.emplace(watched.back(), index);
  }
  // The node is asked without the lock, so a slow node never holds up the other calls.
  const Result<ChainSnapshot> chain = node_.transactionsFor(watched);
  if (!chain) return Error{std::string(noDaemon)};
  sight.view = viewWallet(indices, chain->height, chain->transactions);
  // A payment past the known labels makes the list grow. If paid has 8 entries where there were 3
  // labels, five empty labels are added, and the next call watches indices 0 to 27.
  if (sight.view.paid.size() > count) {
    sight.wallet.labels.resize(sight.view.paid.size());
    const std::lock_guard lock(mutex_);
    // The wallet may have been closed, replaced or given new subaddresses while the node was
    // asked, so its name and length are tested again. A list that is already as long or longer
    // stays as it is.
    if (open_ && open_->name == sight.wallet.name && open_->labels.size() < sight.wallet.labels.size()) {
      open_->labels = sight.wallet.labels;
      // A failed write is logged and not returned: the caller still gets its view, and the longer
      // list stays in memory.
      if (const Status written = writeSubaddressLabels(subaddressesPath(open_->name), open_->labels); !written) {
        logLine("cannot keep the subaddresses of wallet " + open_->name + ": " + written.error().message);
      }
    }
  }
  // Cuts off the lookahead addresses that did not become part of the wallet, so that addresses and
  // labels are equally long and one index serves both.
  watched.resize(sight.wallet.labels.size());
  sight.addresses = std::move(watched);
  return sight;
}

RpcReply WalletService::getAddress(const boost::json::value& id, const Params& params) {
  if (!isFirstAccount(params)) return walletError(id, refusalCode, otherAccount);
  OpenWallet wallet;
  {
    // This scope has to end before sight() is called, because sight() locks the same mutex.
    const std::lock_guard lock(mutex_);
    if (!open_) return walletError(id, refusalCode, noWalletOpen);
    wallet = *open_;
  }
  // Which addresses were paid is known only with the node; without it, as a wallet that has not
  // refreshed, none was.
  const Result<Sight> seen = sight();
  // sight() may have lengthened the labels, so its copy takes over and subaddresses just found
  // paid are listed in this same reply.
  if (seen) wallet = seen->wallet;
  boost::json::array addresses;
  for (std::uint32_t index = 0; index < wallet.labels.size(); ++index) {
    addresses.push_back({{"address", subaddressOf(wallet.seed, index)},
                         {"address_index", index},
                         {"label", wallet.labels[index]},
                         {"used", seen && seen->view.wasPaid(index)}});
  }
  return walletResult(id, {{"address", wallet.address}, {"addresses", std::move(addresses)}});
}

// Appends subaddresses that all get the same label; an index is the place in labels. With 3 labels
// and a count of 2, the new indices are 3 and 4, and "address" and "address_index" repeat the
// first of them. The node is not asked.
RpcReply WalletService::createAddress(const boost::json::value& id, const Params& params) {
  if (!isFirstAccount(params)) return walletError(id, refusalCode, otherAccount);
  const std::optional<std::uint64_t> count = countParam(params, "count", 1);
  if (!count || *count == 0 || *count > mostAddressesAtOnce) {
    return walletError(id, refusalCode, "Count must be between 1 and " + std::to_string(mostAddressesAtOnce));
  }
  const std::string label = textParam(params, "label").value_or("");
  // Held from reading the labels to storing them, so two calls at once cannot hand out the same
  // index.
  const std::lock_guard lock(mutex_);
  if (!open_) return walletError(id, refusalCode, noWalletOpen);
  std::vector<std::string> labels = open_->labels;
  boost::json::array indices;
  boost::json::array addresses;
  for (std::uint64_t made = 0; made < *count; ++made) {
    const auto index = static_cast<std::uint32_t>(labels.size());
    labels.push_back(label);
    indices.push_back(index);
    addresses.push_back(boost::json::string(subaddressOf(open_->seed, index)));
  }
  // The file is written from the local copy before open_ changes. If the write fails, the wallet
  // keeps its old list and the next call starts from the same index.
  if (const Status written = writeSubaddressLabels(subaddressesPath(open_->name), labels); !written) {
    return walletError(id, refusalCode, written.error().message);
  }
  open_->labels = std::move(labels);
  // The members are taken in the order written, so both front() values are copied before their
  // arrays are moved away. The single fields have to stay ahead of the lists.
  return walletResult(id, {{"address", addresses.front()},
                           {"address_index", indices.front()},
                           {"address_indices", std::move(indices)},
                           {"addresses", std::move(addresses)}});
}

// A bad address is an answer here and not an error: the call succeeds with valid false and an
// empty nettype. No wallet has to be open.
RpcReply WalletService::validateAddress(const boost::json::value& id, const Params& params) {
  const std::optional<ParsedAddress> parsed = parseAddress(textParam(params, "address").value_or(""));
  return walletResult(id, {{"valid", parsed.has_value()},
                           {"integrated", parsed && parsed->kind == AddressKind::integrated},
                           {"subaddress", parsed && parsed->kind == AddressKind::subaddress},
                           {"nettype", parsed ? "mainnet" : ""},
                           {"openalias_address", ""}});
}

// An open wallet is needed only when standard_address is missing or empty; then its primary
// address is used.
RpcReply WalletService::makeIntegratedAddress(const boost::json::value& id, const Params& params) {
  std::string standard = textParam(params, "standard_address").value_or("");
  if (standard.empty()) {
    const std::lock_guard lock(mutex_);
    if (!open_) return walletError(id, refusalCode, noWalletOpen);
    standard = open_->address;
  }
  std::string paymentId = textParam(params, "payment_id").value_or("");
  // Without an id from the caller, eight random bytes become one. The reply carries it, since the
  // caller has no other way to learn it.
  if (paymentId.empty()) {
    std::array<unsigned char, 8> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return walletError(id, refusalCode, "random source failed");
    paymentId = hexLower(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  const std::optional<ParsedAddress> parsed = parseAddress(standard);
  if (!parsed) return walletError(id, wrongAddressCode, "Invalid address");
  // Integrated addresses are refused here too, with the same text, as only a primary address can
  // take a payment id.
  if (parsed->kind != AddressKind::primary) return walletError(id, wrongAddressCode, "Subaddress shouldn't be used");
  // The address has been parsed and found primary by now, so a nullopt is put down to the payment
  // id.
  const std::optional<std::string> integrated = integratedAddress(standard, paymentId);
  if (!integrated) return walletError(id, wrongPaymentIdCode, "Invalid payment ID");
  return walletResult(id, {{"integrated_address", *integrated}, {"payment_id", paymentId}});
}

RpcReply WalletService::getHeight(const boost::json::value& id) {
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return walletError(id, refusalCode, noWalletOpen);
  }
  // No addresses are passed because only the height is read from the answer. The lock is already
  // released, so waiting for the node holds up nobody.
  const Result<ChainSnapshot> chain = node_.transactionsFor({});
  if (!chain) return walletError(id, refusalCode, noDaemon);
  return walletResult(id, {{"height", chain->height}});
}

RpcReply WalletService::getBalance(const boost::json::value& id, const Params& params) {
  if (!isFirstAccount(params)) return walletError(id, refusalCode, otherAccount);
  const Result<Sight> seen = sight();
  if (!seen) return walletError(id, refusalCode, seen.error().message);
  boost::json::array perSubaddress;
  // The key is the subaddress index, used for both the addresses and the labels. Rows and totals
  // come from one view, so they describe the same moment.
  for (const auto& [index, balance] : seen->view.balances) {
    perSubaddress.push_back({{"account_index", 0},
                             {"address_index", index},
                             {"address", seen->addresses[index]},
                             {"balance", balance.balance},
                             {"unlocked_balance", balance.unlocked},
                             {"label", seen->wallet.labels[index]},
                             {"num_unspent_outputs", balance.outputs},
                             {"blocks_to_unlock", balance.blocksToUnlock},
                             {"time_to_unlock", 0}});
  }
  return walletResult(id, {{"balance", seen->view.balance()},
                           {"unlocked_balance", seen->view.unlockedBalance()},
                           {"multisig_import_needed", false},
                           {"blocks_to_unlock", seen->view.blocksToUnlock()},
                           {"time_to_unlock", 0},
                           {"per_subaddress", std::move(perSubaddress)}});
}

// Sorts the entries into one list per kind, whatever was asked for, and then answers with the
// lists whose flags are set.
RpcReply WalletService::getTransfers(const boost::json::value& id, const Params& params, const Faults& faults) {
  if (!isFirstAccount(params)) return walletError(id, refusalCode, otherAccount);
  const Result<Sight> seen = sight();
  if (!seen) return walletError(id, refusalCode, seen.error().message);
  std::array<boost::json::array, 5> lists;  // by TransferKind, "block" entries going to "in"
  // Block entries share the list of incoming ones but still say "block" as their type, because
  // entryJson names the entry's own kind.
  const auto listOf = [&lists](TransferKind kind) -> boost::json::array& {
    return lists[static_cast<std::size_t>(kind == TransferKind::block ? TransferKind::in : kind)];
  };
  const bool wantIn = flagParam(params, "in", false);
  // Seeded entries are made only when "in" is asked for, and they come ahead of the wallet's own.
  // They are put into lists[0] directly, which is the list listOf gives for incoming entries only
  // while TransferKind::in is 0.
  if (wantIn && faults.seededTransfers > 0) {
    lists[0].reserve(faults.seededTransfers + seen->view.transfers.size());
    for (const TransferEntry& entry :
         seededTransfers(seen->wallet.address, faults.seededTransfers, seen->view.chainHeight)) {
      lists[0].push_back(entryJson(entry, seen->wallet.address));
    }
  }
  for (const TransferEntry& entry : seen->view.transfers) {
    listOf(entry.kind).push_back(entryJson(entry, seen->addresses[entry.subaddress]));
  }
  boost::json::object result;
  // Each kind stands here once, so moving its list into the result takes nothing that a later
  // round reads.
  const std::pair<std::string_view, TransferKind> wanted[] = {
      {"in", TransferKind::in}, {"out", TransferKind::out}, {"pending", TransferKind::pending},
      {"pool", TransferKind::pool}};
  for (const auto& [name, kind] : wanted) {
    // As the real family, a list that is empty is left out.
    if (flagParam(params, name, false) && !listOf(kind).empty()) result[name] = std::move(listOf(kind));
  }
  return walletResult(id, std::move(result));
}

// Hands a transaction to the node. nullopt means the node took it; otherwise the caller returns
// the reply as it stands. submit answers on two levels: a failed Result becomes the no-daemon
// refusal, and a successful one holds either nothing or the node's reason for refusing.
std::optional<RpcReply> WalletService::relay(const boost::json::value& id, const ChainTransaction& transaction) {
  const Result<std::optional<std::string>> refused = node_.submit(transaction);
  if (!refused) return walletError(id, refusalCode, noDaemon);
  if (!*refused) {
    logLine("relayed transaction " + transaction.hash);
    return std::nullopt;
  }
  // Matched exactly and given its own code, so a client can tell a node to be tried again later
  // from a rejected transaction. Any other reason goes into the message below.
  if (**refused == "BUSY") return walletError(id, daemonBusyCode, "daemon is busy. Please try again later.");
  return walletError(id, transferErrorCode,
                     "transaction " + transaction.hash + " was rejected by daemon with status: Failed, reason: " + **refused);
}

// Account, open wallet, destinations and priority are tested before sight(), so a bad request is
// refused without asking the node.
RpcReply WalletService::transfer(const boost::json::value& id, const Params& params) {
  if (!isFirstAccount(params)) return walletError(id, refusalCode, otherAccount);
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return walletError(id, refusalCode, noWalletOpen);
  }
  const Destinations destinations = readDestinations(params);
  if (destinations.refusal) return walletError(id, destinations.refusal->first, destinations.refusal->second);
  const std::optional<std::uint64_t> multiplier = multiplierOf(params);
  if (!multiplier) return walletError(id, transferErrorCode, "invalid priority");
  const Result<Sight> seen = sight();
  if (!seen) return walletError(id, refusalCode, seen.error().message);

  // There are three outcomes: an error with its own message, an empty optional that is treated
  // below as a shortage of money, and a finished transaction.
  const Result<std::optional<BuiltTransaction>> built =
      buildTransfer(unlockedOutputs(seen->view), destinations.outputs, seen->wallet.address, *multiplier);
  if (!built) return walletError(id, transferErrorCode, built.error().message);
  if (!*built) {
    // The full balance decides which shortage is reported. Sending 50 with a fee of 1 needs 51: a
    // balance of 40 is "not enough money", while one of 60 means that the money is there but still
    // locked.
    std::uint64_t needed = transactionFee(1, destinations.outputs.size() + 1, *multiplier);
    for (const TransactionOutput& output : destinations.outputs) needed += output.amount;
    if (seen->view.balance() < needed) return walletError(id, notEnoughMoneyCode, "not enough money");
    return walletError(id, notEnoughUnlockedMoneyCode, "not enough unlocked money");
  }
  const BuiltTransaction& made = **built;
  // With do_not_relay the transaction is built and described but not sent; its tx_metadata can be
  // given to relay_tx later.
  if (!flagParam(params, "do_not_relay", false)) {
    if (std::optional<RpcReply> refusal = relay(id, made.transaction)) return std::move(*refusal);
  }
  // What the recipients get together; the fee is reported in its own field.
  std::uint64_t amount = 0;
  for (const TransactionOutput& output : destinations.outputs) amount += output.amount;
  const bool metadata = flagParam(params, "get_tx_metadata", false);
  return walletResult(id, {{"amount", amount},
                           {"fee", made.transaction.fee},
                           {"tx_hash", made.transaction.hash},
                           {"tx_key", flagParam(params, "get_tx_key", false) ? made.txKey : ""},
                           {"tx_metadata", metadata ? transactionMetadata(seen->wallet.seed, made) : ""},
                           {"tx_blob", flagParam(params, "get_tx_hex", false) ? transactionBlob(made.transaction) : ""},
                           {"weight", made.transaction.weight},
                           {"multisig_txset", ""},
                           {"unsigned_txset", ""}});
}

// Sends the chosen outputs to one address, in as many transactions as buildSweep makes. The reply
// holds parallel lists in which the same place describes the same transaction.
RpcReply WalletService::sweepAll(const boost::json::value& id, const Params& params) {
  if (!isFirstAccount(params)) return walletError(id, refusalCode, otherAccount);
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return walletError(id, refusalCode, noWalletOpen);
  }
  const std::string address = textParam(params, "address").value_or("");
  const std::optional<ParsedAddress> parsed = parseAddress(address);
  if (!parsed) return walletError(id, wrongAddressCode, "WALLET_RPC_ERROR_CODE_WRONG_ADDRESS: " + address);
  const std::optional<std::uint64_t> multiplier = multiplierOf(params);
  if (!multiplier) return walletError(id, transferErrorCode, "invalid priority");
  const Result<Sight> seen = sight();
  if (!seen) return walletError(id, refusalCode, seen.error().message);

  // The amount is passed as 0 because the request names none; what each transaction pays is read
  // back from it below.
  const Result<std::vector<BuiltTransaction>> built = buildSweep(
      sweptOutputs(unlockedOutputs(seen->view), params), TransactionOutput{parsed->paysTo, 0, parsed->paymentId, false}, *multiplier);
  if (!built) return walletError(id, transferErrorCode, built.error().message);
  // Having nothing to sweep reaches this point as an empty list and not as an error, so it is
  // turned into a refusal here.
  if (built->empty()) return walletError(id, transferErrorCode, "No unlocked balance in the specified account");
  const bool relayNow = !flagParam(params, "do_not_relay", false);
  const bool wantKeys = flagParam(params, "get_tx_keys", false);
  const bool wantMetadata = flagParam(params, "get_tx_metadata", false);
  const bool wantBlobs = flagParam(params, "get_tx_hex", false);
  boost::json::array amounts, fees, hashes, keys, metadata, blobs, weights;
  for (const BuiltTransaction& made : *built) {
    if (relayNow) {
      if (std::optional<RpcReply> refusal = relay(id, made.transaction)) return std::move(*refusal);
    }
    // Relies on each built transaction having an output, with the swept amount in the first.
    amounts.push_back(made.transaction.outputs.front().amount);
    fees.push_back(made.transaction.fee);
    hashes.push_back(boost::json::string(made.transaction.hash));
    weights.push_back(made.transaction.weight);
    if (wantKeys) keys.push_back(boost::json::string(made.txKey));
    if (wantMetadata) metadata.push_back(boost::json::string(transactionMetadata(seen->wallet.seed, made)));
    if (wantBlobs) blobs.push_back(boost::json::string(transactionBlob(made.transaction)));
  }
  boost::json::object result{{"amount_list", std::move(amounts)}, {"fee_list", std::move(fees)},
                             {"tx_hash_list", std::move(hashes)}, {"weight_list", std::move(weights)},
                             {"multisig_txset", ""},             {"unsigned_txset", ""}};
  // Optional lists are left out when not asked for, unlike in transfer, which answers empty
  // strings for such fields.
  if (wantKeys) result["tx_key_list"] = std::move(keys);
  if (wantMetadata) result["tx_metadata_list"] = std::move(metadata);
  if (wantBlobs) result["tx_blob_list"] = std::move(blobs);
  return walletResult(id, std::move(result));
}

// Sends a transaction described earlier by transfer or sweep_all. The wallet's seed goes into
// making the metadata and into reading it, so the wallet open now should be the one that made it.
RpcReply WalletService::relayTx(const boost::json::value& id, const Params& params) {
  WalletSeed seed{};
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return walletError(id, refusalCode, noWalletOpen);
    seed = open_->seed;
  }
  const Result<BuiltTransaction> built = transactionFromMetadata(seed, textParam(params, "hex").value_or(""));
  if (!built) {
    // The message text alone tells the two failures apart, so it must match the one
    // transactionFromMetadata gives, letter for letter; otherwise bad hex is answered with
    // badMetadataCode.
    const bool badHex = built.error().message == "Failed to parse hex.";
    return walletError(id, badHex ? badHexCode : badMetadataCode, built.error().message);
  }
  if (std::optional<RpcReply> refusal = relay(id, built->transaction)) return std::move(*refusal);
  return walletResult(id, {{"tx_hash", built->transaction.hash}});
}

}  // namespace lanvex::sim
