#include "launcher/entry.h"
#include "launcher/native_command.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace lanvex {
namespace {

TEST(Entry, OnlyAFirstArgumentNativeWordIsANativeCommand) {
  EXPECT_TRUE(isNativeCommand({"lanvex", "--native-catalog"}));
  EXPECT_TRUE(isNativeCommand({"lanvex", "--native-install", "ABC"}));
  EXPECT_FALSE(isNativeCommand({"lanvex"}));
  EXPECT_FALSE(isNativeCommand({"lanvex", "--native"}));
  EXPECT_FALSE(isNativeCommand({"lanvex", "x", "--native-catalog"}));
}

TEST(Entry, AnyEntryNamedChainDesktopJsonMeansAPackagedChain) {
  const auto directory = std::filesystem::temp_directory_path() / ("lanvex-entry-" + std::to_string(::getpid()));
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  const auto entry = directory / "chain-desktop.json";
  EXPECT_EQ(*chooseInteractiveMode(directory), LaunchMode::universalManager);
  std::filesystem::create_symlink(directory / "nowhere", entry);  // a dangling link still counts
  EXPECT_EQ(*chooseInteractiveMode(directory), LaunchMode::packagedChain);
  std::filesystem::remove(entry);
  std::filesystem::create_directory(entry);
  EXPECT_EQ(*chooseInteractiveMode(directory), LaunchMode::packagedChain);
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace lanvex
