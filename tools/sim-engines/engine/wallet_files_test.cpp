#include <algorithm>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "engine/private_file.h"
#include "platform/private_file.h"
#include "engine/recovery_words.h"
#include "engine/sim_address.h"
#include "engine/wallet_keys.h"
#include "engine/wallet_seed.h"

namespace lanvex::sim {
namespace {

TEST(RecoveryWords, TwentyFiveListedWordsSpellTheSeedBack) {
  const auto& list = recoveryWordList();
  EXPECT_EQ(std::set<std::string_view>(list.begin(), list.end()).size(), list.size());
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));

  const Result<WalletSeed> seed = randomSeed();
  ASSERT_TRUE(seed);
  const std::string words = recoveryWords(*seed);
  EXPECT_EQ(std::count(words.begin(), words.end(), ' '), 24);
  const Result<WalletSeed> back = seedFromRecoveryWords(words);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, *seed);
  EXPECT_EQ(primaryAddress(*back), primaryAddress(*seed));

  std::string spread = "\t " + words + "\n";
  std::replace(spread.begin(), spread.end(), ' ', '\n');
  std::transform(spread.begin(), spread.end(), spread.begin(),
                 [](char c) { return static_cast<char>(std::toupper(c)); });
  EXPECT_TRUE(seedFromRecoveryWords(spread)) << "any white space and letter case";
}

TEST(RecoveryWords, RefusesAWrongCountAnUnknownWordOrABrokenChecksum) {
  const WalletSeed seed{};  // every byte 0: the first word 24 times
  const std::string words = recoveryWords(seed);
  const std::string first(recoveryWordList()[0]);
  const std::string lastWord = words.substr(words.rfind(' ') + 1);
  const std::string otherWord(recoveryWordList()[lastWord == recoveryWordList()[1] ? 2 : 1]);
  const struct {
    std::string words;
    std::string message;
  } cases[] = {
      {words.substr(0, words.rfind(' ')), "recovery words must be 25 words, got 24"},
      {words + " " + first, "recovery words must be 25 words, got 26"},
      {"", "recovery words must be 25 words, got 0"},
      {"blockchain" + words.substr(first.size()), "unknown recovery word \"blockchain\""},
      {words.substr(0, words.rfind(' ') + 1) + otherWord, "recovery words do not match their checksum word"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const Result<WalletSeed> parsed = seedFromRecoveryWords(c.words);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, c.message);
  }
}

TEST(WalletKeys, KeepASaltedHashNotThePasswordAndOpenOnlyWithIt) {
  const std::filesystem::path directory = std::filesystem::path(::testing::TempDir()) / "wallet-keys-test";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  const std::filesystem::path keys = directory / "primary.keys";
  const WalletSeed seed = *randomSeed();
  const std::string password = "correct horse battery";
  ASSERT_TRUE(writeWalletKeys(keys, seed, password));

  const std::string text = *readWholeFile(keys);
  EXPECT_EQ(text.find(password), std::string::npos);
  EXPECT_NE(text.find(primaryAddress(seed)), std::string::npos);
  if (testing::permissionBitsApply) {
    EXPECT_EQ(testing::modeOf(keys), 0600u);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 1) << "no temporary left behind";

  const Result<WalletSeed> opened = readWalletKeys(keys, password);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(*opened, seed);
  EXPECT_EQ(readWalletKeys(keys, "correct horse batterY").error().message, "invalid password");
  EXPECT_EQ(readWalletKeys(directory / "other.keys", password).error().message, "wallet file not found");
  ASSERT_TRUE(atomicWritePrivateFile(keys, R"({"salt":"00"})"));
  EXPECT_EQ(readWalletKeys(keys, password).error().message, "wallet file is damaged");

  // A second wallet of the same seed and password gets its own salt.
  ASSERT_TRUE(writeWalletKeys(keys, seed, password));
  const std::string again = *readWholeFile(keys);
  EXPECT_NE(again, text);
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace lanvex::sim
