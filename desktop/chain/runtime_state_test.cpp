/*
 * Checks the setup rules of a chain's runtime without launching an engine process. The free
 * functions for the P2P port, the data directory and the mining threads are tested with plain
 * values. The fixture tests build a RuntimeState through newRuntimeAt in a temporary directory of
 * their own, then look at its snapshot, its command lines, its file lookups and its notices.
 * Refusals are compared by their full message, so rewording one in the runtime breaks a test here.
 */
#include "chain/runtime_state.h"

#include <gtest/gtest.h>

#include <fstream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/value.hpp>

#include "platform/platform_key.h"
#include "support/file_helpers.h"
#include "util/json_write.h"

namespace lanvex {
namespace {

ChainManifest sampleManifest() {
  ChainManifest manifest;
  manifest.schemaVersion = 1;
  manifest.chainName = "Sample Chain";
  manifest.ticker = "SMP";
  manifest.daemonExecutable = "samplenoded";
  manifest.walletExecutable = "samplewalletd";
  manifest.p2pPort = 18080;
  manifest.seedNodes = {"seed.example.org:18080"};
  manifest.decimalPlaces = 12;
  return manifest;
}

class RuntimeSetupTest : public ::testing::Test {
 protected:
  // The seed in the name may repeat from one run to the next, so whatever an earlier run left is
  // removed first. Only "bin" is created: "data" is left for newRuntimeAt, and SetupRefusals
  // relies on its absence.
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 ("lanvex-runtime-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_ / "bin");
    manifest_ = sampleManifest();
    // A port nobody uses here, so the P2P check passes.
    manifest_.p2pPort = static_cast<std::int64_t>(*availablePort());
    // The seed address is rebuilt so that it names the same port as p2pPort, as it does in the
    // sample manifest.
    manifest_.seedNodes = {"seed.example.org:" + std::to_string(manifest_.p2pPort)};
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::filesystem::path directory_;
  ChainManifest manifest_;
};

TEST(RuntimeRules, P2PPortOverride) {
  // A null expectation means the value is refused. An empty override counts as unset and gives the
  // manifest's 18080. Accepted text comes back as the plain number, so "+20000" and "020000" both
  // become "20000". Blanks are not trimmed, and a number too large for 64 bits gets the ordinary
  // range message.
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {std::nullopt, "18080"}, {"", "18080"},      {"20000", "20000"}, {"+20000", "20000"},
      {"020000", "20000"},     {"1024", "1024"},   {"65535", "65535"}, {"1023", nullptr},
      {"65536", nullptr},      {"2000 0", nullptr}, {" 20000", nullptr}, {"port", nullptr},
      {"-20000", nullptr},     {"+", nullptr},     {"99999999999999999999999", nullptr},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.value_or("(unset)"));
    const auto text = p2pPortText(18080, value);
    if (expected) {
      // ASSERT leaves the test here, before the next line would read a value out of a failed
      // result.
      ASSERT_TRUE(text) << text.error().message;
      EXPECT_EQ(*text, expected);
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error().message, "LANVEX_P2P_PORT must be a number from 1024 to 65535");
    }
  }
}

TEST(RuntimeRules, DataDirectoryOverride) {
  // An absolute path needs a drive on Windows.
  const std::string top = std::filesystem::path("/").is_absolute() ? "" : "C:";
  const Result<std::filesystem::path> config = std::filesystem::path(top + "/home/u/.config");
  EXPECT_EQ(chainDataDirectory(config, std::nullopt, "SMP")->generic_string(), top + "/home/u/.config/Lanvex/chains/SMP/data");
  EXPECT_EQ(chainDataDirectory(config, "", "SMP")->generic_string(), top + "/home/u/.config/Lanvex/chains/SMP/data");
  // An override replaces the whole path, with no Lanvex/chains/SMP added below it. It is also
  // normalized: "x/.." cancels out, the double slash becomes one and the trailing slash goes,
  // which leaves /srv/chain/data.
  EXPECT_EQ(chainDataDirectory(config, top + "/srv/x/../chain//data/", "SMP")->generic_string(), top + "/srv/chain/data");
  const auto relative = chainDataDirectory(config, "data", "SMP");
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().message, "LANVEX_DATA_DIR must be an absolute path");
}

TEST(RuntimeRules, BusyP2PPortIsRefused) {
  boost::asio::io_context io;
  // Port 0 lets the system choose a free port, and the acceptor then holds it open. The number has
  // to be read back from the local endpoint.
  boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::address_v4::any(), 0});
  const std::string port = std::to_string(holder.local_endpoint().port());
  const Status status = requireAvailableP2PPort(port);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message,
            "P2P port " + port + " is already in use; close the other node or application and try again");
  // Releasing the port turns the same call into a success, which shows that the refusal came from
  // the holder and not from the number.
  holder.close();
  EXPECT_TRUE(requireAvailableP2PPort(port));
}

TEST_F(RuntimeSetupTest, FreshSnapshotAndCommandLines) {
  const auto runtime = RuntimeState::newRuntimeAt(directory_ / "bin", directory_ / "data", manifest_);
  ASSERT_TRUE(runtime) << runtime.error().message;
  // The wallet directory exists as soon as the runtime is built, open to its owner alone where the
  // platform has permission bits.
  if (testing::permissionBitsApply) {
    EXPECT_EQ(testing::modeOf(directory_ / "data" / "wallet"), 0700u);
  }
  // Comparing the whole text also pins the order of the keys and shows that "error" and "address"
  // are absent while they are empty.
  EXPECT_EQ(json::encode(snapshotJson((*runtime)->snapshot())),
            R"({"chainName":"Sample Chain","ticker":"SMP","seedNodes":["seed.example.org:)" +
                std::to_string(manifest_.p2pPort) +
                R"("],"decimalPlaces":12,"state":"Starting local node","height":0,"targetHeight":0,"peers":0,)"
                R"("synchronized":false,"walletExists":false,"walletOpen":false,"balance":0,"unlockedBalance":0,)"
                R"("mining":false,"hashRate":0,"platform":")" + std::string(platformText) + "\"}");

  const auto& state = **runtime;
  EXPECT_NE(state.nodePort(), state.walletPort());
  const auto node = state.nodeArguments(NodeSettings{});
  // The checks below go by position, so the count is asserted first. An option is followed by its
  // value, as 0 and 1 show, which puts the values read here at odd indexes.
  ASSERT_EQ(node.size(), 17u);
  EXPECT_EQ(node[0], "--data-dir");
  EXPECT_EQ(node[1], (directory_ / "data" / "chain").string());
  EXPECT_EQ(node[5], std::to_string(manifest_.p2pPort));
  EXPECT_EQ(node[9], std::to_string(state.nodePort()));
  EXPECT_EQ(node[11].substr(0, 7), "lanvex:");
  EXPECT_EQ(node[11].size(), 7u + 64u);
  // Everything from index 12 on is compared in one piece: three switches, then the priority option
  // with the manifest's single seed node, 12 + 5 = 17 in all.
  EXPECT_EQ(std::vector<std::string>(node.begin() + 12, node.end()),
            (std::vector<std::string>{"--no-zmq", "--confirm-external-bind", "--non-interactive", "--add-priority-node",
                                      manifest_.seedNodes[0]}));
  const auto wallet = state.walletArguments();
  ASSERT_EQ(wallet.size(), 15u);
  EXPECT_EQ(wallet[3], "127.0.0.1:" + std::to_string(state.nodePort()));
  EXPECT_EQ(wallet[5], node[11]);  // the wallet reaches the node with the node's login
  // Argument 11 of the wallet must differ from the node's login, which the wallet already carries
  // at index 5.
  EXPECT_NE(wallet[11], node[11]);
}

TEST_F(RuntimeSetupTest, EnginesMustBeRegularFiles) {
  const auto runtime = RuntimeState::newRuntimeAt(directory_ / "bin", directory_ / "data", manifest_);
  ASSERT_TRUE(runtime);
  const auto bin = directory_ / "bin";
  const std::string suffix(engineExecutableSuffix);
  const std::string missing = "the signed samplenoded" + suffix + " engine is missing from " + bin.string();
  EXPECT_EQ((*runtime)->executable("samplenoded").error().message, missing);
  // A directory under the engine's name is reported exactly like an absent file. It is removed
  // again below, so that the name is free for the link.
  std::filesystem::create_directory(bin / ("samplenoded" + suffix));
  EXPECT_EQ((*runtime)->executable("samplenoded").error().message, missing);
  std::filesystem::remove(bin / ("samplenoded" + suffix));
  // The temporary stream closes at the end of the statement, so the one-byte file is complete
  // before the lookup. The caller passes the bare name and gets the path with the platform's
  // suffix.
  std::ofstream(bin / ("real" + suffix)).put('x');
  EXPECT_EQ(*(*runtime)->executable("real"), bin / ("real" + suffix));
  if (testing::symbolicLinksCanBeMade) {
    // A symbolic link in the engine's place gets the same refusal as no file at all.
    std::filesystem::create_symlink(bin / "real", bin / "samplenoded");
    EXPECT_EQ((*runtime)->executable("samplenoded").error().message, missing);
  }
}

// Unlike an engine, the wallet's key file may be a link: the target here lies outside the data
// directory and still counts as an existing wallet.
TEST_F(RuntimeSetupTest, WalletKeyFileFollowsLinks) {
  const auto runtime = RuntimeState::newRuntimeAt(directory_ / "bin", directory_ / "data", manifest_);
  ASSERT_TRUE(runtime);
  EXPECT_FALSE((*runtime)->walletExists());
  if (!testing::symbolicLinksCanBeMade) return;
  std::ofstream(directory_ / "keys").put('k');
  std::filesystem::create_symlink(directory_ / "keys", directory_ / "data" / "wallet" / "primary.keys");
  EXPECT_TRUE((*runtime)->walletExists());
}

TEST_F(RuntimeSetupTest, SetupRefusals) {
  auto runtime = RuntimeState::newRuntimeAt("bin", directory_ / "data", manifest_);
  ASSERT_FALSE(runtime);
  EXPECT_EQ(runtime.error().message, "engine and data directories must be absolute");
  // The relative engine path is refused before anything is written, so no data directory is left
  // behind.
  EXPECT_FALSE(std::filesystem::exists(directory_ / "data"));

  ChainManifest unsafe = manifest_;
  // Only the version differs from a manifest that the other tests build a runtime from, so the
  // refusal can have no other cause.
  unsafe.schemaVersion = 2;
  runtime = RuntimeState::newRuntimeAt(directory_ / "bin", directory_ / "data", unsafe);
  ASSERT_FALSE(runtime);
  EXPECT_EQ(runtime.error().message, "unsupported schemaVersion");
}

// fail() raises a notice only when the state was not already "Needs attention". The sequence fail,
// fail, poll, fail therefore gives two notices, and the second reason appears in neither.
TEST_F(RuntimeSetupTest, EachTurnIntoNeedingAttentionIsOneNotice) {
  const auto runtime = RuntimeState::newRuntimeAt(directory_ / "bin", directory_ / "data", manifest_);
  ASSERT_TRUE(runtime);
  RuntimeState& chain = **runtime;
  chain.fail(Error{"local node did not start: no such file"});
  // Another reason while still in the state is no new turn.
  chain.fail(Error{"local node stopped; open node.log for details: exit status 1"});
  // No node answers: the poll takes the chain back to starting, and a failure then is a turn again.
  chain.poll();
  // Without this state the next failure would not be a new turn, and the count below would be
  // wrong for another reason.
  ASSERT_EQ(chain.snapshot().state, "Starting local node");
  chain.fail(Error{"the disk is full"});
  const NoticeList notices = chain.notices().after(0);
  ASSERT_EQ(notices.notices.size(), 2u);
  EXPECT_EQ(notices.notices[0].body, "Sample Chain: local node did not start: no such file");
  EXPECT_EQ(notices.notices[1].body, "Sample Chain: the disk is full");
  EXPECT_EQ(notices.notices[1].title, "The node needs attention");
}

TEST(MiningThreadCeiling, FollowsTheProcessorCount) {
  struct Case {
    unsigned processors;
    std::int64_t ceiling;
  };
  // The rows fit the processor count less two, held between 1 and 4: 3 gives 1, 5 gives 3, and 12
  // would give 10 but stays at 4.
  const Case cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {8, 4}, {12, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.processors);
    EXPECT_EQ(miningThreadCeiling(c.processors), c.ceiling);
  }
}

}  // namespace
}  // namespace lanvex
