// One chain's notices over its readings of the wallet: numbered, held for the readers, served as
// the page asks for them, and made once across a restart or a damaged memory.
#include "notice/chain_notices.h"

#include <fstream>

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "notice/notice_memory_file.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

// The 12 is the number of decimals: 1'250'000'000'000 units show as 1.25 EMB.
const NoticeChain ember{"Ember Demo Chain", "EMB", 12};
const std::string wallet = "4EMBERWALLET";

// The wallet as the engine lists it, and how often it was read.
struct FakeWallet {
  // The tests put new entries at the front or change them in place between polls, as a wallet's
  // list changes over time.
  std::vector<TransferEntry> entries;
  int readings = 0;
  // When false, a reading is still counted but gives nothing, like an engine that could not
  // answer.
  bool answers = true;

  // The function holds a pointer to this wallet, which must outlive it. Entries are copied at the
  // call, so later changes show up in the next reading.
  std::function<std::optional<IncomingTransfers>()> reader() {
    return [this]() -> std::optional<IncomingTransfers> {
      ++readings;
      if (!answers) return std::nullopt;
      return IncomingTransfers{wallet, entries};
    };
  }
};

// The balance serves only to make the marks differ; unlocked balance and pool size stay 0.
WalletMarks marksAt(std::uint64_t height, std::uint64_t balance = 0) { return {wallet, height, balance, 0, 0}; }

// Number, title and body in one line, so a single comparison covers order, numbering and text.
std::vector<std::string> bodies(const NoticeList& list) {
  std::vector<std::string> found;
  for (const Notice& notice : list.notices) found.push_back(std::to_string(notice.id) + " " + notice.title + ": " + notice.body);
  return found;
}

// Calls the handler directly, with the query given without its question mark.
std::pair<int, std::string> serve(const ChainNotices& notices, const std::string& query) {
  http::Request request;
  request.method = "GET";
  request.path = "/api/notices";
  request.query = query;
  http::Response response;
  notices.serveNotices(request, response);
  return {response.status, response.body};
}

TEST(ChainNotices, MakesEachArrivalOnceWithTheAmountWhenItIsShown) {
  const testing::TemporaryDirectory dir;
  const auto settings = std::make_shared<NoticeSettings>(dir.path());
  ChainNotices notices(dir.path(), ember, settings);
  FakeWallet engine;
  // Height 95 lies below the chain height of 100 given with the first reading, so this block
  // counts as already seen.
  engine.entries = {TransferEntry{.kind = "mined", .amount = 600'000'000'000, .height = 95, .txHash = std::string(64, '1')}};

  // The first reading only takes in what the wallet had.
  notices.afterWalletPoll(marksAt(100), 100, engine.reader());
  EXPECT_EQ(notices.after(0).latest, 0u);
  // The outer result says the file could be read, the inner one that it exists: the first reading
  // is saved although it made no notice.
  ASSERT_TRUE(*readNoticeMemory(dir.path()));

  engine.entries.insert(engine.entries.begin(),
                        TransferEntry{.kind = "mined", .amount = 600'000'000'000, .height = 101, .txHash = std::string(64, '2')});
  // Amounts are not shown yet, so notice 1 has no amount, while notice 3 for a block of the same
  // size has one.
  notices.afterWalletPoll(marksAt(101, 1), 101, engine.reader());
  // Nothing that moves the wallet has moved: it is not read again.
  notices.afterWalletPoll(marksAt(101, 1), 101, engine.reader());
  // Three polls but two readings, as the third poll brought the same marks as the second.
  EXPECT_EQ(engine.readings, 2);

  // The same settings object is shared with `notices`, so the change counts from the next poll on.
  ASSERT_TRUE(settings->changeShowAmounts(true));
  // A payment without a height still waits in the pool.
  engine.entries.insert(engine.entries.begin(),
                        TransferEntry{.kind = "incoming", .amount = 1'250'000'000'000, .txHash = std::string(64, '3')});
  // Only the pool size differs from the last marks, 1 against 0, and that alone must cause a
  // reading.
  notices.afterWalletPoll({wallet, 101, 1, 0, 1}, 101, engine.reader());
  engine.entries.insert(engine.entries.begin(),
                        TransferEntry{.kind = "mined", .amount = 600'000'000'000, .height = 102, .txHash = std::string(64, '4')});
  // The new block went in at the front, so index 1 is the waiting payment. It is now in block 102
  // under the same hash and must not be announced a second time.
  engine.entries[1] = TransferEntry{.kind = "received", .amount = 1'250'000'000'000, .height = 102, .txHash = std::string(64, '3')};
  notices.afterWalletPoll(marksAt(102, 2), 102, engine.reader());
  notices.needsAttention("local node stopped; open node.log for details: exit status 1");

  EXPECT_EQ(bodies(notices.after(0)), (std::vector<std::string>{
                                          "1 Block found: Ember Demo Chain: your miner found a block.",
                                          "2 Payment received: Ember Demo Chain: 1.25 EMB received.",
                                          "3 Block found: Ember Demo Chain: your miner found a block: 0.6 EMB",
                                          "4 The node needs attention: Ember Demo Chain: local node stopped; open node.log for "
                                          "details: exit status 1",
                                      }));
  EXPECT_EQ(bodies(notices.after(3)).size(), 1u);
  const auto [status, body] = serve(notices, "after=3");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(boost::json::parse(body),
            boost::json::parse(R"({"latest":4,"notices":[{"id":4,"kind":"attention","title":"The node needs attention",)"
                               R"("body":"Ember Demo Chain: local node stopped; open node.log for details: exit status 1"}]})"));
  EXPECT_EQ(boost::json::parse(serve(notices, "").second).at("notices").as_array().size(), 4u);
  // A number beyond the last one is no error; the answer still tells the reader that the latest is
  // 4.
  EXPECT_EQ(boost::json::parse(serve(notices, "after=9").second), boost::json::parse(R"({"latest":4,"notices":[]})"));
  EXPECT_EQ(serve(notices, "after=-1").first, 400);
  // An empty value is not taken as 0, unlike a query without "after" above.
  EXPECT_EQ(serve(notices, "after=").first, 400);

  // A restart: none of it again, and the numbers go on.
  ChainNotices restarted(dir.path(), ember, settings);
  // The number comes from the kept memory; the notices themselves lived only in the first object.
  EXPECT_EQ(restarted.after(0).latest, 4u);
  EXPECT_TRUE(restarted.after(0).notices.empty());
  // A new object has no marks from an earlier reading, so the wallet is read again with the same
  // marks, and only the kept memory holds back the repeats.
  restarted.afterWalletPoll(marksAt(102, 2), 102, engine.reader());
  EXPECT_TRUE(restarted.after(0).notices.empty());
  restarted.needsAttention("again");
  EXPECT_EQ(bodies(restarted.after(0)), std::vector<std::string>{"5 The node needs attention: Ember Demo Chain: again"});
}

TEST(ChainNotices, AReadingThatFailsIsMadeAgainAtTheNextPoll) {
  const testing::TemporaryDirectory dir;
  ChainNotices notices(dir.path(), ember, nullptr);
  FakeWallet engine;
  // The wallet is empty here, but this reading sets the starting point from which the payment at
  // height 101 counts as new.
  notices.afterWalletPoll(marksAt(100), 100, engine.reader());
  engine.answers = false;
  engine.entries = {TransferEntry{.kind = "received", .amount = 5, .height = 101, .txHash = std::string(64, '5')}};
  notices.afterWalletPoll(marksAt(101), 101, engine.reader());
  engine.answers = true;
  // The same marks as in the failed poll. They were not recorded then, so this one reads again and
  // brings the count to 3.
  notices.afterWalletPoll(marksAt(101), 101, engine.reader());
  EXPECT_EQ(engine.readings, 3);
  // Without settings amounts never show.
  EXPECT_EQ(bodies(notices.after(0)),
            std::vector<std::string>{"1 Payment received: Ember Demo Chain: a payment reached your wallet."});
}

TEST(ChainNotices, ADamagedMemoryGivesWayToANewFirstReadingNotAFlood) {
  const testing::TemporaryDirectory dir;
  // Cut off in the middle of a member, as an interrupted write might leave it.
  std::ofstream(dir.path() / noticeMemoryFileName, std::ios::binary) << R"({"wallet":"4EMBERWALLET","height":)";
  ChainNotices notices(dir.path(), ember, nullptr);
  FakeWallet engine;
  // Heights 1 to 30 are all within the chain height passed below, so the whole list counts as seen
  // and makes no notice.
  for (std::uint64_t height = 1; height <= 30; ++height) {
    engine.entries.push_back(
        TransferEntry{.kind = "mined", .amount = 1, .height = height, .txHash = std::string(63, 'a') + "0123456789abcdef"[height % 16]});
  }
  notices.afterWalletPoll(marksAt(30), 30, engine.reader());
  EXPECT_EQ(notices.after(0).latest, 0u);
  const auto replaced = readNoticeMemory(dir.path());
  ASSERT_TRUE(replaced) << replaced.error().message;
  ASSERT_TRUE(*replaced);
  // The damaged file has been replaced by the new starting point, so the next start finds a
  // readable memory.
  EXPECT_EQ((*replaced)->height, 30u);
}

TEST(ChainNotices, HoldsTheLastFewDozen) {
  const testing::TemporaryDirectory dir;
  ChainNotices notices(dir.path(), ember, nullptr);
  // 48 + 12 makes 60 notices, numbered 1 to 60. The 12 oldest are dropped, leaving 13 to 60, while
  // `latest` goes on counting them all.
  for (std::size_t n = 0; n < heldNoticeLimit + 12; ++n) notices.needsAttention("reason " + std::to_string(n));
  const NoticeList held = notices.after(0);
  EXPECT_EQ(held.latest, heldNoticeLimit + 12);
  ASSERT_EQ(held.notices.size(), heldNoticeLimit);
  EXPECT_EQ(held.notices.front().id, 13u);
  EXPECT_EQ(held.notices.back().id, heldNoticeLimit + 12);
}

}  // namespace
}  // namespace lanvex
