#include "support/stand_in_package.h"

#include "platform/platform_key.h"
#include "support/file_helpers.h"
#include "support/https_test_publisher.h"
#include "support/tar_builder.h"

namespace lanvex::testing {

std::string standInPackage(const CatalogChain& chain, std::int64_t p2pPort, std::string_view licence) {
  const std::string port = std::to_string(p2pPort);
  const std::string manifest = R"({"schemaVersion":1,"chainName":")" + chain.name + R"(","ticker":")" + chain.ticker +
                               R"(","daemonExecutable":"noded","walletExecutable":"walletd","p2pPort":)" + port +
                               R"(,"seedNodes":["seed.example.org:)" + port + R"("],"decimalPlaces":12})";
  return gzipped(TarBuilder()
                     .file("chain-desktop.json", manifest)
                     .file("LICENSE", std::string(licence))
                     .file("bin/noded" + std::string(engineExecutableSuffix), "n")
                     .file("bin/walletd" + std::string(engineExecutableSuffix), "w")
                     .tar());
}

CatalogPackage publishPackage(HttpsTestPublisher& publisher, const std::string& target, const std::string& bytes) {
  publisher.publish(target, bytes);
  return {publisher.url(target), sha256Hex(bytes), static_cast<std::int64_t>(bytes.size())};
}

}  // namespace lanvex::testing
