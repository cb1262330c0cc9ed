// The user's configuration directory on Windows: the roaming application data.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include "platform/test_environment.h"

namespace lanvex {
namespace {

TEST(WindowsPaths, WithoutAppDataThereIsNoConfigurationDirectory) {
  const ScopedEnvironmentVariable appData("AppData", std::nullopt);
  const Result<std::filesystem::path> directory = userConfigDir();
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().message, "%AppData% is not defined");
}

}  // namespace
}  // namespace lanvex
