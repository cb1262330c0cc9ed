#include "install/chain_installation.h"

#include <climits>

#include <gtest/gtest.h>

#include "support/fifo.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::TemporaryDirectory;

CatalogChain testChain() {
  CatalogChain chain;
  chain.ticker = "LVX";
  chain.name = "Lanvex Test";
  return chain;
}

const CatalogPackage testPackage{"https://publisher.test/pow/catalog/v1/packages/lvx.tar.gz", std::string(64, 'a'), 100};

// The status view checks every installed chain on every request: a FIFO at a marker must be
// refused at once, never waited on.
TEST(InstalledChainCheck, AFifoMarkerIsRefusedAtOnce) {
  TemporaryDirectory version{"lanvex-version"};
  const auto marker = version.path() / "installed.json";
  testing::makeFifo(marker);
  Result<InstalledChain> checked = Error{};
  EXPECT_FALSE(testing::blocksOnFifo(marker, [&] { checked = validateInstalledChain(version.path(), testPackage, testChain()); }));
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message, "installed chain marker is missing or invalid");
}

// A root so deep that the versions directory can still be made but no name inside it can be
// looked at: the installation answers the system's own reason, and downloads nothing.
TEST(ChainInstallationPosix, AVersionPathThatCannotBeLookedAtGivesTheSystemsError) {
  TemporaryDirectory root{"lanvex-deep"};
  std::filesystem::path deep = root.path();
  const auto versionsLength = [&] { return chainVersionsDirectory(deep, "LVX").native().size(); };
  const std::size_t longest = PATH_MAX - 1 - testPackage.sha256.size();
  while (versionsLength() < longest) deep /= std::string(std::min<std::size_t>(100, longest - versionsLength()), 'd');
  const auto versionDir = chainVersionsDirectory(deep, "LVX") / testPackage.sha256;
  ASSERT_GE(versionDir.native().size(), static_cast<std::size_t>(PATH_MAX));

  const Result<InstalledChain> installed = installChainPackage(deep, PublisherSettings{}, testPackage, {}, testChain());
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "lstat " + versionDir.string() + ": file name too long");
}

}  // namespace
}  // namespace lanvex
