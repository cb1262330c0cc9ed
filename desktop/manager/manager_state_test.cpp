#include "manager/manager_state.h"

#include <thread>

#include <gtest/gtest.h>

#include "catalog/catalog_retrieval.h"
#include "install/chain_installation.h"
#include "support/catalog_fixture.h"
#include "support/file_helpers.h"
#include "support/https_test_publisher.h"
#include "support/temporary_directory.h"
#include "util/json_write.h"

namespace lanvex {
namespace {

using namespace std::chrono_literals;
using testing::HttpsTestPublisher;
using testing::TemporaryDirectory;

class ManagerStateTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManagerState> makeManager() const {
    ManagerOptions options;
    options.publisher = {publisher.host(), testing::testCatalogKey(), "127.0.0.1:" + std::to_string(publisher.port()),
                         publisher.caFile().string()};
    return ManagerState::create(root.path(), std::move(options));
  }
  void publish(const CatalogPayload& payload) {
    publisher.publish(std::string(catalogPath), testing::signedEnvelope(publisher::encodeCatalogPayload(payload)));
  }
  static std::string statusText(const ManagerState& manager) { return json::encode(managerSnapshotJson(manager.snapshot())); }
  static ManagerSnapshot refreshed(ManagerState& manager) {
    EXPECT_TRUE(manager.beginCatalogRefresh());
    for (int i = 0; i < 400; ++i) {
      ManagerSnapshot current = manager.snapshot();
      if (!current.busy) return current;
      std::this_thread::sleep_for(25ms);
    }
    ADD_FAILURE() << "the refresh did not end";
    return manager.snapshot();
  }

  HttpsTestPublisher publisher;
  TemporaryDirectory root{"lanvex-manager"};
};

TEST_F(ManagerStateTest, AFreshManagerHasOnlyAnEmptyLibrary) {
  const auto manager = makeManager();
  EXPECT_EQ(statusText(*manager), R"({"mode":"manager","view":"library","busy":false,"chains":[]})");
}

TEST_F(ManagerStateTest, AFailedRefreshKeepsWhatAnEarlierOneLoaded) {
  const auto manager = makeManager();
  // Nothing published: the first refresh fails and leaves an empty library with the reason.
  refreshed(*manager);
  EXPECT_EQ(statusText(*manager),
            R"({"mode":"manager","view":"library","catalogError":"could not load a verified chain catalog: )"
            R"(catalog server returned 404 Not Found","busy":false,"chains":[]})");

  publish(testing::validPayload(2, 4));
  const ManagerSnapshot loaded = refreshed(*manager);
  EXPECT_EQ(loaded.catalogSource, "live");
  EXPECT_TRUE(loaded.catalogError.empty());
  ASSERT_EQ(loaded.chains.size(), 2u);

  // The publisher answers no catalogue and the cache no longer verifies: the refresh fails, the
  // chains and their source stay.
  publisher.publish(std::string(catalogPath), testing::PublishedRoute{.status = 503});
  testing::writeFile(root.path() / "catalog.json", "{}");
  const ManagerSnapshot failed = refreshed(*manager);
  EXPECT_EQ(failed.chains, loaded.chains);
  EXPECT_EQ(failed.catalogSource, "live");
  EXPECT_EQ(failed.catalogError, "could not load a verified chain catalog: catalog server returned 503 Service Unavailable");
}

// A newer catalogue that could not be saved leaves an older one in the cache; neither a replay
// of that one nor the cache itself may take the newer one's place for the rest of the run.
TEST_F(ManagerStateTest, AnOlderCatalogueNeverReplacesOneAcceptedInThisRun) {
  const auto manager = makeManager();
  publish(testing::validPayload(3, 5));
  const ManagerSnapshot newer = refreshed(*manager);
  ASSERT_EQ(newer.catalogSource, "live");
  ASSERT_EQ(newer.chains.size(), 3u);

  const std::string older = testing::signedEnvelope(publisher::encodeCatalogPayload(testing::validPayload(1, 2)));
  testing::writeFile(root.path() / "catalog.json", older);
  const struct {
    const char* name;
    testing::PublishedRoute answer;
  } cases[] = {
      {"the older one replayed", testing::PublishedRoute{.body = older}},
      {"no answer, so the cached older one", testing::PublishedRoute{.status = 503}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    publisher.publish(std::string(catalogPath), each.answer);
    const ManagerSnapshot after = refreshed(*manager);
    EXPECT_EQ(after.chains, newer.chains);
    EXPECT_EQ(after.catalogSource, "live");
    EXPECT_EQ(after.catalogError, "");
  }
}

TEST_F(ManagerStateTest, ARefreshIsRefusedWhileOneRuns) {
  testing::PublishedRoute slow;
  slow.body = testing::signedEnvelope(publisher::encodeCatalogPayload(testing::validPayload(1, 1)));
  slow.pieceSize = 64;
  slow.pieceDelay = 20ms;
  publisher.publish(std::string(catalogPath), slow);
  const auto manager = makeManager();
  ASSERT_TRUE(manager->beginCatalogRefresh());
  EXPECT_FALSE(manager->beginCatalogRefresh());
  const ManagerSnapshot during = manager->snapshot();
  EXPECT_TRUE(during.busy);
  EXPECT_EQ(during.action, "Checking the signed chain catalogue");
  manager->shutdown();
  EXPECT_TRUE(manager->stopSignal().raised());
  EXPECT_FALSE(manager->snapshot().busy);
}

TEST_F(ManagerStateTest, InstalledOnlyWhenThePlatformsPackageVersionPassesItsCheck) {
  CatalogPayload payload = testing::validPayload(0, 1);
  payload.chains = {testing::validChain("NOPKG"), testing::validChain("BROKEN")};
  // A version directory on disk does not make a chain without a package for this platform
  // installed, and is not even looked at.
  payload.chains[0].packages = {{std::string(testing::otherPlatformKey), payload.chains[0].packages.at(std::string(platformKey))}};
  for (const auto& chain : payload.chains) {
    const auto version = chainVersionsDirectory(root.path(), chain.ticker) / std::string(64, 'a');
    std::filesystem::create_directories(version / "bin");
    testing::writeFile(version / "installed.json",
                       encodeInstallMarker({1, chain.ticker, std::string(platformKey), std::string(64, 'a')}));
  }
  publish(payload);
  const auto manager = makeManager();
  const ManagerSnapshot library = refreshed(*manager);
  ASSERT_EQ(library.chains.size(), 2u);
  EXPECT_FALSE(library.chains[0].available);
  EXPECT_FALSE(library.chains[0].installed);
  // A marker alone, without the chain definition, licence and engines, is no installation.
  EXPECT_TRUE(library.chains[1].available);
  EXPECT_FALSE(library.chains[1].installed);
}

}  // namespace
}  // namespace lanvex
