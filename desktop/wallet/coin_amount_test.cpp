#include "wallet/coin_amount.h"

#include <string>

#include <gtest/gtest.h>

namespace lanvex {
namespace {

TEST(CoinAmount, ReadsOnlyPlainDecimalTextAboveZero) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> atomic;
  };
  const Case cases[] = {
      {"1.25", 1'250'000'000'000},
      {"1", 1'000'000'000'000},
      {"1.", 1'000'000'000'000},
      {".5", 500'000'000'000},
      {"007.100", 7'100'000'000'000},
      {"0.000000000001", 1},  // the smallest unit
      {"18446744.073709551615", 18'446'744'073'709'551'615ULL},
      {"18446744.073709551616", std::nullopt},  // one unit past 64 bits
      {"99999999999", std::nullopt},
      {"0.0000000000001", std::nullopt},  // 13 decimals for a 12-decimal chain
      {"0", std::nullopt},
      {"0.0", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"1e3", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1,5", std::nullopt},
      {"1.2.3", std::nullopt},
      {" 1", std::nullopt},
      {"1 000", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // an Arabic-Indic digit one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readCoinAmount(c.text, 12), c.atomic);
  }
}

TEST(CoinAmount, FollowsTheChainsDecimalPlaces) {
  EXPECT_EQ(readCoinAmount("12", 0), 12u);
  EXPECT_EQ(readCoinAmount("1.5", 0), std::nullopt);
  EXPECT_EQ(readCoinAmount("1.05", 2), 105u);
  EXPECT_EQ(readCoinAmount("1.005", 2), std::nullopt);
}

TEST(CoinAmount, WritesEveryDecimalPlace) {
  EXPECT_EQ(coinText(1'250'000'000'000, 12), "1.250000000000");
  EXPECT_EQ(coinText(1, 12), "0.000000000001");
  EXPECT_EQ(coinText(0, 12), "0.000000000000");
  EXPECT_EQ(coinText(18'446'744'073'709'551'615ULL, 12), "18446744.073709551615");
  EXPECT_EQ(coinText(42, 0), "42");
}

TEST(CoinAmount, WritesTheExactAmountWithoutTrailingZeros) {
  EXPECT_EQ(exactCoinText(1'250'000'000'000, 12), "1.25");
  EXPECT_EQ(exactCoinText(600'000'000'000, 12), "0.6");
  EXPECT_EQ(exactCoinText(2'000'000'000'000, 12), "2");
  EXPECT_EQ(exactCoinText(1, 12), "0.000000000001");
  EXPECT_EQ(exactCoinText(0, 12), "0");
  EXPECT_EQ(exactCoinText(18'446'744'073'709'551'615ULL, 12), "18446744.073709551615");
  // Zeros before the point are the amount's own.
  EXPECT_EQ(exactCoinText(1000, 0), "1000");
  EXPECT_EQ(exactCoinText(100, 2), "1");
}

}  // namespace
}  // namespace lanvex
