#include "platform/platform_key.h"

#include <gtest/gtest.h>

namespace lanvex {
namespace {

TEST(PlatformKey, NamesTheBuildTarget) {
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(platformKey, "linux-amd64");
  EXPECT_EQ(platformText, "linux/amd64");
  EXPECT_EQ(engineExecutableSuffix, "");
#elif defined(_WIN32) && defined(__x86_64__)
  EXPECT_EQ(platformKey, "windows-amd64");
  EXPECT_EQ(platformText, "windows/amd64");
  EXPECT_EQ(engineExecutableSuffix, ".exe");
#else
  GTEST_SKIP() << "expected values are written down for linux-amd64 and windows-amd64 only";
#endif
}

}  // namespace
}  // namespace lanvex
