/*
 * Converts transactions to JSON and back, and works out from block heights how long their outputs
 * stay locked. transactionFromJson reads what transactionJson writes; one bad required field
 * refuses the whole transaction. A transaction without a height has no confirmations.
 */
#include "engine/chain_transaction.h"

#include <algorithm>

#include <boost/json/array.hpp>

namespace lanvex::sim {
namespace {

// A missing field and one of another type both give nullopt; an empty string counts as present, so
// callers that need content check for it.
std::optional<std::string> text(const boost::json::object& fields, std::string_view name) {
  const boost::json::value* value = fields.if_contains(name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string(value->as_string());
}

}  // namespace

std::string outputId(std::string_view hash, std::size_t index) { return std::string(hash) + ":" + std::to_string(index); }

// The comparison comes first because the subtraction is unsigned and would wrap. At height 100 a
// chain height of 100 gives 0 and 103 gives 3.
std::uint64_t confirmationsOf(const ChainTransaction& transaction, std::uint64_t chainHeight) {
  if (!transaction.height || *transaction.height >= chainHeight) return 0;
  return chainHeight - *transaction.height;
}

// Both locks must have run out, so the longer wait counts. Were spendableAge 10, a transaction at
// height 100 with unlockTime 160 would, at chain height 105, wait the larger of 5 and 55 blocks.
std::uint64_t blocksUntilSpendable(const ChainTransaction& transaction, std::uint64_t chainHeight) {
  if (!transaction.height) return spendableAge;
  const std::uint64_t confirmations = confirmationsOf(transaction, chainHeight);
  const std::uint64_t byAge = confirmations >= spendableAge ? 0 : spendableAge - confirmations;
  const std::uint64_t byTime = transaction.unlockTime > chainHeight ? transaction.unlockTime - chainHeight : 0;
  return std::max(byAge, byTime);
}

// Both integer kinds are needed: Boost.JSON parses 5 as a signed number, while a value built from
// a std::uint64_t is unsigned. Negative numbers and fractions give nullopt.
std::optional<std::uint64_t> wholeNumber(const boost::json::value* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_uint64()) return value->as_uint64();
  if (value->is_int64() && value->as_int64() >= 0) return static_cast<std::uint64_t>(value->as_int64());
  return std::nullopt;
}

// Optional fields are written only when they say something; transactionFromJson reads their
// absence as the default.
boost::json::object transactionJson(const ChainTransaction& transaction) {
  boost::json::array outputs;
  for (const TransactionOutput& output : transaction.outputs) {
    boost::json::object entry{{"address", output.address}, {"amount", output.amount}};
    if (!output.paymentId.empty()) entry["payment_id"] = output.paymentId;
    if (output.change) entry["change"] = true;
    outputs.push_back(std::move(entry));
  }
  boost::json::object json{{"hash", transaction.hash},
                           {"inputs", boost::json::array(transaction.inputs.begin(), transaction.inputs.end())},
                           {"outputs", std::move(outputs)},
                           {"fee", transaction.fee},
                           {"weight", transaction.weight},
                           {"timestamp", transaction.timestamp},
                           {"unlock_time", transaction.unlockTime}};
  if (transaction.coinbase) json["coinbase"] = true;
  if (transaction.height) json["height"] = *transaction.height;
  return json;
}

Result<ChainTransaction> transactionFromJson(const boost::json::value& value) {
  const Error malformed{"malformed transaction"};
  const boost::json::object* fields = value.if_object();
  if (fields == nullptr) return malformed;
  ChainTransaction transaction;
  const std::optional<std::string> hash = text(*fields, "hash");
  const boost::json::value* inputs = fields->if_contains("inputs");
  const boost::json::value* outputs = fields->if_contains("outputs");
  const std::optional<std::uint64_t> fee = wholeNumber(fields->if_contains("fee"));
  const std::optional<std::uint64_t> weight = wholeNumber(fields->if_contains("weight"));
  const std::optional<std::uint64_t> timestamp = wholeNumber(fields->if_contains("timestamp"));
  const std::optional<std::uint64_t> unlockTime = wholeNumber(fields->if_contains("unlock_time"));
  if (!hash || hash->empty() || inputs == nullptr || !inputs->is_array() || outputs == nullptr ||
      !outputs->is_array() || !fee || !weight || !timestamp || !unlockTime) {
    return malformed;
  }
  transaction.hash = *hash;
  transaction.fee = *fee;
  transaction.weight = *weight;
  transaction.timestamp = *timestamp;
  transaction.unlockTime = *unlockTime;
  if (const boost::json::value* coinbase = fields->if_contains("coinbase")) {
    if (!coinbase->is_bool()) return malformed;
    transaction.coinbase = coinbase->as_bool();
  }
  // An absent height leaves the transaction unconfirmed, but one that is present and not a whole
  // number is refused, not taken for absent.
  if (const boost::json::value* height = fields->if_contains("height")) {
    transaction.height = wholeNumber(height);
    if (!transaction.height) return malformed;
  }
  for (const boost::json::value& input : inputs->as_array()) {
    if (!input.is_string()) return malformed;
    transaction.inputs.emplace_back(input.as_string());
  }
  for (const boost::json::value& entry : outputs->as_array()) {
    const boost::json::object* output = entry.if_object();
    if (output == nullptr) return malformed;
    // The reference stays valid for this round, since the vector grows only at the start of the
    // next. On a refusal the partly filled transaction is discarded.
    TransactionOutput& out = transaction.outputs.emplace_back();
    const std::optional<std::string> address = text(*output, "address");
    const std::optional<std::uint64_t> amount = wholeNumber(output->if_contains("amount"));
    if (!address || !amount) return malformed;
    out.address = *address;
    out.amount = *amount;
    // transactionJson leaves out an empty payment id, so a missing one is normal and reads back as
    // empty.
    out.paymentId = text(*output, "payment_id").value_or("");
    const boost::json::value* change = output->if_contains("change");
    if (change != nullptr && !change->is_bool()) return malformed;
    out.change = change != nullptr && change->as_bool();
  }
  return transaction;
}

}  // namespace lanvex::sim
