// The wallet's history: every transfer its engine knows, a page at a time or all at once as CSV.
#include <charconv>
#include <map>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "http/responses.h"
#include "rpc/engine_answer.h"
#include "wallet/address_list.h"
#include "wallet/chain_wallet.h"
#include "wallet/transfer_history.h"
#include "wallet/transfers_csv.h"

namespace lanvex {

namespace {

// The history's answer lists every transfer the wallet ever made or received, about 500 bytes
// each: this holds some 130 000, beyond what a home miner's wallet gathers.
constexpr std::size_t historyAnswerLimit = 64 * 1024 * 1024;

// The page a query "page=N" (among other parameters) asks for: 1 without one, 0 when N is no
// decimal number from 1.
std::size_t requestedPage(std::string_view query) {
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (!pair.starts_with("page=")) continue;
    const std::string_view number = pair.substr(5);
    std::size_t page = 0;
    const auto [stop, error] = std::from_chars(number.data(), number.data() + number.size(), page);
    return error == std::errc() && stop == number.data() + number.size() ? page : 0;
  }
  return 1;
}

}  // namespace

std::optional<std::vector<TransferEntry>> ChainWallet::readTransfers(http::Response& response) {
  if (!requireOpenWallet(response) || !requireWalletEngine(response)) return std::nullopt;
  const auto transfers = link_.askWallet(
      "get_transfers",
      {{"in", true}, {"out", true}, {"pending", true}, {"failed", true}, {"pool", true}, {"account_index", 0}},
      historyAnswerLimit);
  if (!transfers.answer) {
    answerFailedCall(transfers, response);
    return std::nullopt;
  }
  // The labels name the subaddresses that payments reached.
  const auto addresses = link_.askWallet("get_address", {{"account_index", 0}});
  if (!addresses.answer) {
    answerFailedCall(addresses, response);
    return std::nullopt;
  }
  std::map<std::uint64_t, std::string> labels;
  for (const WalletAddress& address : addressesOf(*addresses.answer)) labels[address.index] = address.label;
  return transferEntries(resultObject(*transfers.answer), labels);
}

void ChainWallet::listTransfers(http::Request& request, http::Response& response) {
  const std::size_t page = requestedPage(request.query);
  if (page == 0) return http::writeError(response, 400, "ask for a page from 1");
  const auto entries = readTransfers(response);
  if (!entries) return;
  const std::size_t pages = transferPageCount(entries->size());
  if (page > pages) return http::writeError(response, 400, "the history has " + std::to_string(pages) + " pages");
  http::writeJSON(response, 200, transferPageJson(*entries, page));
}

void ChainWallet::exportTransfers(http::Request&, http::Response& response) {
  const auto entries = readTransfers(response);
  if (!entries) return;
  response.status = 200;
  response.setHeader("Content-Type", "text/csv; charset=utf-8");
  // The ticker is upper-case letters and digits, so it is safe in the header as it stands.
  response.setHeader("Content-Disposition", "attachment; filename=\"" + chain_.ticker + "-transfers.csv\"");
  response.body = transfersCsv(*entries, chain_.decimalPlaces);
}

}  // namespace lanvex
