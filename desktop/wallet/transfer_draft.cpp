/*
 * Holds at most one unsent payment behind a random identifier. Keeping a draft overwrites the
 * previous one, and both the query and the hand-out rest on one check of identifier, age and
 * wallet, made while the mutex is held.
 */
#include "wallet/transfer_draft.h"

#include <openssl/crypto.h>

#include "util/random_secret.h"

namespace lanvex {

Result<std::string> TransferDraftStore::keep(TransferDraft draft, Clock::time_point now) {
  auto id = randomSecret(16);
  if (!id) return id.error();
  // The identifier is drawn before anything changes, so a failed draw leaves the earlier draft
  // waiting.
  const std::lock_guard lock(mutex_);
  kept_ = Kept{*id, now, std::move(draft)};
  return *id;
}

bool TransferDraftStore::waitingLocked(const std::string& id, const std::string& wallet, Clock::time_point now) const {
  // The identifier is what lets a payment out: compared in constant time like a secret.
  return kept_ && id.size() == kept_->id.size() && CRYPTO_memcmp(id.data(), kept_->id.data(), id.size()) == 0 &&
         now - kept_->madeAt < lifetime && !wallet.empty() && kept_->draft.wallet == wallet;
}

bool TransferDraftStore::waiting(const std::string& id, const std::string& wallet, Clock::time_point now) const {
  const std::lock_guard lock(mutex_);
  return waitingLocked(id, wallet, now);
}

std::optional<TransferDraft> TransferDraftStore::take(const std::string& id, const std::string& wallet,
                                                      Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  if (!waitingLocked(id, wallet, now)) return std::nullopt;
  TransferDraft draft = std::move(kept_->draft);
  // Moving the draft out leaves kept_ engaged. Resetting it under the lock that covered the check
  // keeps two concurrent calls from both getting the payment.
  kept_.reset();
  return draft;
}

void TransferDraftStore::forget() {
  const std::lock_guard lock(mutex_);
  kept_.reset();
}

}  // namespace lanvex
