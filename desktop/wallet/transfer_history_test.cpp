/*
 * Runs one fixed answer holding all five lists through the conversion to entries and checks order,
 * kinds, addresses, labels and unlock counts. Paging and the JSON form are checked on entries
 * built by hand, so those tests don't depend on the parsing.
 */
#include "wallet/transfer_history.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

namespace lanvex {
namespace {

// An answer to get_transfers as engines of this family give it, at wallet height 1000.
const char* const answer = R"({
  "in": [
    {"txid": "mined-old", "type": "block", "amount": 2000, "fee": 0, "height": 900, "confirmations": 100,
     "timestamp": 1798000000, "locked": false, "unlock_time": 960, "address": "A0",
     "subaddr_index": {"major": 0, "minor": 0}},
    {"txid": "mined-new", "type": "block", "amount": 2000, "fee": 0, "height": 980, "confirmations": 20,
     "timestamp": 1798004800, "locked": true, "unlock_time": 1040, "address": "A0",
     "subaddr_index": {"major": 0, "minor": 0}},
    {"txid": "paid", "type": "in", "amount": 300, "fee": 12, "height": 996, "confirmations": 4,
     "timestamp": 1798005760, "locked": true, "unlock_time": 0, "address": "A2",
     "subaddr_index": {"major": 0, "minor": 2}}
  ],
  "out": [
    {"txid": "spent", "type": "out", "amount": 100, "fee": 9, "height": 950, "confirmations": 50,
     "timestamp": 1798003000, "locked": false, "unlock_time": 0, "address": "A0",
     "subaddr_index": {"major": 0, "minor": 0}}
  ],
  "pending": [
    {"txid": "waiting", "type": "pending", "amount": 50, "fee": 9, "height": 0, "confirmations": 0,
     "timestamp": 1798006000, "locked": true, "unlock_time": 0, "address": "A0"}
  ],
  "pool": [
    {"txid": "arriving", "type": "pool", "amount": 70, "fee": 9, "height": 0, "confirmations": 0,
     "timestamp": 1798006100, "locked": true, "unlock_time": 0, "address": "A1",
     "subaddr_index": {"major": 0, "minor": 1}}
  ],
  "failed": [
    {"txid": "lost", "type": "failed", "amount": 5, "fee": 9, "height": 0, "confirmations": 0,
     "timestamp": 1798005000, "locked": false, "unlock_time": 0, "address": "A0"}
  ]
})";

TEST(TransferHistory, NamesEachKindAndListsTheNewestFirst) {
  const auto entries = transferEntries(boost::json::parse(answer).as_object(), {{0, "Primary account"}, {2, "shop"}});
  std::vector<std::string> order;
  for (const auto& entry : entries) order.push_back(entry.txHash + ":" + entry.kind);
  // The three transfers at height 0 rank above every block and are ordered by timestamp:
  // 1798006100, 1798006000, 1798005000. The rest follow by height: 996, 980, 950, 900. Two
  // transfers of the "in" list become "mined" because their type is "block".
  EXPECT_EQ(order, (std::vector<std::string>{"arriving:incoming", "waiting:pending", "lost:failed", "paid:received",
                                             "mined-new:mined", "spent:sent", "mined-old:mined"}));
  // Only what the wallet received or mined names the subaddress it reached.
  EXPECT_EQ(entries[3].address, "A2");
  EXPECT_EQ(entries[3].label, "shop");
  EXPECT_EQ(entries[4].label, "Primary account");
  EXPECT_EQ(entries[0].address, "A1");
  // Its minor index is 1, which the map passed in lacks, so the label stays empty and the entry is
  // still listed.
  EXPECT_EQ(entries[0].label, "");
  // The answer does give "A0" for this sent transfer, but the address is copied for incoming kinds
  // only.
  EXPECT_EQ(entries[5].address, "");
}

TEST(TransferHistory, CountsTheBlocksUntilLockedCoinsUnlock) {
  const auto entries = transferEntries(boost::json::parse(answer).as_object(), {});
  const auto find = [&](const std::string& hash) {
    // The hash must be one from the answer, since the iterator is dereferenced without a
    // comparison to end().
    return *std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.txHash == hash; });
  };
  // The wallet's height is 980 + 20 = 1000. The ordinary age would be reached at 990, so the later
  // unlock time decides: 1040 - 1000 = 40.
  EXPECT_EQ(find("mined-new").unlocksInBlocks, 40u);  // its unlock height, 1040
  // Ordinary age is reached at 996 + 10 = 1006, and the wallet stands at 996 + 4 = 1000. The
  // unlock time of 0 is earlier and changes nothing.
  EXPECT_EQ(find("paid").unlocksInBlocks, 6u);        // ten blocks deep
  // Height 0 gives the full ten at once, with no subtraction.
  EXPECT_EQ(find("arriving").unlocksInBlocks, 10u);   // in no block yet
  EXPECT_EQ(find("mined-old").unlocksInBlocks, 0u);
  EXPECT_EQ(find("waiting").unlocksInBlocks, 0u);  // a payment of its own: nothing of it comes back
  EXPECT_TRUE(find("waiting").locked);
  EXPECT_FALSE(find("mined-old").locked);
}

TEST(TransferHistory, PagesHoldFiftyAndSayHowManyThereAre) {
  std::vector<TransferEntry> entries(101);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].txHash = std::to_string(i);
  // Rounding up gives (0 + 49) / 50 = 0 here, which is raised to one page; 101 entries give 150 /
  // 50 = 3.
  EXPECT_EQ(transferPageCount(0), 1u);
  EXPECT_EQ(transferPageCount(50), 1u);
  EXPECT_EQ(transferPageCount(101), 3u);
  // Page 3 starts at index (3 - 1) * 50 = 100, which leaves just the last of the 101 entries.
  const auto third = transferPageJson(entries, 3);
  EXPECT_EQ(third.at("page").as_uint64(), 3u);
  EXPECT_EQ(third.at("pages").as_uint64(), 3u);
  ASSERT_EQ(third.at("transfers").as_array().size(), 1u);
  EXPECT_EQ(third.at("transfers").as_array()[0].at("txHash").as_string(), "100");
  EXPECT_EQ(transferPageJson(entries, 2).at("transfers").as_array().size(), 50u);
}

TEST(TransferHistory, WritesEachEntryWithItsTimeInUtc) {
  TransferEntry entry;
  entry.kind = std::string("received");
  // The largest 64-bit value shows that amounts are written as unsigned integers, without rounding
  // or a sign.
  entry.amount = 18'446'744'073'709'551'615ULL;
  entry.time = 1798000000;
  entry.txHash = "h";
  // Comparing the serialized text also pins the names and order of the members.
  EXPECT_EQ(boost::json::serialize(transferPageJson({entry}, 1).at("transfers").as_array()[0]),
            R"({"kind":"received","amount":18446744073709551615,"fee":0,"height":0,"confirmations":0,)"
            R"("time":"2026-12-23T04:26:40Z","txHash":"h","address":"","label":"","locked":false,"unlocksInBlocks":0})");
}

}  // namespace
}  // namespace lanvex
