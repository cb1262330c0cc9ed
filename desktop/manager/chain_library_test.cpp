/*
 * Checks the three flags of `libraryChains` against a table of disk layouts. Each row gets a chain
 * with its own ticker, a package published on a local HTTPS server and a versions directory under
 * one temporary root, filled as the row says. A single call then takes the status of all the
 * chains, and each status is compared with the row at the same index. Rows do not disturb each
 * other because every ticker has its own directory.
 */
#include "manager/chain_library.h"

#include <functional>

#include <gtest/gtest.h>

#include "install/chain_installation.h"
#include "platform/platform_key.h"
#include "support/catalog_fixture.h"
#include "support/file_helpers.h"
#include "support/https_test_publisher.h"
#include "support/stand_in_package.h"
#include "support/temporary_directory.h"
#include "util/text.h"

namespace lanvex {
namespace {

using testing::HttpsTestPublisher;
using testing::TemporaryDirectory;
using Versions = std::function<void(const std::filesystem::path&)>;

// How the catalogue's own version stands on disk.
enum class Catalogued { absent, installed, damaged };

// Has the form of a version name but is no published package's digest, so it can only count as
// another version.
const std::string earlier(64, 'e');

// The names are captured by copy because the returned function runs long after the argument is
// gone. An empty list leaves the versions directory as it was.
Versions directories(std::vector<std::string> names) {
  return [names](const std::filesystem::path& versions) {
    for (const auto& name : names) std::filesystem::create_directories(versions / name / "bin");
  };
}

TEST(ChainLibrary, AnUpdateIsAnEarlierVersionOnDiskBesideNoCompleteCatalogueVersion) {
  HttpsTestPublisher publisher;
  TemporaryDirectory root{"lanvex-library"};
  const PublisherSettings settings{publisher.host(), "", "127.0.0.1:" + std::to_string(publisher.port()), publisher.caFile().string()};
  const struct {
    const char* ticker;
    bool available;
    Catalogued catalogued;
    Versions beside;
    bool installed;
    bool updateAvailable;
  } cases[] = {
      {"UPD", true, Catalogued::absent, directories({earlier}), false, true},
      // Nothing of the chain on disk: an install, not an update.
      {"NEW", true, Catalogued::absent, directories({}), false, false},
      {"CUR", true, Catalogued::installed, directories({earlier}), true, false},
      // What is left of the catalogue's own version is no earlier one.
      {"DMG", true, Catalogued::damaged, directories({}), false, false},
      {"NAM", true, Catalogued::absent,
       directories({std::string(64, 'E'), std::string(63, 'e'), ".install-" + earlier, "data"}), false, false},
      {"FIL", true, Catalogued::absent, [](const auto& versions) { testing::writeFile(versions / earlier, "not a version"); },
       false, false},
      {"LNK", true, Catalogued::absent,
       [](const auto& versions) {
         // The link's target is relative, so it resolves inside the versions directory to a real
         // directory. Only the refusal to follow links keeps `updateAvailable` false. Where links
         // cannot be made, "elsewhere" remains, and its name is no digest.
         std::filesystem::create_directories(versions / "elsewhere");
         if (testing::symbolicLinksCanBeMade) std::filesystem::create_directory_symlink("elsewhere", versions / earlier);
       },
       false, false},
      // Without a package for this platform the disk is not looked at.
      {"WIN", false, Catalogued::absent, directories({earlier}), false, false},
  };

  std::vector<CatalogChain> chains;
  for (const auto& c : cases) {
    CatalogChain chain = testing::validChain(c.ticker);
    const CatalogPackage package = testing::publishPackage(
        publisher, "/pow/catalog/v1/packages/" + asciiLower(chain.ticker) + ".tar.gz", testing::standInPackage(chain));
    // For WIN the package is listed under another platform's key, so the lookup misses it and the
    // earlier version on disk must not show.
    chain.packages = {{std::string(c.available ? platformKey : testing::otherPlatformKey), package}};
    const auto versions = chainVersionsDirectory(root.path(), chain.ticker);
    std::filesystem::create_directories(versions);
    if (c.catalogued == Catalogued::installed) {
      // A real install from the publisher, since the installed check must pass on what it leaves.
      const Result<InstalledChain> installed = installChainPackage(root.path(), settings, package, {}, chain);
      ASSERT_TRUE(installed) << installed.error().message;
    } else if (c.catalogued == Catalogued::damaged) {
      // The directory bears the right digest but holds only an empty `bin`, so the installed check
      // fails, and the search for another version skips it by name.
      std::filesystem::create_directories(versions / package.sha256 / "bin");
    }
    c.beside(versions);
    chains.push_back(chain);
  }

  const std::vector<ManagerChainStatus> library = libraryChains(root.path(), chains);
  // Stops the test on a mismatch, as the loop indexes `cases` by the library's size.
  ASSERT_EQ(library.size(), std::size(cases));
  for (std::size_t i = 0; i < library.size(); ++i) {
    SCOPED_TRACE(cases[i].ticker);
    EXPECT_EQ(library[i].available, cases[i].available);
    EXPECT_EQ(library[i].installed, cases[i].installed);
    EXPECT_EQ(library[i].updateAvailable, cases[i].updateAvailable);
  }
}

}  // namespace
}  // namespace lanvex
