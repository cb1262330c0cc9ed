// The wallet's history: every transfer its engine knows, a page at a time or all at once as CSV.
#include <map>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "http/responses.h"
#include "http/url_path.h"
#include "rpc/engine_answer.h"
#include "util/text.h"
#include "wallet/address_list.h"
#include "wallet/chain_wallet.h"
#include "wallet/transfer_history.h"
#include "wallet/transfers_csv.h"

namespace lanvex {

namespace {

// The page a query "page=N" (among other parameters) asks for: 1 without one, 0 when N is no
// decimal number from 1.
std::size_t requestedPage(std::string_view query) {
  const std::optional<std::string_view> asked = http::queryParameter(query, "page");
  if (!asked) return 1;
  std::uint64_t page = 0;
  return parseDecimal(*asked, page) ? static_cast<std::size_t>(page) : 0;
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

std::optional<IncomingTransfers> ChainWallet::readIncomingTransfers() {
  if (!link_.walletStatus().open) return std::nullopt;
  const auto address = link_.askWallet("get_address", {{"account_index", 0}});
  if (!address.answer) return std::nullopt;
  IncomingTransfers incoming{textMember(resultObject(*address.answer), "address"), {}};
  if (incoming.address.empty()) return std::nullopt;
  const auto transfers =
      link_.askWallet("get_transfers", {{"in", true}, {"pool", true}, {"account_index", 0}}, historyAnswerLimit);
  if (!transfers.answer) return std::nullopt;
  incoming.entries = transferEntries(resultObject(*transfers.answer), {});
  return incoming;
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
