// Sending: the engine builds the payment without sending it, the page shows what it would cost, and
// only the user's confirmation with the wallet password sends it, once. Nothing is retried by
// itself: a payment that failed on its way may have reached the network all the same.
#include <algorithm>
#include <limits>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "http/request_body.h"
#include "http/responses.h"
#include "rpc/engine_answer.h"
#include "rpc/rpc_decode.h"
#include "util/strict_json.h"
#include "wallet/chain_wallet.h"
#include "wallet/coin_amount.h"
#include "wallet/wallet_rules.h"

namespace lanvex {

namespace {

struct PreviewRequest {
  std::string address;
  std::string amount;
  bool all = false;
  std::int64_t priority = 0;
};

// The engines' own four levels, from "Low" to "Highest".
bool priorityAcceptable(std::int64_t priority) { return priority >= 1 && priority <= 4; }

// a + b, unless that leaves 64 bits.
std::optional<std::uint64_t> checkedSum(std::uint64_t a, std::uint64_t b) {
  if (b > std::numeric_limits<std::uint64_t>::max() - a) return std::nullopt;
  return a + b;
}

// The sum of a list of amounts in the engine's answer.
std::optional<std::uint64_t> sumOf(const boost::json::object& result, std::string_view key) {
  std::uint64_t sum = 0;
  const boost::json::value* list = result.if_contains(key);
  if (list == nullptr || !list->is_array()) return sum;
  for (const boost::json::value& item : list->as_array()) {
    const auto next = checkedSum(sum, uintValue(&item));
    if (!next) return std::nullopt;
    sum = *next;
  }
  return sum;
}

// The texts of a list in the engine's answer; an item of another kind reads as empty.
std::vector<std::string> textsOf(const boost::json::object& result, std::string_view key) {
  std::vector<std::string> texts;
  const boost::json::value* list = result.if_contains(key);
  if (list == nullptr || !list->is_array()) return texts;
  for (const boost::json::value& item : list->as_array()) {
    texts.push_back(item.is_string() ? std::string(item.as_string()) : std::string());
  }
  return texts;
}

// A payment as the engine built it: what it sends, its fee, and what sends each transaction.
struct BuiltPayment {
  std::uint64_t amount = 0;
  std::uint64_t fee = 0;
  std::vector<std::string> transactionMetadata;
};

// The payment in the engine's answer to transfer (one transaction) or sweep_all (a list of them).
std::optional<BuiltPayment> paymentOf(const boost::json::object& result, bool all) {
  BuiltPayment payment;
  if (all) {
    const auto amount = sumOf(result, "amount_list");
    const auto fee = sumOf(result, "fee_list");
    if (!amount || !fee) return std::nullopt;
    payment.amount = *amount;
    payment.fee = *fee;
    payment.transactionMetadata = textsOf(result, "tx_metadata_list");
  } else {
    payment.amount = uintMember(result, "amount");
    payment.fee = uintMember(result, "fee");
    payment.transactionMetadata = {textMember(result, "tx_metadata")};
  }
  const bool complete = !payment.transactionMetadata.empty() &&
                        std::none_of(payment.transactionMetadata.begin(), payment.transactionMetadata.end(),
                                     [](const std::string& metadata) { return metadata.empty(); });
  if (!complete || !checkedSum(payment.amount, payment.fee)) return std::nullopt;
  return payment;
}

const char* const noLongerWaiting = "this payment is no longer waiting; preview it again";

}  // namespace

void ChainWallet::previewTransfer(http::Request& request, http::Response& response) {
  PreviewRequest body;
  json::FieldSet fields;
  fields.field("address", body.address).field("amount", body.amount).field("all", body.all).field("priority", body.priority);
  if (!http::decodeBody(response, request, fields)) return http::writeError(response, 400, "the payment could not be read");
  if (!priorityAcceptable(body.priority)) return http::writeError(response, 400, "choose a priority from 1 (Low) to 4 (Highest)");
  const auto amount = body.all ? std::optional<std::uint64_t>() : readCoinAmount(body.amount, chain_.decimalPlaces);
  if ((body.all && !body.amount.empty()) || (!body.all && !amount)) {
    return http::writeError(response, 400, "enter an amount like 1.25 (at most " + std::to_string(chain_.decimalPlaces) +
                                               " decimal places)");
  }
  if (!requireOpenWallet(response) || !requireWalletEngine(response)) return;

  // The wallet the draft will belong to; until the status knows its address it can send nothing.
  const std::string wallet = link_.walletStatus().address;
  if (wallet.empty()) return http::writeError(response, 409, "unlock the wallet first");

  // Any address the engine accepts for this chain's network; never an alias it would look up.
  const auto checked = link_.askWallet(
      "validate_address", {{"address", body.address}, {"any_net_type", false}, {"allow_openalias", false}});
  if (!checked.answer && !checked.refused) return http::writeError(response, 503, checked.answer.error().message);
  if (!checked.answer && !stillOpenAfterRefusal(response)) return;
  if (!checked.answer || !boolMember(resultObject(*checked.answer), "valid")) {
    return http::writeError(response, 400, "that is not an address of " + chain_.name);
  }

  boost::json::object params{
      {"account_index", 0}, {"priority", body.priority}, {"do_not_relay", true}, {"get_tx_metadata", true}};
  if (body.all) {
    params["address"] = body.address;
    // Without it engines of this family sweep one subaddress of their choice, not everything.
    params["subaddr_indices_all"] = true;
  } else {
    params["destinations"] = boost::json::array{boost::json::object{{"amount", *amount}, {"address", body.address}}};
  }
  const auto built = link_.askWallet(body.all ? "sweep_all" : "transfer", params);
  if (!built.answer) {
    if (!built.refused) return http::writeError(response, 503, built.answer.error().message);
    if (!stillOpenAfterRefusal(response)) return;
    return http::writeError(response, 400, built.answer.error().message);
  }
  auto payment = paymentOf(resultObject(*built.answer), body.all);
  if (!payment) return http::writeError(response, 502, "the wallet engine answered no payment that could be sent");
  const std::size_t transactions = payment->transactionMetadata.size();
  const auto id = drafts_.keep({wallet, std::move(payment->transactionMetadata)});
  if (!id) return http::writeError(response, 500, id.error().message);
  http::writeJSON(response, 200,
                  boost::json::object{{"draft", *id},
                                      {"address", body.address},
                                      {"amount", payment->amount},
                                      {"fee", payment->fee},
                                      {"total", payment->amount + payment->fee},
                                      {"transactions", transactions}});
}

void ChainWallet::confirmTransfer(http::Request& request, http::Response& response) {
  std::string draftId;
  std::string password;
  json::FieldSet fields;
  fields.field("draft", draftId).field("password", password);
  if (!http::decodeBody(response, request, fields) || !passwordAcceptable(password)) {
    return http::writeError(response, 400, "enter the wallet password (at least 10 characters)");
  }
  if (!requireOpenWallet(response)) return;
  const std::string wallet = link_.walletStatus().address;
  if (!drafts_.waiting(draftId, wallet)) return http::writeError(response, 409, noLongerWaiting);
  if (!provePassword(password, response)) return;
  // Taken before the first relay: whatever happens next, this draft is never sent again.
  const auto draft = drafts_.take(draftId, wallet);
  if (!draft) return http::writeError(response, 409, noLongerWaiting);

  boost::json::array hashes;
  for (const std::string& metadata : draft->transactionMetadata) {
    const auto relayed = link_.askWallet("relay_tx", {{"hex", metadata}});
    if (!relayed.answer) {
      link_.refreshWalletBalances();
      return http::writeError(response, 502, relayed.answer.error().message);
    }
    hashes.emplace_back(textMember(resultObject(*relayed.answer), "tx_hash"));
  }
  link_.refreshWalletBalances();
  http::writeJSON(response, 200, boost::json::object{{"txHashes", std::move(hashes)}});
}

}  // namespace lanvex
