// One chain's notices: "Block found", "Payment received" and "The node needs attention", made by
// the launcher (never by the page) from the status poll and, when something that moves them has
// moved, from the open wallet's incoming transfers. Each is made once: what was noticed is kept in
// the chain's data directory, so a reload or a restart never makes it again. Notices are numbered
// across restarts; the last few dozen of this run are held for the page and the tray icon.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_message.h"
#include "notice/notice_memory.h"
#include "notice/notice_settings.h"
#include "notice/notice_text.h"
#include "wallet/chain_wallet.h"

namespace lanvex {

struct Notice {
  std::uint64_t id = 0;
  NoticeKind kind = NoticeKind::attention;
  std::string title;
  std::string body;
};

// The notices after a number that are still held, and the number of the last one made.
struct NoticeList {
  std::uint64_t latest = 0;
  std::vector<Notice> notices;
};

// What the status poll tells of the open wallet that moves its incoming transfers: they are read
// again only once one of these changed, since each reading is the engine's whole list.
struct WalletMarks {
  std::string address;
  std::uint64_t height = 0;
  std::uint64_t balance = 0;
  std::uint64_t unlockedBalance = 0;
  // The node's pool: a payment may wait there before any balance shows it.
  std::uint64_t poolSize = 0;
  bool operator==(const WalletMarks&) const = default;
};

// How many of this run's notices are held for the readers.
inline constexpr std::size_t heldNoticeLimit = 48;

class ChainNotices {
 public:
  // Takes the memory kept in `chainData`; a damaged one is logged and gives way to a new first
  // reading. Amounts show when `settings` says so; never without settings.
  ChainNotices(std::filesystem::path chainData, NoticeChain chain, std::shared_ptr<const NoticeSettings> settings);

  // After a status poll of the open wallet: once `marks` differ from those of the last reading,
  // `read` reads what came in to the wallet (nothing when it could not, and the next poll tries
  // again) and each new arrival becomes a notice. `chainHeight` is the height of the network's
  // newest block as far as the node knows, up to which a wallet's first reading takes everything
  // as seen. Run by one thread at a time.
  void afterWalletPoll(const WalletMarks& marks, std::uint64_t chainHeight,
                       const std::function<std::optional<IncomingTransfers>()>& read);
  // The chain has just turned into needing attention, for `reason`.
  void needsAttention(std::string_view reason);

  NoticeList after(std::uint64_t id) const;
  // GET /api/notices?after=N: {"latest":M,"notices":[{"id","kind","title","body"}…]}, the notices
  // after N still held, oldest first.
  void serveNotices(http::Request& request, http::Response& response) const;

 private:
  // Numbers each body, keeps the memory with the numbers given, then holds the notices for the
  // readers; memoryTurn_ is held.
  void publish(const std::vector<std::pair<NoticeKind, std::string>>& made);

  const std::filesystem::path chainData_;
  const NoticeChain chain_;
  const std::shared_ptr<const NoticeSettings> settings_;

  std::mutex memoryTurn_;  // held while the memory changes and is written
  NoticeMemory memory_;
  std::optional<WalletMarks> lastRead_;
  bool saveFailing_ = false;  // the last save failed, and was logged

  mutable std::mutex heldMu_;  // guards the two below; never held during a file write
  std::uint64_t latest_ = 0;
  std::deque<Notice> held_;
};

}  // namespace lanvex
