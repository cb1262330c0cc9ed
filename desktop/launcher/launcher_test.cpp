#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "instance/folder_claim.h"
#include "launcher/dashboard_url.h"
#include "launcher/data_root.h"
#include "launcher/serving_cycle.h"
#include "platform/log.h"
#include "support/file_helpers.h"
#include "support/http_test_client.h"
#include "support/temporary_directory.h"
#include "util/random_secret.h"

namespace lanvex {
namespace {

using namespace std::chrono_literals;

TEST(RandomSecret, DrawsNewLowerHexSecrets) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const auto secret = randomSecret(32);
    ASSERT_TRUE(secret);
    EXPECT_TRUE(std::regex_match(*secret, std::regex("[0-9a-f]{64}")));
    seen.insert(*secret);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(Log, LinesBeginWithTheUtcDateAndTime) {
  ::testing::internal::CaptureStderr();
  logLine("hello world");
  const std::string line = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} hello world\n)"))) << line;
}

TEST(ManagerDataRoot, CleansAnAbsoluteOverrideAndRefusesARelativeOne) {
  // An absolute path needs a drive on Windows.
  const std::string top = std::filesystem::path("/").is_absolute() ? "" : "C:";
  const Result<std::filesystem::path> config = std::filesystem::path(top + "/home/u/.config");
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> expected;  // nullopt: the relative-path error
  };
  const Case cases[] = {
      {std::nullopt, top + "/home/u/.config/Lanvex"},
      {"", top + "/home/u/.config/Lanvex"},
      {top + "/data/lanvex/", top + "/data/lanvex"},
      {top + "/data//x/../lanvex/.", top + "/data/lanvex"},
      {top + "/..", top + "/"},
      {"relative/dir", std::nullopt},
      {"./here", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    const auto root = managerDataRootFrom(config, c.value);
    if (c.expected) {
      ASSERT_TRUE(root) << root.error().message;
      EXPECT_EQ(root->generic_string(), *c.expected);
    } else {
      ASSERT_FALSE(root);
      EXPECT_EQ(root.error().message, "LANVEX_MANAGER_DATA_DIR must be an absolute path");
    }
  }
  const Result<std::filesystem::path> noConfig = Error{"no config dir"};
  const auto root = managerDataRootFrom(noConfig, "/data/lanvex");
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().message, "no config dir");
}

TEST(DashboardUrl, NamesTheLoopbackAddressPortAndToken) {
  EXPECT_EQ(dashboardUrl(43121, "ab12"), "http://127.0.0.1:43121/?token=ab12");
}

TEST(DashboardUrl, OpensTheBrowserOnTheForwardingPageUnlessTheVariableIsExactlyOne) {
  const std::string url = "http://127.0.0.1:1/?token=t";
  const std::filesystem::path page = std::filesystem::path("data") / "dashboard.html";
  struct Case {
    std::optional<std::string> noBrowser;
    bool hasPage;
    bool openerFails;
    bool opened;
    const char* logged;
  };
  const Case cases[] = {
      {"1", true, false, false, "Dashboard: http://127.0.0.1:1/?token=t"},
      {std::nullopt, true, false, true, ""},
      {"true", true, false, true, ""},
      {"1 ", true, false, true, ""},
      {"0", true, false, true, ""},
      {"", true, false, true, ""},
      {std::nullopt, true, true, true, "Open this address in a browser: http://127.0.0.1:1/?token=t"},
      // The page could not be written: the address itself is never handed to an opener.
      {std::nullopt, false, false, false, "Open this address in a browser: http://127.0.0.1:1/?token=t"},
      {"1", false, false, false, "Dashboard: http://127.0.0.1:1/?token=t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.noBrowser.value_or("(unset)") + (c.hasPage ? "" : ", no page"));
    bool opened = false;
    ::testing::internal::CaptureStderr();
    publishDashboardUrl(url, c.hasPage ? std::optional(page) : std::nullopt, dashboardLogPrefix, c.noBrowser,
                        [&](const std::filesystem::path& target) -> Status {
                          opened = true;
                          EXPECT_EQ(target, page);
                          if (c.openerFails) return Error{"exec: not found"};
                          return {};
                        });
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened, c.opened);
    if (*c.logged) {
      EXPECT_NE(log.find(std::string(c.logged) + "\n"), std::string::npos) << log;
    } else {
      EXPECT_TRUE(log.empty()) << log;
    }
  }
}

// Runs a serving cycle on a thread of its own; the mode counts its start and stop actions.
class ServingCycleTest : public ::testing::Test {
 protected:
  void runCycle() {
    mode_.routes = [this](const std::string& token) -> http::RouteSet {
      token_ = token;
      return {[](http::Request& request, http::Response& response) { response.body = "served " + request.path; }, {}};
    };
    mode_.start = [this] { ++starts_; };
    if (!mode_.stop) mode_.stop = [this] { ++stops_; };
    mode_.stopEvents = {&stopEvent_};
    mode_.serveErrorFormat = "chain dashboard stopped: %v";
    ServingSettings settings;
    settings.publish = [this](const std::string& url, const std::optional<std::filesystem::path>& page) {
      std::lock_guard lock(mutex_);
      url_ = url;
      page_ = page;
      published_.raise();
    };
    cycle_ = std::thread([this, settings] {
      runServingCycle(mode_, settings);
      returned_.raise();
    });
    ASSERT_TRUE(published_.waitFor(10s));
  }

  void TearDown() override {
    stopEvent_.raise();
    if (cycle_.joinable()) cycle_.join();
  }

  std::uint16_t port() {
    std::lock_guard lock(mutex_);
    const std::smatch match = [&] {
      std::smatch m;
      std::regex_match(url_, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64}))"));
      return m;
    }();
    return match.empty() ? 0 : static_cast<std::uint16_t>(std::stoi(match[1].str()));
  }

  ServingMode mode_;
  OneShotSignal stopEvent_, published_, returned_;
  std::mutex mutex_;
  std::string url_, token_;
  std::optional<std::filesystem::path> page_;
  std::atomic<int> starts_{0}, stops_{0};
  std::thread cycle_;
};

TEST_F(ServingCycleTest, ServesUntilAStopEventThenStopsOnce) {
  runCycle();
  ASSERT_NE(port(), 0) << url_;
  EXPECT_NE(url_.find("token=" + token_), std::string::npos);
  EXPECT_EQ(starts_, 1);
  EXPECT_EQ(testing::sendRequest(port(), "GET", "/x").body, "served /x");
  EXPECT_FALSE(returned_.waitFor(100ms));
  stopEvent_.raise();
  EXPECT_TRUE(returned_.waitFor(10s));
  EXPECT_EQ(stops_, 1);
}

TEST_F(ServingCycleTest, TheAddressIsInTheClaimedFolderWhileServingAndGoneBeforeTheStop) {
  testing::TemporaryDirectory folder;
  auto claim = FolderClaim::tryClaim(folder.path());
  ASSERT_TRUE(claim && *claim);
  mode_.claim = &**claim;
  const auto address = folder.path() / dashboardAddressFileName;
  const auto page = folder.path() / dashboardPageFileName;
  // What a second start that comes during the stop would find.
  std::atomic<bool> foundDuringStop{true};
  mode_.stop = [&] {
    foundDuringStop = std::filesystem::exists(address) || std::filesystem::exists(page);
    ++stops_;
  };
  runCycle();
  {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(page_, page);
    EXPECT_EQ(testing::contentsOf(address), url_);
    EXPECT_EQ(testing::contentsOf(page), forwardingPage(url_));
  }
  stopEvent_.raise();
  ASSERT_TRUE(returned_.waitFor(10s));
  EXPECT_EQ(stops_, 1);
  EXPECT_FALSE(foundDuringStop) << "a second start during the stop would be sent to a dashboard going away";
}

// True once this process catches `signal` instead of taking its default action.
bool signalIsCaught(int signal) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

TEST_F(ServingCycleTest, TwoInterruptsGiveOneStopAndDoNotEndTheProcess) {
  runCycle();
  // The cycle subscribes to the signals before it starts the mode.
  while (!signalIsCaught(SIGINT) || !signalIsCaught(SIGTERM)) std::this_thread::sleep_for(1ms);
  std::raise(SIGINT);
  std::raise(SIGINT);
  EXPECT_TRUE(returned_.waitFor(10s));
  EXPECT_EQ(stops_, 1);
}

}  // namespace
}  // namespace lanvex
