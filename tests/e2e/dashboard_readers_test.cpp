// The real launcher against the simulated engines: the recovery words shown again, the last half
// hour of polls and the engines' logs, through the dashboard API.
#include <signal.h>

#include <boost/json/value.hpp>

#include "e2e/chain_fixture.h"

namespace lanvex::e2e {
namespace {

using namespace std::chrono_literals;

const std::string walletPassword = "correct horse battery staple";

std::string errorOf(const testing::HttpReply& reply) { return textMember(jsonBody(reply), "error"); }

class DashboardReadersTest : public ChainTest {};

TEST_F(DashboardReadersTest, RecoveryWordsComeBackOnlyForTheRightPasswordAndTheWalletStaysOpen) {
  const auto launcher = LauncherRun::start(*chain_, chain_->root() / "launcher.log");
  ASSERT_TRUE(launcher);
  const auto closed = launcher->post("/api/wallet/words", passwordBody(walletPassword));
  EXPECT_EQ(closed.status, 409);
  EXPECT_EQ(errorOf(closed), "unlock the wallet first");

  const auto created = launcher->post("/api/wallet/create", passwordBody(walletPassword));
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string words = textMember(jsonBody(created), "seed");
  ASSERT_FALSE(words.empty());
  const std::string address = textMember(launcher->status(), "address");

  const auto shown = launcher->post("/api/wallet/words", passwordBody(walletPassword));
  ASSERT_EQ(shown.status, 200) << shown.body;
  EXPECT_EQ(jsonBody(shown), (boost::json::object{{"seed", words}}));
  EXPECT_EQ(shown.header("Cache-Control"), "no-store");

  // The body rules of every wallet action; none of these is a try of the password.
  EXPECT_EQ(launcher->post("/api/wallet/words", passwordBody(walletPassword, "a seed")).status, 400);
  EXPECT_EQ(launcher->post("/api/wallet/words", passwordBody("too short")).status, 400);
  EXPECT_EQ(dashboardRequest(launcher->port(), "", "POST", "/api/wallet/words", passwordBody(walletPassword)).status, 401);

  // A wrong password is the wallet engine's to judge, and judging it closes nothing: the wallet
  // mines on and pays to the same address.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const auto wrong = launcher->post("/api/wallet/words", passwordBody("not the right password"));
    EXPECT_EQ(wrong.status, 401) << attempt;
    EXPECT_EQ(errorOf(wrong), "wrong wallet password") << attempt;
    const auto status = launcher->status();
    EXPECT_TRUE(flag(status, "walletOpen")) << attempt;
    EXPECT_EQ(textMember(status, "address"), address) << attempt;
  }
  EXPECT_EQ(jsonBody(launcher->post("/api/wallet/words", passwordBody(walletPassword))), (boost::json::object{{"seed", words}}));
  EXPECT_EQ(occurrences(chain_->dataDir() / "wallet.log", "closed wallet"), 0);

  launcher->signal(SIGTERM);
  ASSERT_TRUE(launcher->waitForExit(30s));
  // Neither the words nor the password were written anywhere.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(chain_->root())) {
    if (!entry.is_regular_file()) continue;
    const std::string text = fileText(entry.path());
    EXPECT_EQ(text.find(words), std::string::npos) << entry.path();
    EXPECT_EQ(text.find(walletPassword), std::string::npos) << entry.path();
  }
}

TEST_F(DashboardReadersTest, FiveWrongPasswordsAMinuteAcrossActionsAndRestartsHoldOffEvenTheRightOne) {
  auto launcher = LauncherRun::start(*chain_, chain_->root() / "launcher.log");
  ASSERT_TRUE(launcher);
  ASSERT_EQ(launcher->post("/api/wallet/create", passwordBody(walletPassword)).status, 200);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_EQ(launcher->post("/api/wallet/words", passwordBody("not the right password")).status, 401) << attempt;
  }

  // A launcher started again finds the wallet locked and remembers the wrong passwords.
  int runs = 1;
  const auto restart = [&] {
    launcher->signal(SIGTERM);
    ASSERT_TRUE(launcher->waitForExit(30s));
    // A log of its own, so the address read is this run's.
    launcher = LauncherRun::start(*chain_, chain_->root() / ("launcher-" + std::to_string(++runs) + ".log"));
    ASSERT_TRUE(launcher);
  };
  ASSERT_NO_FATAL_FAILURE(restart());
  ASSERT_FALSE(flag(launcher->status(), "walletOpen"));
  for (int attempt = 3; attempt <= 5; ++attempt) {
    const auto wrong = launcher->post("/api/wallet/open", passwordBody("not the right password"));
    EXPECT_EQ(wrong.status, 401) << attempt;
    EXPECT_EQ(errorOf(wrong), "wallet did not open; check the password") << attempt;
  }
  const auto held = launcher->post("/api/wallet/open", passwordBody(walletPassword));
  EXPECT_EQ(held.status, 429);
  EXPECT_EQ(errorOf(held), "too many attempts; wait a minute");

  ASSERT_NO_FATAL_FAILURE(restart());
  EXPECT_EQ(launcher->post("/api/wallet/open", passwordBody(walletPassword)).status, 429) << "a restart starts no new count";
  EXPECT_FALSE(flag(launcher->status(), "walletOpen"));
  const auto attempts = chain_->dataDir() / passwordAttemptsFileName;
  EXPECT_EQ(std::filesystem::status(attempts).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(DashboardReadersTest, HistoryGrowsByOneSamplePerPollAndLogsShowWhatTheEnginesWrote) {
  const auto launcher = LauncherRun::start(*chain_, chain_->root() / "launcher.log");
  ASSERT_TRUE(launcher);
  ASSERT_EQ(launcher->post("/api/wallet/create", passwordBody(walletPassword)).status, 200);
  ASSERT_TRUE(launcher->waitForStatus([](const auto& status) { return flag(status, "synchronized"); }, 30s));
  ASSERT_EQ(launcher->post("/api/mining/start", R"({"threads":1})").status, 200);
  ASSERT_TRUE(launcher->waitForStatus([](const auto& status) { return number(status, "hashRate") > 0; }, 30s));
  ASSERT_TRUE(eventually([&] { return number(jsonBody(launcher->get("/api/history")), "ratePerThread") > 0; }, 10s));

  boost::json::object all;
  ASSERT_TRUE(eventually([&] {
    all = jsonBody(launcher->get("/api/history"));
    return all.contains("samples") && all.at("samples").as_array().size() >= 3;
  }, 10s));
  const auto& samples = all.at("samples").as_array();
  std::uint64_t previous = 0;
  for (const auto& sample : samples) {
    const auto n = sample.at("n").to_number<std::uint64_t>();
    EXPECT_EQ(n, previous + 1);
    previous = n;
  }
  const auto& last = samples.back().as_object();
  EXPECT_GT(last.at("height").to_number<std::uint64_t>(), 0u);
  EXPECT_GT(last.at("peers").to_number<std::int64_t>(), 0);
  // The simulated node's difficulty moves within a tenth of 1800 hashes; one thread does 60 a second.
  const auto difficulty = all.at("difficulty").to_number<std::uint64_t>();
  EXPECT_GE(difficulty, 1620u);
  EXPECT_LE(difficulty, 1980u);
  EXPECT_EQ(all.at("ratePerThread").to_number<double>(), 60);

  ASSERT_TRUE(eventually([&] {
    const auto newer = jsonBody(launcher->get("/api/history?after=" + std::to_string(previous)));
    const auto* list = newer.if_contains("samples");
    return list && !list->as_array().empty() && list->as_array().front().at("n").to_number<std::uint64_t>() == previous + 1;
  }, 10s));
  EXPECT_EQ(dashboardRequest(launcher->port(), "", "GET", "/api/history").status, 401);

  const auto logs = jsonBody(launcher->get("/api/logs"));
  EXPECT_NE(textMember(logs, "node").find("peers connected"), std::string::npos) << textMember(logs, "node");
  EXPECT_NE(textMember(logs, "wallet").find("created wallet primary"), std::string::npos) << textMember(logs, "wallet");
  EXPECT_EQ(dashboardRequest(launcher->port(), "", "GET", "/api/logs").status, 401);
  ASSERT_EQ(launcher->post("/api/shutdown").status, 200);
  ASSERT_TRUE(launcher->waitForExit(30s));
}

}  // namespace
}  // namespace lanvex::e2e
