#include "notice/notice_text.h"

#include "wallet/coin_amount.h"

namespace lanvex {

namespace {

// Exact, never rounded: a notice that shows an amount shows the one the wallet has.
std::string amountText(const NoticeChain& chain, std::uint64_t atomicUnits) {
  return exactCoinText(atomicUnits, chain.decimalPlaces) + " " + chain.ticker;
}

}  // namespace

std::string_view noticeKindName(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::block:
      return "block";
    case NoticeKind::payment:
      return "payment";
    case NoticeKind::attention:
      break;
  }
  return "attention";
}

std::string_view noticeTitle(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::block:
      return "Block found";
    case NoticeKind::payment:
      return "Payment received";
    case NoticeKind::attention:
      break;
  }
  return "The node needs attention";
}

std::string blockFoundBody(const NoticeChain& chain, std::optional<std::uint64_t> reward) {
  if (!reward) return chain.name + ": your miner found a block.";
  return chain.name + ": your miner found a block: " + amountText(chain, *reward);
}

std::string paymentBody(const NoticeChain& chain, std::optional<std::uint64_t> amount) {
  if (!amount) return chain.name + ": a payment reached your wallet.";
  return chain.name + ": " + amountText(chain, *amount) + " received.";
}

std::string attentionBody(const NoticeChain& chain, std::string_view reason) {
  return chain.name + ": " + std::string(reason);
}

}  // namespace lanvex
