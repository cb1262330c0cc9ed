#include "wallet/transfer_draft.h"

#include <gtest/gtest.h>

namespace lanvex {
namespace {

using Clock = TransferDraftStore::Clock;

TransferDraft payment(std::uint64_t amount) { return {"address", amount, 7, {"metadata"}}; }

TEST(TransferDraftStore, HandsADraftOutOnceWithinTenMinutes) {
  TransferDraftStore store;
  const Clock::time_point start{};
  const auto id = store.keep(payment(5), start);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 32u);
  EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);

  const auto almost = start + TransferDraftStore::lifetime - std::chrono::seconds(1);
  EXPECT_TRUE(store.waiting(*id, almost));
  const auto taken = store.take(*id, almost);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->amount, 5u);
  EXPECT_FALSE(store.waiting(*id, almost));
  EXPECT_FALSE(store.take(*id, almost));
}

TEST(TransferDraftStore, RefusesExpiredReplacedForgottenAndUnknownDrafts) {
  TransferDraftStore store;
  const Clock::time_point start{};
  const auto first = store.keep(payment(1), start);
  ASSERT_TRUE(first);
  EXPECT_FALSE(store.take(*first, start + TransferDraftStore::lifetime));

  const auto older = store.keep(payment(2), start);
  const auto newer = store.keep(payment(3), start);
  ASSERT_TRUE(older && newer);
  EXPECT_NE(*older, *newer);
  EXPECT_FALSE(store.take(*older, start));
  EXPECT_FALSE(store.take("", start));
  EXPECT_FALSE(store.take(newer->substr(0, 31), start));

  store.forget();
  EXPECT_FALSE(store.take(*newer, start));
}

}  // namespace
}  // namespace lanvex
