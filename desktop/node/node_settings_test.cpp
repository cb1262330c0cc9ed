/*
 * Checks the settings file's round trip and the engine arguments made from the settings. Texts are
 * written by hand to show what reading accepts and refuses, then saved settings are read back and
 * their permissions checked. The link test and the permission check are left out on Windows.
 */
#include "node/node_settings.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/temporary_directory.h"

namespace lanvex {
namespace {

// Binary mode keeps the bytes as given on every platform, and the temporary stream closes the file
// before the caller reads it.
void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(NodeSettingsTest, KeptFileIsReadStrictly) {
  // A missing member keeps its default, but anything unexpected makes the whole file unreadable.
  // The last case is valid JSON followed by spaces, so only its length, over the limit of 4096
  // bytes, gets it refused.
  const struct {
    const char* name;
    std::string text;
    std::optional<NodeSettings> expected;  // none: unreadable
  } cases[] = {
      {"all three", R"({"prune":true,"limitRateUp":16,"limitRateDown":1000000})", NodeSettings{true, 16, 1000000}},
      {"none chosen", R"({"prune":false,"limitRateUp":0,"limitRateDown":0})", NodeSettings{}},
      {"members left out", R"({"limitRateDown":512})", NodeSettings{false, 0, 512}},
      {"unknown key", R"({"prune":true,"pruneLater":true})", std::nullopt},
      {"text for a flag", R"({"prune":"yes"})", std::nullopt},
      {"fraction for a limit", R"({"limitRateUp":16.5})", std::nullopt},
      {"limit below the slowest", R"({"limitRateUp":15})", std::nullopt},
      {"limit above the fastest", R"({"limitRateDown":1000001})", std::nullopt},
      {"negative limit", R"({"limitRateUp":-64})", std::nullopt},
      {"cut short", R"({"prune":tr)", std::nullopt},
      {"two values", R"({"prune":true} {})", std::nullopt},
      {"an array", R"([true])", std::nullopt},
      {"empty file", "", std::nullopt},
      {"far too long", R"({"prune":true})" + std::string(5000, ' '), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that no file is left over from the one before.
    const testing::TemporaryDirectory dir;
    writeText(dir.path() / nodeSettingsFileName, c.text);
    const auto read = readNodeSettings(dir.path());
    if (c.expected) {
      ASSERT_TRUE(read) << read.error().message;
      EXPECT_EQ(*read, *c.expected);
    } else {
      // Asserted, because error() is read next and needs a failed result.
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().message, "node settings are unreadable; choose them again");
    }
  }
}

TEST(NodeSettingsTest, MissingFileMeansNoneChosenAndSavedOnesComeBack) {
  const testing::TemporaryDirectory dir;
  const auto none = readNodeSettings(dir.path());
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_EQ(*none, NodeSettings{});

  // The 0 is written to the file as a number and comes back as no limit.
  const NodeSettings chosen{true, 2048, 0};
  ASSERT_TRUE(saveNodeSettings(dir.path(), chosen));
  const auto again = readNodeSettings(dir.path());
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, chosen);
#if !defined(_WIN32)
  const auto permissions = std::filesystem::status(dir.path() / nodeSettingsFileName).permissions();
  // The mask drops the bits outside the usual nine, leaving exactly 0600 to compare.
  EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

#if !defined(_WIN32)
TEST(NodeSettingsTest, LinkInPlaceOfTheFileIsUnreadable) {
  const testing::TemporaryDirectory dir;
  writeText(dir.path() / "elsewhere.json", R"({"prune":true})");
  // The link points to a file that would be accepted in its own right, so only the link can be the
  // reason for refusing it.
  std::filesystem::create_symlink(dir.path() / "elsewhere.json", dir.path() / nodeSettingsFileName);
  EXPECT_FALSE(readNodeSettings(dir.path()));
  std::filesystem::remove(dir.path() / "elsewhere.json");
  EXPECT_FALSE(readNodeSettings(dir.path())) << "a dangling link is no missing file";
}
#endif

TEST(NodeSettingsTest, ArgumentsFollowTheSettings) {
  EXPECT_EQ(nodeSettingsArguments({}), std::vector<std::string>{});
  EXPECT_EQ(nodeSettingsArguments({true, 0, 0}), std::vector<std::string>{"--prune-blockchain"});
  EXPECT_EQ(nodeSettingsArguments({false, 100, 0}), (std::vector<std::string>{"--limit-rate-up", "100"}));
  // Both ends of the range, which also fixes the order: pruning, up, down.
  EXPECT_EQ(nodeSettingsArguments({true, 16, 1000000}),
            (std::vector<std::string>{"--prune-blockchain", "--limit-rate-up", "16", "--limit-rate-down", "1000000"}));
}

}  // namespace
}  // namespace lanvex
