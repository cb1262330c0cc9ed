// The rules that tell a new incoming transfer from one seen before, reading after reading of one
// memory: the first reading of a wallet, blocks and payments that are new, a payment that moves
// from the pool into a block, a restart, another wallet, and the bound on what is remembered.
#include "notice/notice_memory.h"

#include <gtest/gtest.h>

namespace lanvex {
namespace {

// Any two different texts would do: takeIncoming only compares a wallet with the one in the
// memory.
const std::string walletA = "4AAAA";
const std::string walletB = "4BBBB";
// Each is 64 hexadecimal digits, so keepableHash accepts it. A label such as "first" would be
// handled as a hash that is not told.
const std::string hash1(64, '1');
const std::string hash2(64, '2');
const std::string hash3(64, '3');
const std::string hash4(64, '4');

// Sets the four fields that takeIncoming reads. A height of 0 places the entry in the pool.
TransferEntry entry(std::string kind, std::uint64_t amount, std::uint64_t height, std::string hash) {
  TransferEntry made;
  made.kind = std::move(kind);
  made.amount = amount;
  made.height = height;
  made.txHash = std::move(hash);
  return made;
}

// As transferEntries lists them: newest first, the pool's first of all.
std::vector<TransferEntry> listed(std::vector<TransferEntry> entries) {
  // Stable, so entries of the same height keep the order in which the case wrote them.
  std::stable_sort(entries.begin(), entries.end(), [](const TransferEntry& a, const TransferEntry& b) {
    // The pool's height of 0 is raised to the largest value: 90, 0, 95 come out as 0, 95, 90.
    // Sorted by the bare height the pool would come last, and takeIncoming, which reads the list
    // backwards, would announce it before the blocks.
    const auto order = [](const TransferEntry& e) { return e.height == 0 ? UINT64_MAX : e.height; };
    return order(a) > order(b);
  });
  return entries;
}

IncomingNotice block(std::uint64_t amount, const std::string& hash) { return {NoticeKind::block, amount, hash}; }
IncomingNotice payment(std::uint64_t amount, const std::string& hash) { return {NoticeKind::payment, amount, hash}; }

// One call of takeIncoming: its inputs, and the notices it must answer in that order.
struct Reading {
  std::string wallet;
  std::uint64_t chainHeight;
  std::vector<TransferEntry> entries;
  std::vector<IncomingNotice> notices;
};

// The readings of a story share one memory and run in turn, so what each expects depends on those
// before it.
struct Story {
  const char* what;
  std::vector<Reading> readings;
};

// Every story begins with an empty memory, so its first reading expects no notices and only sets
// the marks. After a first reading at chain height 100, a received entry at 101 is new, while one
// at 95 is old whether or not it was listed before.
TEST(NoticeMemory, TellsNewArrivalsFromThoseSeenBefore) {
  const auto mined90 = entry("mined", 600'000'000'000, 90, hash1);
  const auto received95 = entry("received", 5, 95, hash2);
  // With no block height to go by, only its hash marks it as seen. Later entries at height 101
  // carry the same hash3, which is how the payment in the block is known to be this one.
  const auto pooled = entry("incoming", 1'250'000'000'000, 0, hash3);
  const Story stories[] = {
      {"the first reading takes everything listed as seen, the pool too",
       {{walletA, 100, listed({mined90, received95, pooled}), {}},
        {walletA, 101, listed({mined90, received95, pooled}), {}},
        {walletA, 102, listed({mined90, received95, entry("received", 1'250'000'000'000, 101, hash3)}), {}}}},
      {"a block found and a payment received after it",
       {{walletA, 100, listed({mined90}), {}},
        {walletA, 101, listed({mined90, entry("mined", 600'000'000'000, 101, hash2)}), {block(600'000'000'000, hash2)}},
        {walletA, 103, listed({mined90, entry("mined", 600'000'000'000, 101, hash2), entry("received", 7, 103, hash3)}),
         {payment(7, hash3)}}}},
      {"a payment in the pool, then in a block, is one notice",
       {{walletA, 100, {}, {}},
        {walletA, 100, listed({pooled}), {payment(1'250'000'000'000, hash3)}},
        {walletA, 101, listed({entry("received", 1'250'000'000'000, 101, hash3)}), {}}}},
      {"a transaction paying two of the wallet's addresses is one notice of their sum",
       {{walletA, 100, {}, {}},
        {walletA, 101, listed({entry("received", 3, 101, hash4), entry("received", 4, 101, hash4)}), {payment(7, hash4)}}}},
      {"several at once, the oldest first",
       {{walletA, 100, {}, {}},
        {walletA, 103, listed({entry("mined", 1, 101, hash1), entry("received", 2, 102, hash2), pooled}),
         {block(1, hash1), payment(2, hash2), payment(1'250'000'000'000, hash3)}}}},
      {"a wallet restored finds its past later: below the network's height it is old",
       {{walletA, 150'000, {}, {}},
        {walletA, 150'000, listed({entry("received", 9, 120'000, hash1), entry("mined", 9, 149'999, hash2)}), {}},
        {walletA, 150'001, listed({entry("mined", 9, 150'001, hash3)}), {block(9, hash3)}}}},
      {"another wallet starts afresh, and so does the first one again",
       {{walletA, 100, {}, {}},
        {walletB, 105, listed({entry("received", 1, 104, hash1), pooled}), {}},
        {walletB, 106, listed({entry("received", 2, 106, hash2)}), {payment(2, hash2)}},
        {walletA, 107, listed({entry("received", 2, 106, hash4)}), {}}}},
      {"what goes out, and what failed, is no arrival",
       {{walletA, 100, {}, {}},
        {walletA, 101, listed({entry("sent", 1, 101, hash1), entry("pending", 1, 0, hash2), entry("failed", 1, 0, hash3)}), {}}}},
      {"the pool's without a hash waits for its block; a block's without one goes by its height",
       {{walletA, 100, {}, {}},
        {walletA, 100, listed({entry("incoming", 5, 0, "")}), {}},
        {walletA, 101, listed({entry("received", 5, 101, "")}), {payment(5, "")}},
        {walletA, 102, listed({entry("received", 5, 101, "")}), {}}}},
  };
  for (const Story& story : stories) {
    SCOPED_TRACE(story.what);
    NoticeMemory memory;
    int number = 0;
    for (const Reading& reading : story.readings) {
      SCOPED_TRACE(++number);
      // Vectors compare element by element, so the order of the notices is checked along with
      // their contents.
      EXPECT_EQ(takeIncoming(memory, reading.wallet, reading.chainHeight, reading.entries), reading.notices);
      // A restart reads the same memory back: the same reading again is nothing new.
      NoticeMemory restarted = memory;
      // Runs on a copy, so the repeat cannot change what the next reading starts from. A payment
      // just noticed at height 101 is passed over because the mark is now 101; one in the pool,
      // because its hash is in `recent`.
      EXPECT_EQ(takeIncoming(restarted, reading.wallet, reading.chainHeight, reading.entries), std::vector<IncomingNotice>{});
    }
  }
}

TEST(NoticeMemory, RemembersABoundedNumberOfHashesTheOldestGoingFirst) {
  NoticeMemory memory;
  // The first reading of a wallet makes no notices, so it is spent here on an empty list. Without
  // it the loop's first payment would be marked as seen in silence and fail the count of one.
  ASSERT_TRUE(takeIncoming(memory, walletA, 10, {}).empty());
  // Pads the number with zeros to 64 digits, so 11 becomes 62 zeros and "11". Decimal digits are
  // hexadecimal too, so keepableHash accepts the result, and each number has a hash of its own.
  const auto hashOf = [](std::size_t n) {
    std::string hash = std::to_string(n);
    return std::string(64 - hash.size(), '0') + hash;
  };
  // Makes 266 payments, ten more than are kept; from the 257th on, each new hash pushes out the
  // oldest. They stay in the pool, so the height mark remains at 10 and the hashes alone decide.
  for (std::size_t n = 1; n <= recentHashLimit + 10; ++n) {
    ASSERT_EQ(takeIncoming(memory, walletA, 10, {entry("incoming", 1, 0, hashOf(n))}).size(), 1u) << n;
  }
  ASSERT_EQ(memory.recent.size(), recentHashLimit);
  // 266 made less 256 kept leaves ten dropped, the hashes of 1 to 10.
  EXPECT_EQ(memory.recent.front(), hashOf(11));
  EXPECT_EQ(memory.recent.back(), hashOf(recentHashLimit + 10));
  // The latest are still known; the marks move on as they always do.
  EXPECT_TRUE(takeIncoming(memory, walletA, 10, {entry("received", 1, 11, hashOf(recentHashLimit + 10))}).empty());
  // The entry made no notice but still raised the mark from 10 to 11: the highest height is taken
  // over all incoming entries before any is passed over as seen.
  EXPECT_EQ(memory.height, 11u);
}

}  // namespace
}  // namespace lanvex
