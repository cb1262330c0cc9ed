// Where the manager keeps its data on Windows: the user's roaming application data.
#include "launcher/data_root.h"

#include <gtest/gtest.h>

#include "platform/test_environment.h"

namespace lanvex {
namespace {

TEST(WindowsDataRoot, TheManagerDataRootIsInTheRoamingApplicationData) {
  const ScopedEnvironmentVariable appData("AppData", "C:\\Users\\Ada Lovelace\\AppData\\Roaming");
  // An override from the surrounding environment would win over AppData and hide the rule under
  // test.
  const ScopedEnvironmentVariable noOverride("LANVEX_MANAGER_DATA_DIR", std::nullopt);
  const Result<std::filesystem::path> root = managerDataRoot();
  ASSERT_TRUE(root) << root.error().message;
  EXPECT_EQ(root->wstring(), L"C:\\Users\\Ada Lovelace\\AppData\\Roaming\\Lanvex");
}

TEST(WindowsDataRoot, AnOverrideIsCleanedByWindowsRules) {
  const ScopedEnvironmentVariable override("LANVEX_MANAGER_DATA_DIR", "D:\\Lanvex\\\\data\\..\\root\\");
  const Result<std::filesystem::path> root = managerDataRoot();
  ASSERT_TRUE(root) << root.error().message;
  EXPECT_EQ(root->wstring(), L"D:\\Lanvex\\root");
}

}  // namespace
}  // namespace lanvex
