#include "launcher/entry.h"
#include "launcher/native_command.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

TEST(Entry, OnlyAFirstArgumentNativeWordIsANativeCommand) {
  EXPECT_TRUE(isNativeCommand({"lanvex", "--native-catalog"}));
  EXPECT_TRUE(isNativeCommand({"lanvex", "--native-install", "ABC"}));
  EXPECT_FALSE(isNativeCommand({"lanvex"}));
  EXPECT_FALSE(isNativeCommand({"lanvex", "--native"}));
  EXPECT_FALSE(isNativeCommand({"lanvex", "x", "--native-catalog"}));
}

TEST(Entry, OnlyAFirstArgumentAtLoginIsAStartAtLogin) {
  EXPECT_TRUE(isStartAtLogin({"lanvex", "--at-login"}));
  EXPECT_FALSE(isStartAtLogin({"lanvex"}));
  EXPECT_FALSE(isStartAtLogin({"lanvex", "--at-login=1"}));
  EXPECT_FALSE(isStartAtLogin({"lanvex", "x", "--at-login"}));
}

TEST(Entry, AnyEntryNamedChainDesktopJsonMeansAPackagedChain) {
  const testing::TemporaryDirectory temporary("lanvex-entry");
  const auto& directory = temporary.path();
  const auto entry = directory / "chain-desktop.json";
  EXPECT_EQ(*chooseInteractiveMode(directory), LaunchMode::universalManager);
  if (testing::symbolicLinksCanBeMade) {
    std::filesystem::create_symlink(directory / "nowhere", entry);  // a dangling link still counts
    EXPECT_EQ(*chooseInteractiveMode(directory), LaunchMode::packagedChain);
    std::filesystem::remove(entry);
  }
  std::filesystem::create_directory(entry);
  EXPECT_EQ(*chooseInteractiveMode(directory), LaunchMode::packagedChain);
}

}  // namespace
}  // namespace lanvex
