#include "engine/faults.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "engine/disk_fill.h"

namespace lanvex::sim {
namespace {

TEST(Faults, ReadTheSwitchesOfTheirOwnRole) {
  const Result<std::map<std::string, std::string, std::less<>>> file = parseFaultFile(
      "# a test's switches\n"
      "LANVEX_SIM_WALLET_NEVER_READY=1\n"
      "\n"
      "LANVEX_SIM_WALLET_EXIT_AFTER = 2.5\n"
      "LANVEX_SIM_WALLET_EXIT_STATUS=3\n"
      "LANVEX_SIM_WALLET_ERROR_CALLS=open_wallet, create_wallet\n"
      "LANVEX_SIM_WALLET_GARBAGE_CALLS=create_wallet\n"
      "LANVEX_SIM_WALLET_DELAY_MS=250\n"
      "LANVEX_SIM_WALLET_DELAY_CALLS=open_wallet\n"
      "LANVEX_SIM_WALLET_BLANK_KEY=1\n"
      "LANVEX_SIM_NODE_IGNORE_STOP=yes\n"
      "LANVEX_SIM_NODE_ERROR_CALLS=*\n"
      "LANVEX_SIM_NODE_CORES=3\n"
      "LANVEX_SIM_NODE_DETACH=1\n"
      "LANVEX_SIM_NODE_FILL_BYTES_PER_SECOND=1048576\n");
  ASSERT_TRUE(file) << file.error().message;

  const Result<Faults> wallet = faultsFromSettings(EngineRole::wallet, *file);
  ASSERT_TRUE(wallet) << wallet.error().message;
  EXPECT_TRUE(wallet->neverReady);
  EXPECT_FALSE(wallet->ignoreStop);
  EXPECT_EQ(wallet->exitAfter, std::chrono::milliseconds(2500));
  EXPECT_EQ(wallet->exitStatus, 3);
  EXPECT_EQ(wallet->answerDelay, std::chrono::milliseconds(250));
  EXPECT_EQ(wallet->delayFor("open_wallet"), std::chrono::milliseconds(250));
  EXPECT_EQ(wallet->delayFor("get_version"), std::chrono::milliseconds(0)) << "the delay is for the listed calls alone";
  EXPECT_EQ(wallet->faultFor("open_wallet"), CallFault::error);
  EXPECT_EQ(wallet->faultFor("create_wallet"), CallFault::garbage);
  EXPECT_EQ(wallet->faultFor("get_version"), CallFault::none);
  EXPECT_TRUE(wallet->blankKey);
  EXPECT_FALSE(wallet->detach);
  EXPECT_FALSE(wallet->processorCount);
  EXPECT_EQ(wallet->fillBytesPerSecond, 0u);

  const Result<Faults> node = faultsFromSettings(EngineRole::node, *file);
  ASSERT_TRUE(node) << node.error().message;
  EXPECT_TRUE(node->ignoreStop);
  EXPECT_FALSE(node->neverReady);
  EXPECT_FALSE(node->exitAfter);
  EXPECT_EQ(node->faultFor("/get_info"), CallFault::error);
  EXPECT_EQ(node->faultFor("stop_daemon"), CallFault::error);
  EXPECT_EQ(node->processorCount, 3u);
  EXPECT_TRUE(node->detach);
  EXPECT_EQ(node->fillBytesPerSecond, 1048576u);
  EXPECT_FALSE(node->blankKey);

  Faults paths;
  paths.errorCalls = {"/start_mining"};
  EXPECT_EQ(paths.faultFor("start_mining"), CallFault::error) << "a node call with or without its slash";
  EXPECT_EQ(faultsFromSettings(EngineRole::node, {{"LANVEX_SIM_NODE_IGNORE_STOP", ""}})->ignoreStop, false)
      << "an empty value turns a switch off";
}

TEST(Faults, RefuseBadSettingsNamingThem) {
  const struct {
    std::map<std::string, std::string, std::less<>> settings;
    const char* message;
  } cases[] = {
      {{{"LANVEX_SIM_NODE_NEVER_READY", "maybe"}}, "LANVEX_SIM_NODE_NEVER_READY=\"maybe\": expected 1 or 0"},
      {{{"LANVEX_SIM_NODE_EXIT_AFTER", "-1"}}, "LANVEX_SIM_NODE_EXIT_AFTER=\"-1\": expected a number of seconds"},
      {{{"LANVEX_SIM_NODE_EXIT_STATUS", "256"}},
       "LANVEX_SIM_NODE_EXIT_STATUS=\"256\": expected a whole number from 0 to 255"},
      {{{"LANVEX_SIM_NODE_DELAY_MS", "1s"}},
       "LANVEX_SIM_NODE_DELAY_MS=\"1s\": expected a whole number from 0 to 600000"},
      {{{"LANVEX_SIM_NODE_CORES", "all"}}, "LANVEX_SIM_NODE_CORES=\"all\": expected a whole number from 0 to 4096"},
      {{{"LANVEX_SIM_NODE_FILL_BYTES_PER_SECOND", "1MB"}},
       "LANVEX_SIM_NODE_FILL_BYTES_PER_SECOND=\"1MB\": expected a whole number from 0 to 1073741824"},
      {{{"LANVEX_SIM_NODE_CRASH", "1"}}, "unknown fault switch LANVEX_SIM_NODE_CRASH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Result<Faults> faults = faultsFromSettings(EngineRole::node, c.settings);
    ASSERT_FALSE(faults);
    EXPECT_EQ(faults.error().message, c.message);
  }
  EXPECT_EQ(parseFaultFile("LANVEX_SIM_NODE_NEVER_READY=1\nLANVEX_SIM_NODE_CRASH=1\n").error().message,
            "fault file line 2: expected a fault switch as NAME=VALUE, got \"LANVEX_SIM_NODE_CRASH=1\"");
  EXPECT_FALSE(parseFaultFile("LANVEX_SIM_NODE_NEVER_READY\n"));
}

TEST(DiskFill, AppendsWhatItsRateAsksForSinceTheRateWasSet) {
  using namespace std::chrono_literals;
  const std::filesystem::path directory = std::filesystem::path(::testing::TempDir()) / "disk-fill-test";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  DiskFill fill(directory);
  const auto filled = [&fill] {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(fill.path(), missing);
    return missing ? 0 : size;
  };
  const DiskFill::Clock::time_point start = DiskFill::Clock::now();
  ASSERT_TRUE(fill.advance(0, start));
  ASSERT_TRUE(fill.advance(0, start + 1s));
  EXPECT_FALSE(std::filesystem::exists(fill.path())) << "off writes nothing";

  ASSERT_TRUE(fill.advance(1000, start + 1s));
  EXPECT_EQ(filled(), 0u) << "a new rate counts from the moment it is seen";
  ASSERT_TRUE(fill.advance(1000, start + 1250ms));
  EXPECT_EQ(filled(), 250u);
  ASSERT_TRUE(fill.advance(1000, start + 4s));
  EXPECT_EQ(filled(), 3000u) << "a late tick catches up";
  ASSERT_TRUE(fill.advance(0, start + 5s));
  ASSERT_TRUE(fill.advance(0, start + 6s));
  EXPECT_EQ(filled(), 3000u);
  ASSERT_TRUE(fill.advance(2000, start + 6s));
  ASSERT_TRUE(fill.advance(2000, start + 6500ms));
  EXPECT_EQ(filled(), 4000u) << "the file grows on where it stood";

  std::filesystem::remove_all(directory);
  const Status failed = fill.advance(2000, start + 7s);
  ASSERT_FALSE(failed) << "the data directory is gone";
  EXPECT_NE(failed.error().message.find(fill.path().string()), std::string::npos) << failed.error().message;
}

}  // namespace
}  // namespace lanvex::sim
