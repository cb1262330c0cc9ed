// Receiving: the wallet's addresses with their QR codes, and a new subaddress for each payer, which
// keeps payers from linking their payments to one another.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "http/request_body.h"
#include "http/responses.h"
#include "rpc/engine_answer.h"
#include "util/strict_json.h"
#include "wallet/address_list.h"
#include "wallet/chain_wallet.h"
#include "wallet/qr_code.h"
#include "wallet/wallet_rules.h"

namespace lanvex {

namespace {

// One address as the dashboard lists it, or nothing when its QR code could not be made.
std::optional<boost::json::object> addressEntry(const WalletAddress& entry) {
  const auto rows = qrCodeRows(entry.address);
  // An address without a QR code gives no entry at all, so callers must check the result before
  // using it.
  if (!rows) return std::nullopt;
  boost::json::array qr;
  qr.reserve(rows->size());
  for (const std::string& row : *rows) qr.emplace_back(row);
  return boost::json::object{{"index", entry.index},
                             {"address", entry.address},
                             {"label", entry.label},
                             {"used", entry.used},
                             {"qr", std::move(qr)}};
}

const char* const qrFailure = "the QR code could not be made";

}  // namespace

void ChainWallet::listAddresses(http::Request&, http::Response& response) {
  // Both checks are handed the response to put their refusal in, so this only returns.
  if (!requireOpenWallet(response) || !requireWalletEngine(response)) return;
  // Account 0 is also where createAddress makes its subaddresses, which is why they turn up in
  // this list.
  const auto listed = link_.askWallet("get_address", {{"account_index", 0}});
  if (!listed.answer) return answerFailedCall(listed, response);
  boost::json::array addresses;
  for (const WalletAddress& listedAddress : addressesOf(*listed.answer)) {
    // Not const, so that the object can be moved into the array.
    auto entry = addressEntry(listedAddress);
    // One failed code fails the whole list: the response is written only after the loop, so no
    // partial list goes out.
    if (!entry) return http::writeError(response, 500, qrFailure);
    addresses.emplace_back(std::move(*entry));
  }
  http::writeJSON(response, 200, boost::json::object{{"addresses", std::move(addresses)}});
}

void ChainWallet::createAddress(http::Request& request, http::Response& response) {
  std::string label;
  json::FieldSet fields;
  fields.field("label", label);
  // The label is checked before any engine call, because create_address changes the wallet. An
  // empty label passes.
  if (!http::decodeBody(response, request, fields) || !labelAcceptable(label)) {
    return http::writeError(response, 400, "a label has at most 40 characters and no control characters");
  }
  if (!requireOpenWallet(response) || !requireWalletEngine(response)) return;
  const auto created = link_.askWallet("create_address", {{"account_index", 0}, {"label", label}});
  if (!created.answer) return answerFailedCall(created, response);
  const auto& result = resultObject(*created.answer);
  // The index and address come from the engine, the label from the request. A subaddress made just
  // now has received nothing, hence false for used.
  auto entry = addressEntry({uintMember(result, "address_index"), textMember(result, "address"), label, false});
  // The subaddress already exists in the engine here; this error does not take it back, and the
  // same request sent again asks for another one.
  if (!entry) return http::writeError(response, 500, qrFailure);
  http::writeJSON(response, 200, *entry);
}

}  // namespace lanvex
