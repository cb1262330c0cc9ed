#include "chain/attempt_limit.h"

#include <gtest/gtest.h>

namespace lanvex {
namespace {

using namespace std::chrono_literals;

TEST(AttemptLimit, FiveFailuresInAMinuteHoldOffTheSixthUntilTheFirstAgesOut) {
  AttemptLimit limit(5, 60s);
  const auto start = AttemptLimit::Clock::time_point{} + 1h;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(limit.begin(start + i * 1s)) << i;
    limit.end(true, start + i * 1s);
  }
  EXPECT_FALSE(limit.begin(start + 59s));
  ASSERT_TRUE(limit.begin(start + 60s));  // the first failure is a minute old
  limit.end(true, start + 60s);
  EXPECT_FALSE(limit.begin(start + 60s));
}

TEST(AttemptLimit, SuccessesDoNotCountButAttemptsUnderWayDo) {
  AttemptLimit limit(5, 60s);
  const auto now = AttemptLimit::Clock::time_point{} + 1h;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(limit.begin(now));
    limit.end(false, now);
  }
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(limit.begin(now)) << i;
  EXPECT_FALSE(limit.begin(now));  // five guesses sent at once already fill the limit
  limit.end(false, now);
  EXPECT_TRUE(limit.begin(now));
}

}  // namespace
}  // namespace lanvex
