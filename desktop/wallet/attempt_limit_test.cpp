#include "wallet/attempt_limit.h"

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryDirectory;

const auto start = AttemptLimit::Clock::time_point{} + 24h * 20000;

class AttemptLimitTest : public ::testing::Test {
 protected:
  TemporaryDirectory directory_{"lanvex-attempts"};
  std::filesystem::path file_ = directory_.path() / passwordAttemptsFileName;
};

TEST_F(AttemptLimitTest, FiveFailuresInAMinuteHoldOffTheSixthUntilTheFirstAgesOut) {
  AttemptLimit limit(5, 60s, file_);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(limit.begin(start + i * 1s)) << i;
    limit.end(true, start + i * 1s);
  }
  EXPECT_FALSE(limit.begin(start + 59s));
  ASSERT_TRUE(limit.begin(start + 60s));  // the first failure is a minute old
  limit.end(true, start + 60s);
  EXPECT_FALSE(limit.begin(start + 60s));
}

TEST_F(AttemptLimitTest, SuccessesDoNotCountButAttemptsUnderWayDo) {
  AttemptLimit limit(5, 60s, file_);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(limit.begin(start));
    limit.end(false, start);
  }
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(limit.begin(start)) << i;
  EXPECT_FALSE(limit.begin(start));  // five guesses sent at once already fill the limit
  limit.end(false, start);
  EXPECT_TRUE(limit.begin(start));
}

TEST_F(AttemptLimitTest, TheFailuresOutliveTheLimitThatCountedThem) {
  {
    AttemptLimit first(5, 60s, file_);
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(first.begin(start));
      first.end(true, start + i * 1s);
    }
  }
  if (testing::permissionBitsApply) {
    EXPECT_EQ(testing::modeOf(file_), 0600u);
  }
  AttemptLimit again(5, 60s, file_);
  EXPECT_FALSE(again.begin(start + 30s));
  ASSERT_TRUE(again.begin(start + 60s));  // the oldest has aged out, in this run too
  EXPECT_FALSE(again.begin(start + 60s + 500ms)) << "four failures and one attempt under way";
}

TEST_F(AttemptLimitTest, AnUnreadableFileHoldsTheLimitForOnePeriodAndIsWrittenAnew) {
  const std::string failureAt = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   (start - 10s).time_since_epoch()).count());
  for (const std::string& damaged : {
           std::string("not json"),
           std::string(R"({"failures":[],"extra":1})"),
           std::string(R"({"failures":[{"time":"soon"}]})"),
           std::string(R"({"failures":[{"time":1.5}]})"),
           std::string(R"({"failures":{}})"),
           R"({"failures":[{"time":)" + failureAt + "}]} {}",
           std::string(70 * 1024, ' ') + "{}",
       }) {
    testing::writeFile(file_, damaged);
    AttemptLimit limit(5, 60s, file_);
    EXPECT_FALSE(limit.begin(start)) << damaged.substr(0, 40);
    EXPECT_FALSE(limit.begin(start + 59s)) << damaged.substr(0, 40);
    EXPECT_TRUE(limit.begin(start + 60s)) << damaged.substr(0, 40);
    EXPECT_NE(testing::contentsOf(file_), damaged) << "written anew";
  }

  // A valid file with times ahead of the clock (a clock set back) or far behind it.
  testing::writeFile(file_, R"({"failures":[{"time":9223372036854775807},{"time":-9223372036854775808},{"time":)" +
                                failureAt + "}]}");
  AttemptLimit limit(2, 60s, file_);
  EXPECT_FALSE(limit.begin(start));
  EXPECT_TRUE(limit.begin(start + 50s)) << "the one ten seconds old has aged out";
}

}  // namespace
}  // namespace lanvex
