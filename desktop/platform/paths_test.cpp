#include "platform/paths.h"

#include <gtest/gtest.h>

#include "platform/test_environment.h"

namespace lanvex {
namespace {

TEST(EnvironmentVariable, TellsEmptyFromUnset) {
  {
    const ScopedEnvironmentVariable variable("LANVEX_PLATFORM_TEST", "");
    EXPECT_EQ(environmentVariable("LANVEX_PLATFORM_TEST"), std::optional<std::string>(""));
  }
  EXPECT_EQ(environmentVariable("LANVEX_PLATFORM_TEST"), std::nullopt);
  const ScopedEnvironmentVariable variable("LANVEX_PLATFORM_TEST", " 1 ünï ");
  EXPECT_EQ(environmentVariable("LANVEX_PLATFORM_TEST"), std::optional<std::string>(" 1 ünï "));
}

TEST(ExecutablePath, NamesTheRunningProgram) {
  const Result<std::filesystem::path> path = executablePath();
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->stem(), "lanvex_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(*path));
}

}  // namespace
}  // namespace lanvex
