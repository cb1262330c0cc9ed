/*
 * Drives a NodeCare over a temporary chain data directory and a link that only records calls, and
 * checks the JSON answers, the settings file left on disk, and the restarts and full-disk stops
 * asked for. Requests go straight into serveNode and changeSettings, so no server runs. A test
 * reports a running node by calling nodeStarted with the settings that node was given; a restart
 * stays pending until those match the chosen ones. A second care made over the same directory
 * plays the chain's next opening.
 */
#include "node/node_care.h"

#include <fstream>

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "support/temporary_directory.h"

namespace lanvex {
namespace {

// Belongs to the fixture and not to a care, so its counts add up over every care made within one
// test.
class RecordingLink : public NodeLink {
 public:
  // Counted whether or not there is a node to restart, so `restarts` is the number of requests.
  // The result is what the care reports as "restarting".
  bool restartNode() override {
    ++restarts;
    return nodeSupervised;
  }
  void stopForFullDisk(const std::string& message) override { fullDiskStops.push_back(message); }

  bool nodeSupervised = true;
  int restarts = 0;
  std::vector<std::string> fullDiskStops;
};

struct Answer {
  int status;
  boost::json::object body;
};

// A body that is not JSON makes parse throw, which fails the calling test without a check of its
// own.
Answer get(NodeCare& care) {
  http::Request request;
  request.method = "GET";
  http::Response response;
  care.serveNode(request, response);
  return {response.status, boost::json::parse(response.body).as_object()};
}

Answer post(NodeCare& care, const std::string& body) {
  http::Request request;
  request.method = "POST";
  request.body = body;
  http::Response response;
  care.changeSettings(request, response);
  return {response.status, boost::json::parse(response.body).as_object()};
}

// A missing member and one that is not a string both read as empty text, so a test expecting a
// certain message fails on its comparison and does not throw.
std::string textOf(const boost::json::object& body, std::string_view key) {
  const auto* value = body.if_contains(key);
  return value && value->is_string() ? std::string(value->as_string()) : "";
}

std::string errorOf(const Answer& answer) { return textOf(answer.body, "error"); }


class NodeCareTest : public ::testing::Test {
 protected:
  // Every care made here shares dir_ and link_. A care is a local of the test body, so it is gone
  // before either of them is destroyed.
  std::unique_ptr<NodeCare> makeCare(DiskGuardLimits limits = {}) {
    return std::make_unique<NodeCare>(dir_.path(), limits, link_);
  }
  testing::TemporaryDirectory dir_;
  RecordingLink link_;
};

TEST_F(NodeCareTest, ViewBeforeAnythingWasMeasuredOrChosen) {
  const auto care = makeCare();
  const Answer answer = get(*care);
  EXPECT_EQ(answer.status, 200);
  // The default limits are 5 x 2^30 = 5368709120 and 2^30 = 1073741824 bytes. Comparing whole
  // objects also proves that the measured sizes, the speed limits and settingsError are left out
  // while there is nothing to tell.
  EXPECT_EQ(answer.body, boost::json::parse(R"({"diskWarningBytes":5368709120,"diskStopBytes":1073741824,)"
                                            R"("prune":false,"firstOpening":true,"restarting":false})"));
  // An empty "chain" directory is enough to end the first opening; nothing has to be in it.
  std::filesystem::create_directory(dir_.path() / "chain");
  EXPECT_FALSE(get(*makeCare()).body.at("firstOpening").as_bool()) << "a node that made its data is no first opening";
}

TEST_F(NodeCareTest, RefusedChanges) {
  const auto care = makeCare();
  const std::string limits = "a speed limit is empty or a whole number of kB/s from 16 to 1000000";
  const std::string body = "send prune (true or false), limitRateUp and limitRateDown";
  // A whole number out of range gets the limits text: 15 is one below the slowest speed, 1000001
  // one above the fastest. Everything else gets the body text, such as "100" and 100.5, which are
  // not JSON integers.
  const struct {
    const char* body;
    int status;
    std::string error;
  } cases[] = {
      {R"({"prune":false,"limitRateUp":15,"limitRateDown":null})", 400, limits},
      {R"({"prune":false,"limitRateUp":null,"limitRateDown":1000001})", 400, limits},
      {R"({"prune":false,"limitRateUp":-16,"limitRateDown":null})", 400, limits},
      {R"({"prune":false,"limitRateUp":"100","limitRateDown":null})", 400, body},
      {R"({"prune":false,"limitRateUp":100.5,"limitRateDown":null})", 400, body},
      // A member left out would read as "none" and undo the choice.
      {R"({"prune":true})", 400, body},
      {R"({"limitRateUp":64,"limitRateDown":64})", 400, body},
      {R"({"prune":null,"limitRateUp":64,"limitRateDown":64})", 400, body},
      {R"({})", 400, body},
      {R"(null)", 400, body},
      {R"({"prune":false,"limitRateUp":null,"limitRateDown":null,"speed":100})", 400, body},
      {R"(not json)", 400, body},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const Answer answer = post(*care, c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(errorOf(answer), c.error);
  }
  // One care took all the cases, so these totals show that no refused change asked for a restart
  // or wrote the file.
  EXPECT_EQ(link_.restarts, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / nodeSettingsFileName));
}

TEST_F(NodeCareTest, ChangeIsKeptAndRestartsTheNodeOnlyWhenItsCommandLineChanges) {
  auto care = makeCare();
  // Tells the care what the running node was started with, which later changes are compared
  // against.
  care->nodeStarted(care->settings());

  Answer answer = post(*care, R"({"prune":false,"limitRateUp":null,"limitRateDown":null})");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(link_.restarts, 0) << "nothing changed";

  // null stands for no limit, so limitRateDown stays 0 and is left out of the answer, while 512 is
  // new to the node's command line.
  answer = post(*care, R"({"prune":false,"limitRateUp":512,"limitRateDown":null})");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body.at("limitRateUp").as_int64(), 512);
  EXPECT_FALSE(answer.body.contains("limitRateDown"));
  EXPECT_TRUE(answer.body.at("restarting").as_bool());
  EXPECT_EQ(link_.restarts, 1);

  // Refused because the restart for 512 is still pending, although the change itself would be
  // valid.
  answer = post(*care, R"({"prune":true,"limitRateUp":512,"limitRateDown":null})");
  EXPECT_EQ(answer.status, 409);
  EXPECT_EQ(errorOf(answer), "the node is already restarting; wait for it");

  // A node started meanwhile with the settings from before the change leaves the restart waiting.
  care->nodeStarted(NodeSettings{});
  EXPECT_TRUE(get(*care).body.at("restarting").as_bool());
  EXPECT_TRUE(care->restartNeeded());
  // The chosen settings are still {false, 512, 0}; only a node started with exactly these ends the
  // wait.
  care->nodeStarted(care->settings());
  EXPECT_FALSE(care->restartNeeded());
  EXPECT_FALSE(get(*care).body.at("restarting").as_bool());
  answer = post(*care, R"({"prune":true,"limitRateUp":512,"limitRateDown":64})");
  EXPECT_EQ(answer.status, 200);
  // Two and not three: the change answered with 409 asked for no restart.
  EXPECT_EQ(link_.restarts, 2);
  care->nodeStarted(care->settings());

  // Sent after nodeStarted, since a pending restart would be answered with 409 before the pruning
  // rule could show.
  answer = post(*care, R"({"prune":false,"limitRateUp":512,"limitRateDown":64})");
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(errorOf(answer), "a pruned copy stays pruned");

  // What was kept is what the next opening starts the node with.
  care = makeCare();
  EXPECT_EQ(care->settings(), (NodeSettings{true, 512, 64}));
  EXPECT_FALSE(get(*care).body.contains("settingsError"));
}

TEST_F(NodeCareTest, WithoutANodeToRestartTheChangeWaitsForTheNextOpening) {
  const auto care = makeCare();
  // restartNode now returns false, so the change is saved and answered with 200 but no restart is
  // reported.
  link_.nodeSupervised = false;
  const Answer answer = post(*care, R"({"prune":true,"limitRateUp":null,"limitRateDown":null})");
  EXPECT_EQ(answer.status, 200);
  EXPECT_FALSE(answer.body.at("restarting").as_bool());
  EXPECT_EQ(makeCare()->settings(), (NodeSettings{true, 0, 0}));
}

TEST_F(NodeCareTest, UnreadableSettingsStartTheNodeWithNoneUntilChosenAgain) {
  // The stream is a temporary, so the file is written and closed by the end of this statement,
  // before the care reads it.
  std::ofstream(dir_.path() / nodeSettingsFileName) << R"({"prune":true,"limitRateUp":"fast"})";
  const auto care = makeCare();
  // One bad member spoils the whole file: the valid "prune":true beside it is not taken over
  // either.
  EXPECT_EQ(care->settings(), NodeSettings{});
  care->nodeStarted(care->settings());
  EXPECT_EQ(textOf(get(*care).body, "settingsError"), "node settings are unreadable; choose them again");

  // A pruned copy cannot be told from the damaged file, so choosing a full one is no going back.
  const Answer answer = post(*care, R"({"prune":false,"limitRateUp":null,"limitRateDown":null})");
  EXPECT_EQ(answer.status, 200);
  EXPECT_FALSE(answer.body.contains("settingsError"));
  // The node already runs with no settings, which is what was chosen now, so the file is replaced
  // without a restart.
  EXPECT_EQ(link_.restarts, 0);
  const auto kept = readNodeSettings(dir_.path());
  ASSERT_TRUE(kept) << kept.error().message;
}

TEST_F(NodeCareTest, SettingsThatCannotBeSavedChangeNothing) {
  // A directory under the file's own name makes saving fail without touching permissions.
  std::filesystem::create_directory(dir_.path() / nodeSettingsFileName);
  const auto care = makeCare();
  const Answer answer = post(*care, R"({"prune":true,"limitRateUp":null,"limitRateDown":null})");
  EXPECT_EQ(answer.status, 500);
  EXPECT_TRUE(errorOf(answer).starts_with("node settings could not be saved: ")) << errorOf(answer);
  // The choice must not live on in memory when it is not on disk, or this run and the next opening
  // would differ.
  EXPECT_EQ(care->settings(), NodeSettings{});
  EXPECT_EQ(link_.restarts, 0);
}

TEST_F(NodeCareTest, DiskWatchMeasuresAndStopsANearlyFullDisk) {
  std::filesystem::create_directories(dir_.path() / "chain" / "lmdb");
  // 3000 bytes two directories down and 100 bytes at the top give the 3100 expected below, so the
  // sum has to cover the whole tree.
  std::ofstream(dir_.path() / "chain" / "lmdb" / "data.mdb") << std::string(3000, 'b');
  std::ofstream(dir_.path() / "node.log") << std::string(100, 'l');
  OneShotSignal stop;
  // Raised beforehand, so that watchDisk measures once and returns on this thread. The signal
  // stays raised and serves the second care too.
  stop.raise();

  const auto care = makeCare();
  care->watchDisk(stop);
  const Answer measured = get(*care);
  EXPECT_EQ(measured.body.at("dataBytes").to_number<std::uint64_t>(), 3100u);
  EXPECT_GT(measured.body.at("freeBytes").to_number<std::uint64_t>(), 0u);
  EXPECT_TRUE(link_.fullDiskStops.empty());

  DiskGuardLimits limits;
  // Free space on a real disk is below the largest 64-bit number, so the stop is reached without
  // filling the disk.
  limits.stopBelow = std::numeric_limits<std::uint64_t>::max();
  const auto guarded = makeCare(limits);
  guarded->watchDisk(stop);
  ASSERT_EQ(link_.fullDiskStops.size(), 1u);
  EXPECT_TRUE(link_.fullDiskStops[0].starts_with("the disk that holds the chain's data is almost full ("));
}

TEST(FullDiskMessageTest, CountsMegabytesAsTheSystemShowsThem) {
  // 300 << 20 is 314572800 bytes; the 1000 bytes on top are less than another megabyte of 2^20 and
  // are dropped by rounding down.
  EXPECT_EQ(fullDiskMessage((std::uint64_t{300} << 20) + 1000),
            "the disk that holds the chain's data is almost full (300 MB free); free some space, then open the chain again");
  EXPECT_EQ(fullDiskMessage(0),
            "the disk that holds the chain's data is almost full (0 MB free); free some space, then open the chain again");
}

}  // namespace
}  // namespace lanvex
