// An installation killed at any moment (download, extraction, flushing, rename) leaves either no
// version or a complete one, and the next installation succeeds.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "install/chain_installation.h"
#include "support/file_helpers.h"
#include "support/https_test_publisher.h"
#include "support/tar_builder.h"
#include "support/temporary_directory.h"
#include "util/text.h"

extern char** environ;

namespace lanvex {
namespace {

using testing::contentsOf;
using testing::sha256Hex;

using testing::HttpsTestPublisher;
using testing::TarBuilder;
using testing::TemporaryDirectory;

pid_t startProbe(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(LANVEX_INSTALL_PROBE));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, LANVEX_INSTALL_PROBE, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(InstallCrash, AKilledInstallationLeavesNoVersionOrAWholeOne) {
  // Engine files large enough that download, extraction and flushing each take a while.
  std::mt19937 random(20261215);
  std::string engine(6 << 20, '\0');
  for (auto& byte : engine) byte = static_cast<char>(random());
  const std::string manifest =
      R"({"schemaVersion":1,"chainName":"Lanvex Test","ticker":"LVX","daemonExecutable":"simnoded",)"
      R"("walletExecutable":"simwalletd","p2pPort":28080,"seedNodes":["seed.example.org:28080"],"decimalPlaces":12})";
  const std::string package = testing::gzipped(TarBuilder()
                                                   .file("chain-desktop.json", manifest)
                                                   .file("LICENSE", "MIT")
                                                   .file("bin/simnoded", engine)
                                                   .file("bin/simwalletd", engine.substr(0, 1 << 20))
                                                   .tar());
  HttpsTestPublisher publisher;
  publisher.publish("/pow/catalog/v1/packages/lvx.tar.gz", package);
  TemporaryDirectory root{"lanvex-crash"};
  const std::string sha256 = sha256Hex(package);
  const std::vector<std::string> arguments{root.path().string(), publisher.host(), "127.0.0.1:" + std::to_string(publisher.port()),
                                           publisher.caFile().string(), publisher.url("/pow/catalog/v1/packages/lvx.tar.gz"),
                                           sha256, std::to_string(package.size()), "LVX", "Lanvex Test"};
  const auto versionDir = chainVersionsDirectory(root.path(), "LVX") / sha256;
  CatalogChain chain;
  chain.ticker = "LVX";
  chain.name = "Lanvex Test";
  const CatalogPackage record{publisher.url("/pow/catalog/v1/packages/lvx.tar.gz"), sha256, static_cast<std::int64_t>(package.size())};

  // How long one whole installation takes here sets the range of the kill moments.
  const auto started = std::chrono::steady_clock::now();
  const pid_t timing = startProbe(arguments);
  ASSERT_GT(timing, 0);
  ASSERT_EQ(waitFor(timing), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  std::filesystem::remove_all(versionDir);

  int killedWithVersion = 0;
  int killedWithout = 0;
  for (int attempt = 0; attempt < 40; ++attempt) {
    const pid_t probe = startProbe(arguments);
    ASSERT_GT(probe, 0);
    // Kill moments sweep from the start to well past the measured end, jittered.
    const auto sweep = whole.count() * 16 / 10 * attempt / 40;
    std::this_thread::sleep_for(std::chrono::microseconds(sweep + random() % (whole.count() / 20 + 1)));
    ::kill(probe, SIGKILL);
    waitFor(probe);

    std::error_code error;
    const auto status = std::filesystem::symlink_status(versionDir, error);
    if (status.type() == std::filesystem::file_type::not_found) {
      ++killedWithout;
      continue;
    }
    ++killedWithVersion;
    ASSERT_EQ(status.type(), std::filesystem::file_type::directory);
    const Result<InstalledChain> checked = validateInstalledChain(versionDir, record, chain);
    ASSERT_TRUE(checked) << "attempt " << attempt << ": " << checked.error().message;
    EXPECT_EQ(contentsOf(versionDir / "bin" / "simnoded"), engine) << "attempt " << attempt;
    EXPECT_EQ(contentsOf(versionDir / "bin" / "simwalletd"), engine.substr(0, 1 << 20)) << "attempt " << attempt;
    std::filesystem::remove_all(versionDir);
  }
  // Kills right at the start always land before the rename; how many land after it depends on
  // the machine's load, so it is reported rather than required.
  EXPECT_GT(killedWithout, 0);
  std::printf("kills before the rename: %d, after it: %d\n", killedWithout, killedWithVersion);

  // Leftovers of killed installations are never read, and the next installation succeeds.
  const pid_t last = startProbe(arguments);
  ASSERT_GT(last, 0);
  ASSERT_EQ(waitFor(last), 0);
  EXPECT_TRUE(validateInstalledChain(versionDir, record, chain));
}

}  // namespace
}  // namespace lanvex
