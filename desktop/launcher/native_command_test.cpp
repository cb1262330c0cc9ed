#include "launcher/native_command.h"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "catalog/catalog_retrieval.h"
#include "support/file_helpers.h"
#include "support/catalog_fixture.h"
#include "support/https_test_publisher.h"
#include "support/stand_in_package.h"
#include "support/temporary_directory.h"
#include "util/text.h"


namespace lanvex {
namespace {

using testing::HttpsTestPublisher;
using testing::TemporaryDirectory;

std::string messageOf(const Result<std::string>& result) { return result ? *result : "error: " + result.error().message; }

class NativeCommand : public ::testing::Test {
 protected:
  // Serves a catalogue of `chains` and, for a chain with a package for this platform, a real package.
  void serve(std::vector<CatalogChain> chains) {
    CatalogPayload payload = testing::validPayload(0, 3);
    for (auto& chain : chains) {
      auto package = chain.packages.find(std::string(platformKey));
      if (package != chain.packages.end()) {
        package->second = testing::publishPackage(publisher, "/pow/catalog/v1/packages/" + asciiLower(chain.ticker) + ".tar.gz",
                                                  testing::standInPackage(chain));
      }
      payload.chains.push_back(chain);
    }
    publisher.publish(std::string(catalogPath), testing::signedEnvelope(publisher::encodeCatalogPayload(payload)));
  }
  Result<std::string> run(const std::vector<std::string>& arguments) {
    const NativeCommandContext context{root.path() / "root",
                                       {publisher.host(), testing::testCatalogKey(), "127.0.0.1:" + std::to_string(publisher.port()),
                                        publisher.caFile().string()},
                                       {},
                                       {}};
    return executeNativeCommand(arguments, context);
  }
  std::size_t requestsFor(std::string_view target) const {
    std::size_t count = 0;
    for (const auto& request : publisher.requests()) count += request.target == target;
    return count;
  }

  HttpsTestPublisher publisher;
  TemporaryDirectory root{"lanvex-native"};
};

TEST_F(NativeCommand, CatalogueListsEveryChainWithItsState) {
  serve({});
  EXPECT_EQ(messageOf(run({"--native-catalog"})), "{\"source\":\"live\",\"chains\":[]}\n");

  CatalogChain withPackage = testing::validChain("LVX");
  withPackage.description = "Fast <b> & fair";
  CatalogChain withoutPackage = testing::validChain("WIN");
  withoutPackage.packages = {{std::string(testing::otherPlatformKey), withoutPackage.packages[std::string(platformKey)]}};
  serve({withPackage, withoutPackage});
  const std::string lvx = R"({"id":"0123456789abcdef","name":"Chain LVX","ticker":"LVX","color":"#12AbEf",)"
                          R"("description":"Fast \u003cb\u003e \u0026 fair","status":"live",)"
                          R"("mobileWalletUrl":"https://publisher.test/pow/lvx/mine/","platform":")" + std::string(platformKey) + "\",";
  const std::string win = R"({"id":"0123456789abcdef","name":"Chain WIN","ticker":"WIN","color":"#12AbEf",)"
                          R"("description":"A test chain.","status":"live","mobileWalletUrl":"https://publisher.test/pow/win/mine/",)"
                          R"("platform":")" + std::string(platformKey) + R"(","available":false,"installed":false,"updateAvailable":false})";
  EXPECT_EQ(messageOf(run({"--native-catalog"})),
            R"({"source":"live","chains":[)" + lvx + R"("available":true,"installed":false,"updateAvailable":false},)" + win + "]}\n");
  ASSERT_TRUE(run({"--native-install", "LVX"}));
  EXPECT_EQ(messageOf(run({"--native-catalog"})),
            R"({"source":"live","chains":[)" + lvx + R"("available":true,"installed":true,"updateAvailable":false},)" + win + "]}\n");
  EXPECT_EQ(messageOf(run({"--native-catalog", "x"})), "error: native catalog command does not take arguments");
}

TEST_F(NativeCommand, InstallPrintsWhereTheChainWentAndReusesIt) {
  serve({testing::validChain("LVX")});
  const Result<std::string> first = run({"--native-install", "LVX"});
  ASSERT_TRUE(first) << first.error().message;
  // The paths as JSON writes them (a Windows path's backslashes escaped).
  const auto jsonText = [](const std::string& text) {
    const std::string quoted = boost::json::serialize(boost::json::value(text));
    return quoted.substr(1, quoted.size() - 2);
  };
  const std::string versions = (root.path() / "root" / "chains" / "LVX" / "versions").string();
  const std::string separator = jsonText(std::string(1, static_cast<char>(std::filesystem::path::preferred_separator)));
  EXPECT_TRUE(first->starts_with(R"({"chainName":"Chain LVX","ticker":"LVX","manifestPath":")" + jsonText(versions) + separator))
      << *first;
  EXPECT_TRUE(first->ends_with(separator + R"(bin","dataDir":")" + jsonText((root.path() / "root" / "chains" / "LVX" / "data").string()) +
                               "\"}\n"))
      << *first;
  EXPECT_FALSE(std::filesystem::exists(root.path() / "root" / "chains" / "LVX" / "data"));
  EXPECT_EQ(messageOf(run({"--native-install", "LVX"})), *first);
  EXPECT_EQ(requestsFor("/pow/catalog/v1/packages/lvx.tar.gz"), 1u);
}

TEST_F(NativeCommand, Refusals) {
  CatalogChain windowsOnly = testing::validChain("WIN");
  windowsOnly.packages = {{std::string(testing::otherPlatformKey), windowsOnly.packages[std::string(platformKey)]}};
  serve({testing::validChain("LVX"), windowsOnly});
  const struct {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{"--native-install"}, "error: native install command requires one valid ticker"},
      {{"--native-install", "lvx"}, "error: native install command requires one valid ticker"},
      {{"--native-install", "LVX", "WIN"}, "error: native install command requires one valid ticker"},
      {{"--native-install", "ABCDEFGHIJKLM"}, "error: native install command requires one valid ticker"},
      {{"--native-install", "ZZZ"}, "error: chain is not in the verified catalog"},
      {{"--native-install", "WIN"}, "error: chain has no verified package for " + std::string(platformKey)},
      {{}, "error: missing native command"},
      {{"--native-other"}, "error: unsupported native command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::size_t before = requestsFor(std::string(catalogPath));
    EXPECT_EQ(messageOf(run(c.arguments)), c.expected);
    // A wrong argument list is reported only after the catalogue has loaded.
    if (!c.arguments.empty()) {
      EXPECT_EQ(requestsFor(std::string(catalogPath)), before + 1);
    }
  }
}

TEST_F(NativeCommand, WithoutACatalogueBothCommandsFail) {
  publisher.publish(std::string(catalogPath), testing::PublishedRoute{404, "gone"});
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--native-catalog"}, {"--native-install", "lvx"}}) {
    EXPECT_EQ(messageOf(run(arguments)), "error: could not load a verified chain catalog: catalog server returned 404 Not Found");
  }
  const NativeCommandContext noRoot{Error{"LANVEX_MANAGER_DATA_DIR must be an absolute path"}, {}, {}, {}};
  EXPECT_EQ(messageOf(executeNativeCommand({"--native-catalog"}, noRoot)), "error: LANVEX_MANAGER_DATA_DIR must be an absolute path");
}

}  // namespace
}  // namespace lanvex
