/*
 * Puts together the words of a notice from its kind, its chain and an optional amount. Names and
 * titles come from one table indexed by the kind, while the bodies are built on each call, and an
 * absent amount selects the wording without a figure.
 */
#include "notice/notice_text.h"

#include "wallet/coin_amount.h"

namespace lanvex {

namespace {

// Exact, never rounded: a notice that shows an amount shows the one the wallet has.
std::string amountText(const NoticeChain& chain, std::uint64_t atomicUnits) {
  return exactCoinText(atomicUnits, chain.decimalPlaces) + " " + chain.ticker;
}

// By NoticeKind, in its order.
struct KindText {
  std::string_view name;
  std::string_view title;
};
// The position is the key: attention has the value 2 and takes the third row. A new kind needs its
// row at the matching place.
constexpr KindText kindTexts[] = {
    {"block", "Block found"},
    {"payment", "Payment received"},
    {"attention", "The node needs attention"},
};

}  // namespace

std::string_view noticeKindName(NoticeKind kind) { return kindTexts[static_cast<std::size_t>(kind)].name; }

std::string_view noticeTitle(NoticeKind kind) { return kindTexts[static_cast<std::size_t>(kind)].title; }

std::string blockFoundBody(const NoticeChain& chain, std::optional<std::uint64_t> reward) {
  // Only an absent reward hides the figure; a reward of 0 is still shown.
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
