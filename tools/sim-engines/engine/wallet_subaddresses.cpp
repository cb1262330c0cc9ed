/*
 * Stores a wallet's subaddress labels as one JSON object holding a format tag and an array, and
 * reads them back. Positions in the array are the subaddress indexes, so both directions keep the
 * order, and the reader hands back the full list or an error, never a part of it.
 */
#include "engine/wallet_subaddresses.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include "engine/private_file.h"
#include "platform/private_file.h"
#include "util/json_write.h"

namespace lanvex::sim {
namespace {

constexpr std::string_view subaddressesFormat = "lanvex-sim-subaddresses/1";

}  // namespace

Result<std::vector<std::string>> readSubaddressLabels(const std::filesystem::path& path) {
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) return std::vector<std::string>{std::string(primaryLabel)};
  const Error damaged{path.string() + " is damaged"};
  const Result<std::string> text = readWholeFile(path);
  if (!text) return damaged;
  boost::system::error_code parseError;
  const boost::json::value record = boost::json::parse(*text, parseError);
  // A parse failure or a record that is no object gives null here, which both lookups pass on, so
  // the one test below covers those cases and a missing key.
  const boost::json::object* fields = parseError ? nullptr : record.if_object();
  const boost::json::value* format = fields == nullptr ? nullptr : fields->if_contains("format");
  const boost::json::value* labels = fields == nullptr ? nullptr : fields->if_contains("labels");
  if (format == nullptr || !format->is_string() || format->as_string() != subaddressesFormat || labels == nullptr || !labels->is_array() ||
      labels->as_array().empty()) {
    return damaged;
  }
  std::vector<std::string> read;
  for (const boost::json::value& label : labels->as_array()) {
    // Skipping a bad entry would move each later label down one subaddress, so the whole list is
    // refused.
    if (!label.is_string()) return damaged;
    read.emplace_back(label.as_string());
  }
  return read;
}

Status writeSubaddressLabels(const std::filesystem::path& path, const std::vector<std::string>& labels) {
  const boost::json::object record{{"format", subaddressesFormat},
                                   {"labels", boost::json::array(labels.begin(), labels.end())}};
  return atomicWritePrivateFile(path, json::encode(record) + "\n");
}

}  // namespace lanvex::sim
