/*
 * Tests the history through its JSON record alone, with times passed in as plain numbers, so no
 * test waits or depends on the clock. The first test covers the ring, the numbering and the time
 * window; the others cover the figures noted beside the samples.
 */
#include "chain/status_history.h"

#include <gtest/gtest.h>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace lanvex {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint64_t> numbersOf(const boost::json::object& record) {
  std::vector<std::uint64_t> numbers;
  for (const auto& sample : record.at("samples").as_array()) numbers.push_back(sample.at("n").to_number<std::uint64_t>());
  return numbers;
}

TEST(StatusHistory, KeepsOneWindowOfSamplesInAFixedRing) {
  // A poll every 10 minutes leaves room for four samples.
  StatusHistory history(10min);
  const std::int64_t minute = 60'000;
  // Samples 5 and 6 overwrite the slots of 1 and 2, so the ring holds 5, 6, 3, 4 and has to be
  // read from its third slot.
  for (std::int64_t i = 1; i <= 6; ++i) history.record({i * minute, static_cast<std::uint64_t>(100 + i), 200, 3, 60});
  const std::int64_t now = 6 * minute;
  EXPECT_EQ(numbersOf(history.json(0, now)), (std::vector<std::uint64_t>{3, 4, 5, 6}));
  EXPECT_EQ(numbersOf(history.json(4, now)), (std::vector<std::uint64_t>{5, 6}));
  EXPECT_TRUE(numbersOf(history.json(6, now)).empty());
  // A page that followed an earlier chain asks for more than there is and gets everything.
  EXPECT_EQ(numbersOf(history.json(99, now)), (std::vector<std::uint64_t>{3, 4, 5, 6}));
  // Samples older than the window are not served, however slow the polls were.
  EXPECT_EQ(numbersOf(history.json(0, 34 * minute + 1)), (std::vector<std::uint64_t>{5, 6}));

  // The object is copied because the record it comes from is a temporary that ends with this
  // statement.
  const auto sample = history.json(5, now).at("samples").as_array().at(0).as_object();
  EXPECT_EQ(boost::json::serialize(sample),
            R"({"n":6,"time":360000,"height":106,"targetHeight":200,"peers":3,"hashRate":6E1})");
}

TEST(StatusHistory, RatePerThreadIsKnownOnlyOnceARateWasMeasured) {
  StatusHistory history(2s);
  EXPECT_TRUE(history.json(0, 0).at("ratePerThread").is_null());
  EXPECT_EQ(history.json(0, 0).at("difficulty"), 0);
  // Neither call counts as a measurement: the first has no rate, and the second has no threads to
  // divide by.
  history.noteMiningRate(0, 2);
  history.noteMiningRate(120, 0);
  EXPECT_TRUE(history.json(0, 0).at("ratePerThread").is_null());
  history.noteMiningRate(120, 2);
  history.noteChainPace(1800, 0);
  history.noteMiningRate(0, 0);  // not mining any more: the last measured rate stays
  // 120 over 2 threads is 60 for one.
  EXPECT_EQ(history.json(0, 0).at("ratePerThread").as_double(), 60);
  EXPECT_EQ(history.json(0, 0).at("difficulty"), 1800);
}

TEST(StatusHistory, BlockTimeIsToldOnlyOnceTheNodeTellsIt) {
  StatusHistory history(2s);
  history.noteChainPace(1800, 0);
  // A block time of 0 leaves the key out altogether, where an unknown rate per thread is written
  // as null.
  EXPECT_FALSE(history.json(0, 0).contains("blockSeconds"));
  history.noteChainPace(1800, 120);
  EXPECT_EQ(history.json(0, 0).at("blockSeconds"), 120);
}

TEST(StatusHistory, MiningThreadsAreTheNodesCountNow) {
  StatusHistory history(2s);
  EXPECT_EQ(history.json(0, 0).at("miningThreads"), 0);
  history.noteMiningThreads(3);
  EXPECT_EQ(history.json(0, 0).at("miningThreads"), 3);
  // Zero is stored like any other count, unlike in noteMiningRate, so the record shows that mining
  // has stopped.
  history.noteMiningThreads(0);
  EXPECT_EQ(history.json(0, 0).at("miningThreads"), 0);
}

}  // namespace
}  // namespace lanvex
