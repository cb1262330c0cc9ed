// The one payment of a chain that waits for the user's confirmation: built by the engine without
// being sent, kept in memory only, for ten minutes at most, and handed out once.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace lanvex {

struct TransferDraft {
  // The primary address of the wallet that built it: engines of this family send a transaction
  // whichever wallet is open, so a draft is only ever sent with its own wallet open.
  std::string wallet;
  // What the engine needs to send each of the payment's transactions.
  std::vector<std::string> transactionMetadata;
};

class TransferDraftStore {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration lifetime = std::chrono::minutes(10);

  // Keeps `draft` in place of any other and answers its new random identifier, 32 hexadecimal
  // digits.
  Result<std::string> keep(TransferDraft draft, Clock::time_point now = Clock::now());
  // True while the draft `id` of the wallet `wallet` waits and is younger than its lifetime.
  bool waiting(const std::string& id, const std::string& wallet, Clock::time_point now = Clock::now()) const;
  // Hands out the draft `id` while it waits for the wallet `wallet`, and forgets it: no draft is
  // handed out twice.
  std::optional<TransferDraft> take(const std::string& id, const std::string& wallet,
                                    Clock::time_point now = Clock::now());
  // Forgets the draft, as when the wallet that would send it is no longer there.
  void forget();

 private:
  struct Kept {
    std::string id;
    Clock::time_point madeAt;
    TransferDraft draft;
  };
  bool waitingLocked(const std::string& id, const std::string& wallet, Clock::time_point now) const;

  mutable std::mutex mutex_;
  std::optional<Kept> kept_;
};

}  // namespace lanvex
