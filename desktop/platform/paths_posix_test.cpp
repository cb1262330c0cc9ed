// Where a POSIX launcher looks for the user's configuration and how many processors it may use.
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "platform/test_environment.h"

namespace lanvex {
namespace {

TEST(UserConfigDir, FollowsXdgConfigHomeOnlyWhenAbsolute) {
  const std::optional<std::string> unset;
  const struct {
    std::optional<std::string> configHome;
    std::optional<std::string> home;
    std::string expected;  // empty when an error is expected
  } cases[] = {
      {"/xdg/config", "/home/user", "/xdg/config"},
      {"/xdg/config", unset, "/xdg/config"},
      {"relative/config", "/home/user", "/home/user/.config"},
      {"", "/home/user", "/home/user/.config"},
      {unset, "/home/user", "/home/user/.config"},
      {unset, "", ""},
      {"relative/config", unset, ""},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE("XDG_CONFIG_HOME=" + testCase.configHome.value_or("(unset)") +
                 " HOME=" + testCase.home.value_or("(unset)"));
    const ScopedEnvironmentVariable configHome("XDG_CONFIG_HOME", testCase.configHome);
    const ScopedEnvironmentVariable home("HOME", testCase.home);
    const Result<std::filesystem::path> directory = userConfigDir();
    if (testCase.expected.empty()) {
      ASSERT_FALSE(directory);
      EXPECT_EQ(directory.error().message, "neither $XDG_CONFIG_HOME nor $HOME are defined");
    } else {
      ASSERT_TRUE(directory) << directory.error().message;
      EXPECT_EQ(directory->string(), testCase.expected);
    }
  }
}

TEST(LogicalProcessorCount, CountsOnlyTheProcessorsThisThreadMayUse) {
  EXPECT_GE(logicalProcessorCount(), 1u);
  unsigned restricted = 0;
  // Affinity is per thread, so narrowing a thread of its own leaves the rest of the tests alone.
  std::thread([&restricted] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<unsigned>(sched_getcpu()), &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) restricted = logicalProcessorCount();
  }).join();
  EXPECT_EQ(restricted, 1u);
}

}  // namespace
}  // namespace lanvex
