/*
 * Runs installations against a test HTTPS publisher, with packages built in memory, and looks at
 * both the result and what is left on disk. packageBytes turns a PackageParts into a gzipped tar,
 * the fixture's publish serves it and returns the matching catalogue record, and install passes
 * that record to installChainPackage with the fixture's root and chain. The entries under
 * versions() show whether anything temporary stayed, and the publisher's request list shows
 * whether a download took place. The last test rewrites an installed marker and calls
 * validateInstalledChain directly.
 */
#include "install/chain_installation.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/platform_key.h"
#include "support/catalog_fixture.h"
#include "support/file_helpers.h"
#include "support/https_test_publisher.h"
#include "support/tar_builder.h"
#include "support/temporary_directory.h"
#include "util/text.h"

namespace lanvex {
namespace {

using testing::sha256Hex;

using testing::HttpsTestPublisher;
using testing::TarBuilder;
using testing::TemporaryDirectory;

// Ticker and name go in unescaped, so they must not contain quotes or backslashes. The engine
// names must agree with the files packageBytes adds under bin, which also carry the platform's
// suffix.
std::string manifestJson(std::string_view ticker, std::string_view name) {
  return R"({"schemaVersion":1,"chainName":")" + std::string(name) + R"(","ticker":")" + std::string(ticker) +
         R"(","daemonExecutable":"simnoded","walletExecutable":"simwalletd","p2pPort":28080,"seedNodes":["seed.example.org:28080"],"decimalPlaces":12})";
}

// A package as a publisher packs it, with parts left out or changed on request.
struct PackageParts {
  // The defaults match the fixture's chain and make a package that installs, so a case names only
  // the part it changes.
  std::string ticker = "LVX";
  std::string name = "Lanvex Test";
  // No value leaves the LICENSE file out, while an empty string packs one of zero bytes.
  std::optional<std::string> licence = "MIT";
  bool walletEngine = true;
};

std::string packageBytes(const PackageParts& parts) {
  TarBuilder tar;
  tar.file("chain-desktop.json", manifestJson(parts.ticker, parts.name));
  if (parts.licence) tar.file("LICENSE", *parts.licence);
  const std::string suffix(engineExecutableSuffix);
  tar.directory("bin").file("bin/simnoded" + suffix, "#!/bin/sh\n");
  if (parts.walletEngine) tar.file("bin/simwalletd" + suffix, "#!/bin/sh\n");
  return testing::gzipped(tar.tar());
}

// Directory listing order is unspecified, hence the sort. Errors are ignored, so a directory that
// does not exist also reads as empty.
std::vector<std::string> entriesOf(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ChainInstallation : public ::testing::Test {
 protected:
  // Publishes the bytes and answers the catalogue's record of them.
  CatalogPackage publish(const std::string& bytes) {
    const std::string target = "/pow/catalog/v1/packages/lvx-" + std::to_string(++published) + ".tar.gz";
    publisher.publish(target, bytes);
    // Digest and size are taken from the very bytes served, so the record fits the download unless
    // a test alters it.
    return {publisher.url(target), sha256Hex(bytes), static_cast<std::int64_t>(bytes.size())};
  }
  // Reads the chain member at call time, so a test can change the ticker first.
  Result<InstalledChain> install(const CatalogPackage& package) {
    return installChainPackage(root.path(), settings(), package, {}, chain);
  }
  PublisherSettings settings() const {
    return {publisher.host(), "", "127.0.0.1:" + std::to_string(publisher.port()), publisher.caFile().string()};
  }
  // Fixed to LVX: a test that changes the ticker has to build its own path.
  std::filesystem::path versions() const { return chainVersionsDirectory(root.path(), "LVX"); }

  // GoogleTest builds a new fixture for each test, so the request list, the root and the package
  // counter start fresh.
  HttpsTestPublisher publisher;
  TemporaryDirectory root{"lanvex-install"};
  CatalogChain chain = [] {
    CatalogChain c;
    c.ticker = "LVX";
    c.name = "Lanvex Test";
    return c;
  }();
  int published = 0;
};

TEST_F(ChainInstallation, InstallsOnceAndReusesTheVersion) {
  const CatalogPackage package = publish(packageBytes({}));
  const Result<InstalledChain> first = install(package);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->dir, versions() / package.sha256);
  EXPECT_EQ(first->binDir, versions() / package.sha256 / "bin");
  EXPECT_EQ(first->manifest.ticker, "LVX");
  EXPECT_EQ(entriesOf(versions()), std::vector<std::string>{package.sha256});
  std::ifstream marker(first->dir / "installed.json");
  std::string markerText((std::istreambuf_iterator<char>(marker)), std::istreambuf_iterator<char>());
  EXPECT_EQ(markerText, R"({"schemaVersion":1,"ticker":"LVX","platform":")" + std::string(platformKey) + R"(","packageSha256":")" + package.sha256 + "\"}\n");

  const Result<InstalledChain> again = install(package);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->dir, first->dir);
  EXPECT_EQ(publisher.requests().size(), 1u);  // nothing downloaded the second time

  // A damaged version is reported on every attempt, never repaired behind the user's back.
  std::filesystem::remove(first->dir / "LICENSE");
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Result<InstalledChain> damaged = install(package);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().message, "installed chain redistribution licence is missing or invalid");
  }
  EXPECT_EQ(publisher.requests().size(), 1u);
}

// A ticker is a folder name: one that Windows knows as a device is still an ordinary folder.
TEST_F(ChainInstallation, ADeviceNameTickerInstalls) {
  // The chain and the packed manifest must change together, since the check compares one with the
  // other.
  chain.ticker = "CON";
  const CatalogPackage package = publish(packageBytes({.ticker = "CON"}));
  const Result<InstalledChain> installed = install(package);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(installed->dir, chainVersionsDirectory(root.path(), "CON") / package.sha256);
  EXPECT_EQ(installed->manifest.ticker, "CON");
  const Result<InstalledChain> again = install(package);
  EXPECT_TRUE(again) << again.error().message;
}

TEST_F(ChainInstallation, RefusedPackagesLeaveNothingBehind) {
  // The expected text is only the beginning of the message, because the missing-engine message
  // goes on after the part given here.
  const struct {
    std::string name;
    PackageParts parts;
    std::string expected;
  } cases[] = {
      {"another ticker", {.ticker = "OTHER"}, "installed chain manifest identity does not match the signed catalog"},
      {"name differing by letter case", {.name = "Lanvex test"}, "installed chain manifest identity does not match the signed catalog"},
      {"no licence", {.licence = std::nullopt}, "installed chain redistribution licence is missing or invalid"},
      {"empty licence", {.licence = ""}, "installed chain redistribution licence is missing or invalid"},
      {"licence a byte past 1 MiB", {.licence = std::string(licenceSizeLimit + 1, 'x')},
       "installed chain redistribution licence is missing or invalid"},
      {"missing engine", {.walletEngine = false}, "the signed simwalletd" + std::string(engineExecutableSuffix) + " engine is missing from "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<InstalledChain> installed = install(publish(packageBytes(c.parts)));
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().message.starts_with(c.expected)) << installed.error().message;
    EXPECT_TRUE(entriesOf(versions()).empty());
  }
  // A licence of exactly 1 MiB is one.
  ASSERT_TRUE(install(publish(packageBytes({.licence = std::string(licenceSizeLimit, 'x')}))));
  // Clears the successful installation, or the emptiness checks below would find it.
  std::filesystem::remove_all(versions());
  // So does a package that extraction refuses.
  const Result<InstalledChain> linked =
      install(publish(testing::gzipped(TarBuilder().entry("bin/simnoded", '2', {}, 0, "/bin/sh").tar())));
  // Type '2' is a symbolic link in the tar format; the refusal names the entry, not its target.
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message, "chain package contains an unsupported entry: bin/simnoded");
  EXPECT_TRUE(entriesOf(versions()).empty());
  // A download that fails leaves the versions directory as it was.
  CatalogPackage wrongDigest = publish(packageBytes({}));
  // The bytes stay a valid package and only the record's digest changes, so the refusal has to
  // come from the digest comparison.
  wrongDigest.sha256 = std::string(64, '0');
  const Result<InstalledChain> installed = install(wrongDigest);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "package SHA-256 does not match the signed catalog");
  EXPECT_TRUE(entriesOf(versions()).empty());
}

// While the package is unpacked and checked the flag is still asked: before each extracted
// entry, each directory flush and each step of the check. Turned at each of those asks in turn,
// the installation ends with the download's own message and leaves nothing behind.
TEST_F(ChainInstallation, ACancelAfterTheDownloadLeavesNothing) {
  const CatalogPackage package = publish(packageBytes({}));
  // These are chain-desktop.json, LICENSE, bin and the two engine files.
  const int packageEntries = 5;
  int turnAt = 1;
  for (;; ++turnAt) {
    SCOPED_TRACE(turnAt);
    int asksWhileUnpacking = 0;
    // Asks made while no .install- directory exists are not counted, because && stops early. From
    // the counted ask number turnAt on, the answer is yes: with turnAt 3, two asks are told no and
    // the third ends the installation.
    const auto cancelled = [&] {
      const bool unpacking = !TemporaryDirectory::entriesStartingWith(versions(), ".install-").empty();
      return unpacking && ++asksWhileUnpacking >= turnAt;
    };
    // Each failed round must leave no version directory, or the next one would only validate it
    // and skip the unpacking under test.
    const Result<InstalledChain> installed = installChainPackage(root.path(), settings(), package, {}, chain, cancelled);
    // An installation succeeds once turnAt is larger than the number of counted asks it makes.
    if (installed) break;
    EXPECT_EQ(installed.error().message, "download cancelled");
    EXPECT_TRUE(entriesOf(versions()).empty());
    ASSERT_LT(turnAt, 100);
  }
  // turnAt is now one more than the asks counted, so a value above 5 means at least as many asks
  // as packed entries.
  EXPECT_GT(turnAt, packageEntries);
  EXPECT_EQ(entriesOf(versions()), std::vector<std::string>{package.sha256});
}

TEST_F(ChainInstallation, SomethingElseAtTheVersionPathIsUnsafe) {
  const CatalogPackage package = publish(packageBytes({}));
  std::filesystem::create_directories(versions());
  std::filesystem::create_directory(root.path() / "elsewhere");
  std::vector<std::function<void(const std::filesystem::path&)>> makers{
      [](const std::filesystem::path& at) { std::ofstream(at) << "file"; },
      [&](const std::filesystem::path& at) { std::filesystem::create_directory_symlink(root.path() / "elsewhere", at); }};
  // Drops the last maker, the one for the symbolic link, so the order of the list matters.
  if (!testing::symbolicLinksCanBeMade) makers.pop_back();
  for (const auto& make : makers) {
    const auto at = versions() / package.sha256;
    // Clears the previous round's entry. A symbolic link is removed itself, not its target, and
    // the first round has nothing to remove.
    std::filesystem::remove(at);
    make(at);
    const Result<InstalledChain> installed = install(package);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "installed chain version path is unsafe");
  }
  // The version path is judged before the download starts, so the publisher sees no request.
  EXPECT_TRUE(publisher.requests().empty());
}

TEST_F(ChainInstallation, TheMarkerMustMatchTheCatalogue) {
  const CatalogPackage package = publish(packageBytes({}));
  const Result<InstalledChain> installed = install(package);
  ASSERT_TRUE(installed) << installed.error().message;
  const auto markerPath = installed->dir / "installed.json";
  // Ends at the brace without a line feed, so that the cases can cut the brace off or pad to an
  // exact size.
  const std::string good = R"({"schemaVersion":1,"ticker":"LVX","platform":")" + std::string(platformKey) + R"(","packageSha256":")" + package.sha256 + "\"}";
  // The extra key case cuts the closing brace and puts it back after the new key. The two padded
  // cases sit on either side of installMarkerSizeLimit: trailing spaces do not spoil the JSON, so
  // size alone separates them.
  const struct {
    std::string name;
    std::string marker;
    std::string expected;
  } cases[] = {
      {"as written", good + "\n", "ok"},
      {"extra key", good.substr(0, good.size() - 1) + R"(,"extra":1})", "installed chain marker does not match the signed catalog"},
      {"other platform", R"({"schemaVersion":1,"ticker":"LVX","platform":")" + std::string(testing::otherPlatformKey) + R"(","packageSha256":")" + package.sha256 + "\"}",
       "installed chain marker does not match the signed catalog"},
      {"other ticker", R"({"schemaVersion":1,"ticker":"LVY","platform":")" + std::string(platformKey) + R"(","packageSha256":")" + package.sha256 + "\"}",
       "installed chain marker does not match the signed catalog"},
      {"schema 2", R"({"schemaVersion":2,"ticker":"LVX","platform":")" + std::string(platformKey) + R"(","packageSha256":")" + package.sha256 + "\"}",
       "installed chain marker does not match the signed catalog"},
      {"4096 bytes", good + std::string(4096 - good.size(), ' '), "ok"},
      {"4097 bytes", good + std::string(4097 - good.size(), ' '), "installed chain marker is missing or invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::permissions(installed->dir, std::filesystem::perms::owner_all);
    // The temporary stream closes at the end of this statement, so the marker is written out
    // before the check reads it.
    std::ofstream(markerPath, std::ios::trunc) << c.marker;
    const Result<InstalledChain> checked = validateInstalledChain(installed->dir, package, chain);
    EXPECT_EQ(checked ? "ok" : checked.error().message, c.expected);
  }
  std::filesystem::remove(markerPath);
  EXPECT_EQ(validateInstalledChain(installed->dir, package, chain).error().message, "installed chain marker is missing or invalid");
}

}  // namespace
}  // namespace lanvex
