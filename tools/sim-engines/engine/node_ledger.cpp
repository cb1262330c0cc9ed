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

bool readHeight(const boost::json::value& value, std::uint64_t& height) {
  if (value.is_uint64()) {
    height = value.as_uint64();
    return true;
  }
  if (value.is_int64() && value.as_int64() >= 0) {
    height = static_cast<std::uint64_t>(value.as_int64());
    return true;
  }
  return false;
}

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
  const boost::json::value* height = record.as_object().if_contains("height");
  const boost::json::value* mined = record.as_object().if_contains("minedBlocks");
  if (height == nullptr || !readHeight(*height, ledger.height) || mined == nullptr || !mined->is_object()) {
    return damaged;
  }
  for (const auto& [address, blocks] : mined->as_object()) {
    if (!blocks.is_array()) return damaged;
    std::vector<std::uint64_t>& heights = ledger.minedBlocks[std::string(address)];
    for (const boost::json::value& block : blocks.as_array()) {
      if (!readHeight(block, heights.emplace_back())) return damaged;
    }
  }
  return ledger;
}

Status saveNodeLedger(const std::filesystem::path& dataDirectory, const NodeLedger& ledger) {
  boost::json::object mined;
  for (const auto& [address, heights] : ledger.minedBlocks) {
    mined[address] = boost::json::array(heights.begin(), heights.end());
  }
  const boost::json::object record{{"height", ledger.height}, {"minedBlocks", std::move(mined)}};
  return atomicWritePrivateFile(dataDirectory / ledgerFileName, json::encode(record) + "\n");
}

}  // namespace lanvex::sim
