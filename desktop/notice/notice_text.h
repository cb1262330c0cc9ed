// What each notice says: its kind as the page names it, its title, and its body, which names the
// chain and, when the user chose to see them, the amount.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanvex {

// The kinds in the order of the texts that name them (notice_text.cpp).
enum class NoticeKind { block, payment, attention };

// What the bodies name of their chain.
struct NoticeChain {
  std::string name;
  std::string ticker;
  int decimalPlaces = 0;
};

// "block", "payment" or "attention".
std::string_view noticeKindName(NoticeKind kind);
// "Block found", "Payment received" or "The node needs attention".
std::string_view noticeTitle(NoticeKind kind);

// "NAME: your miner found a block.", or with the reward "NAME: your miner found a block: 0.6 EMB".
std::string blockFoundBody(const NoticeChain& chain, std::optional<std::uint64_t> reward);
// "NAME: a payment reached your wallet.", or with the amount "NAME: 1.25 EMB received.".
std::string paymentBody(const NoticeChain& chain, std::optional<std::uint64_t> amount);
// "NAME: " and the reason the status shows.
std::string attentionBody(const NoticeChain& chain, std::string_view reason);

}  // namespace lanvex
