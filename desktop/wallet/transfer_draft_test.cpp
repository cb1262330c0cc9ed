/*
 * Exercises the draft store with explicit time points instead of real waiting. One test follows a
 * draft from keeping to its single hand-out; the other collects reasons for a refusal and shows
 * that a refused take leaves the draft in place.
 */
#include "wallet/transfer_draft.h"

#include <gtest/gtest.h>

namespace lanvex {
namespace {

using Clock = TransferDraftStore::Clock;

const std::string wallet = "the wallet's address";

TransferDraft payment(std::string metadata) { return {wallet, {std::move(metadata)}}; }

TEST(TransferDraftStore, HandsADraftOutOnceWithinTenMinutes) {
  TransferDraftStore store;
  const Clock::time_point start{};
  const auto id = store.keep(payment("five"), start);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 32u);
  EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);

  // This is 599 seconds after the draft was kept, still inside the lifetime of 600.
  const auto almost = start + TransferDraftStore::lifetime - std::chrono::seconds(1);
  EXPECT_TRUE(store.waiting(*id, wallet, almost));
  const auto taken = store.take(*id, wallet, almost);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->transactionMetadata, std::vector<std::string>{"five"});
  EXPECT_FALSE(store.waiting(*id, wallet, almost));
  EXPECT_FALSE(store.take(*id, wallet, almost));
}

TEST(TransferDraftStore, RefusesExpiredReplacedForgottenUnknownAndOtherWalletsDrafts) {
  TransferDraftStore store;
  const Clock::time_point start{};
  const auto first = store.keep(payment("one"), start);
  ASSERT_TRUE(first);
  // The age must be strictly less than the lifetime, so at exactly ten minutes the draft is
  // refused.
  EXPECT_FALSE(store.take(*first, wallet, start + TransferDraftStore::lifetime));

  const auto older = store.keep(payment("two"), start);
  // Both drafts share wallet and time, so only the identifier can tell the replaced one from its
  // successor.
  const auto newer = store.keep(payment("three"), start);
  ASSERT_TRUE(older && newer);
  EXPECT_NE(*older, *newer);
  EXPECT_FALSE(store.take(*older, wallet, start));
  EXPECT_FALSE(store.take("", wallet, start));
  // A correct prefix of 31 digits fails on its size, before any bytes are compared.
  EXPECT_FALSE(store.take(newer->substr(0, 31), wallet, start));
  // Another wallet open now, or none, sends nothing of this one's; the draft still waits for it.
  EXPECT_FALSE(store.take(*newer, "another wallet's address", start));
  EXPECT_FALSE(store.take(*newer, "", start));
  EXPECT_TRUE(store.waiting(*newer, wallet, start));

  store.forget();
  EXPECT_FALSE(store.take(*newer, wallet, start));
}

}  // namespace
}  // namespace lanvex
