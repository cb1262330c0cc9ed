#include "engine/node_ledger.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include "engine/private_file.h"
#include "platform/private_file.h"
#include "util/json_write.h"

namespace lanvex::sim {
namespace {

constexpr std::string_view ledgerFileName = "sim-node.json";

}  // namespace

Result<NodeLedger> loadNodeLedger(const std::filesystem::path& dataDirectory) {
  const std::filesystem::path path = dataDirectory / ledgerFileName;
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) return NodeLedger{};
  const Error damaged{path.string() + " is damaged"};
  const Result<std::string> text = readWholeFile(path);
  if (!text) return damaged;
  boost::system::error_code parseError;
  const boost::json::value record = boost::json::parse(*text, parseError);
  if (parseError || !record.is_object()) return damaged;
  NodeLedger ledger;
  const std::optional<std::uint64_t> height = wholeNumber(record.as_object().if_contains("height"));
  const boost::json::value* transactions = record.as_object().if_contains("transactions");
  const boost::json::value* pruned = record.as_object().if_contains("pruned");
  // A ledger written before the node kept transactions resumes its height alone, one written
  // before it could prune holds a full copy.
  if (!height || (transactions != nullptr && !transactions->is_array()) || (pruned != nullptr && !pruned->is_bool())) {
    return damaged;
  }
  ledger.height = *height;
  ledger.pruned = pruned != nullptr && pruned->as_bool();
  if (transactions == nullptr) return ledger;
  for (const boost::json::value& entry : transactions->as_array()) {
    Result<ChainTransaction> transaction = transactionFromJson(entry);
    if (!transaction) return damaged;
    ledger.transactions.push_back(std::move(*transaction));
  }
  return ledger;
}

Status saveNodeLedger(const std::filesystem::path& dataDirectory, const NodeLedger& ledger) {
  boost::json::array transactions;
  transactions.reserve(ledger.transactions.size());
  for (const ChainTransaction& transaction : ledger.transactions) transactions.push_back(transactionJson(transaction));
  const boost::json::object record{
      {"height", ledger.height}, {"pruned", ledger.pruned}, {"transactions", std::move(transactions)}};
  return atomicWritePrivateFile(dataDirectory / ledgerFileName, json::encode(record) + "\n");
}

}  // namespace lanvex::sim
