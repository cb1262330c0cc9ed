// The native commands through the real launcher, built with test settings, against a TLS
// publisher on loopback: exit status, standard output byte for byte, standard error.
#include <fstream>
#include <sstream>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "catalog/catalog_retrieval.h"
#include "support/file_helpers.h"
#include "support/catalog_fixture.h"
#include "support/https_test_publisher.h"
#include "support/tar_builder.h"
#include "support/temporary_directory.h"
#include "util/text.h"

namespace lanvex {
namespace {

using testing::contentsOf;
using testing::sha256Hex;

using testing::HttpsTestPublisher;
using testing::TarBuilder;
using testing::TemporaryDirectory;

struct LauncherRun {
  int status = -1;
  std::string out;
  std::string err;
};

class NativeCommands : public ::testing::Test {
 protected:
  LauncherRun launch(const std::string& arguments) {
    const auto out = work.path() / "stdout";
    const auto err = work.path() / "stderr";
    const std::string command = "LANVEX_MANAGER_DATA_DIR='" + root().string() + "' '" LANVEX_TEST_LAUNCHER "' " + arguments +
                                " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, contentsOf(out), contentsOf(err)};
  }
  std::filesystem::path root() const { return work.path() / "root"; }

  TemporaryDirectory work{"lanvex-native-e2e"};
  HttpsTestPublisher publisher{"publisher.test", {.port = LANVEX_TEST_PUBLISHER_PORT, .caFileCopy = LANVEX_TEST_PUBLISHER_CA}};
};

// Asked for its version or help, the launcher answers and starts nothing: no data folder, no
// request to the publisher.
TEST_F(NativeCommands, VersionAndHelpStartNothing) {
  const LauncherRun version = launch("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("lanvex ")) << version.out;
  EXPECT_TRUE(version.out.ends_with(" linux-amd64\n")) << version.out;
  EXPECT_EQ(version.err, "");
  const LauncherRun help = launch("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: lanvex")) << help.out;
  EXPECT_FALSE(std::filesystem::exists(root()));
  EXPECT_TRUE(publisher.requests().empty());
}

TEST_F(NativeCommands, CatalogueAndInstallThroughTheRealLauncher) {
  const std::string manifest =
      R"({"schemaVersion":1,"chainName":"Chain LVX","ticker":"LVX","daemonExecutable":"noded","walletExecutable":"walletd",)"
      R"("p2pPort":28080,"seedNodes":["seed.example.org:28080"],"decimalPlaces":12})";
  const std::string package = testing::gzipped(
      TarBuilder().file("chain-desktop.json", manifest).file("LICENSE", "MIT").file("bin/noded", "n").file("bin/walletd", "w").tar());
  publisher.publish("/pow/catalog/v1/packages/lvx.tar.gz", package);
  CatalogPayload payload = testing::validPayload(0, 5);
  payload.chains.push_back(testing::validChain("LVX"));
  payload.chains[0].packages["linux-amd64"] = {publisher.url("/pow/catalog/v1/packages/lvx.tar.gz"), sha256Hex(package),
                                               static_cast<std::int64_t>(package.size())};
  publisher.publish(std::string(catalogPath), testing::signedEnvelope(publisher::encodeCatalogPayload(payload)));

  const LauncherRun catalogue = launch("--native-catalog");
  EXPECT_EQ(catalogue.status, 0) << catalogue.err;
  EXPECT_EQ(catalogue.out,
            R"({"source":"live","chains":[{"id":"0123456789abcdef","name":"Chain LVX","ticker":"LVX","color":"#12AbEf",)"
            R"("description":"A test chain.","status":"live","mobileWalletUrl":"https://publisher.test/pow/lvx/mine/",)"
            R"("platform":"linux-amd64","available":true,"installed":false,"updateAvailable":false}]})"
            "\n");
  // A test build says where its publisher connections go.
  EXPECT_NE(catalogue.err.find("connects to the publisher publisher.test through 127.0.0.1:"), std::string::npos) << catalogue.err;

  const LauncherRun install = launch("--native-install LVX");
  EXPECT_EQ(install.status, 0) << install.err;
  const std::string version = (root() / "chains" / "LVX" / "versions" / sha256Hex(package)).string();
  EXPECT_EQ(install.out, R"({"chainName":"Chain LVX","ticker":"LVX","manifestPath":")" + version + R"(/chain-desktop.json","binDir":")" +
                            version + R"(/bin","dataDir":")" + (root() / "chains" / "LVX" / "data").string() + "\"}\n");
  EXPECT_EQ(launch("--native-install LVX").out, install.out);

  // Refusals leave standard output empty.
  for (const auto& [arguments, message] : std::vector<std::pair<std::string, std::string>>{
           {"--native-install abc", "native install command requires one valid ticker\n"},
           {"--native-install ZZZ", "chain is not in the verified catalog\n"},
           {"--native-catalog extra", "native catalog command does not take arguments\n"}}) {
    const LauncherRun refused = launch(arguments);
    EXPECT_EQ(refused.status, 1) << arguments;
    EXPECT_EQ(refused.out, "") << arguments;
    EXPECT_TRUE(refused.err.ends_with(message)) << refused.err;
  }
}

TEST_F(NativeCommands, TheCachedCatalogueServesWhenThePublisherFails) {
  publisher.publish(std::string(catalogPath), testing::signedEnvelope(publisher::encodeCatalogPayload(testing::validPayload(0, 2))));
  ASSERT_EQ(launch("--native-catalog").status, 0);
  publisher.publish(std::string(catalogPath), testing::PublishedRoute{500, "down"});
  const LauncherRun offline = launch("--native-catalog");
  EXPECT_EQ(offline.status, 0) << offline.err;
  EXPECT_EQ(offline.out, "{\"source\":\"verified offline copy\",\"chains\":[]}\n");
  std::filesystem::remove(root() / "catalog.json");
  const LauncherRun failed = launch("--native-catalog");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_TRUE(failed.err.ends_with("could not load a verified chain catalog: catalog server returned 500 Internal Server Error\n"))
      << failed.err;
}

}  // namespace
}  // namespace lanvex
