// The manager's status with 1000 installed chains: GET /api/status through the real server and
// routes (median and p99 over many requests) beside the floor, the same file reads and status
// queries of every installed chain done in a tight loop. Then the time from a cold start of the
// test-settings launcher to its first status listing the library, with the publisher on loopback.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "catalog/catalog_retrieval.h"
#include "http/server.h"
#include "install/chain_installation.h"
#include "manager/chain_library.h"
#include "manager/manager_state.h"
#include "util/parallel_for.h"
#include "support/catalog_fixture.h"
#include "support/file_helpers.h"
#include "support/http_test_client.h"
#include "support/https_test_publisher.h"
#include "support/temporary_directory.h"

extern char** environ;

namespace {

using namespace lanvex;
using Clock = std::chrono::steady_clock;

constexpr std::size_t chainCount = 1000;
constexpr int rounds = 200;

double milliseconds(Clock::duration elapsed) { return std::chrono::duration<double, std::milli>(elapsed).count(); }

struct Figures {
  double median;
  double p99;
};

Figures figuresOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 99 / 100)]};
}

// Lays out every chain of the payload as an installed version and gives each its own package.
void installAll(const std::filesystem::path& root, CatalogPayload& payload) {
  for (auto& chain : payload.chains) {
    CatalogPackage& package = chain.packages.at("linux-amd64");
    package.sha256 = testing::sha256Hex(chain.ticker);
    const auto version = chainVersionsDirectory(root, chain.ticker) / package.sha256;
    std::filesystem::create_directories(version / "bin");
    testing::writeFile(version / "installed.json", encodeInstallMarker({1, chain.ticker, "linux-amd64", package.sha256}));
    testing::writeFile(version / "chain-desktop.json",
                       R"({"schemaVersion":1,"chainName":")" + chain.name + R"(","ticker":")" + chain.ticker +
                           R"(","daemonExecutable":"noded","walletExecutable":"walletd","p2pPort":28080,)"
                           R"("seedNodes":["seed.example.org:28080"],"decimalPlaces":12})");
    testing::writeFile(version / "LICENSE", "MIT\n");
    testing::writeFile(version / "bin" / "noded", "n");
    testing::writeFile(version / "bin" / "walletd", "w");
  }
}

// What the installed-chain check asks of the system for one chain, without any parsing.
std::size_t bareQueries(const std::filesystem::path& version) {
  std::size_t bytes = 0;
  char buffer[4096];
  struct stat status {};
  // The chain definition is looked at (kind and size) before it is read.
  bytes += ::lstat((version / "chain-desktop.json").c_str(), &status) == 0;
  for (const char* name : {"installed.json", "chain-desktop.json"}) {
    const int file = ::open((version / name).c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t got; (got = ::read(file, buffer, sizeof buffer)) > 0;) bytes += static_cast<std::size_t>(got);
    ::close(file);
  }
  for (const char* name : {"LICENSE", "bin/noded", "bin/walletd"}) bytes += ::lstat((version / name).c_str(), &status) == 0;
  return bytes;
}

void statusWithInstalledChains() {
  testing::TemporaryDirectory root("lanvex-manager-bench");
  CatalogPayload payload = testing::validPayload(chainCount, 1);
  installAll(root.path(), payload);
  testing::writeFile(root.path() / catalogCacheFileName, testing::signedEnvelope(publisher::encodeCatalogPayload(payload)));

  // Nothing listens at the publisher's address: the cached catalogue is used.
  ManagerOptions options;
  options.publisher = {std::string(testing::testPublisherHost), testing::testCatalogKey(), "127.0.0.1:9", ""};
  const auto manager = ManagerState::create(root.path(), std::move(options));
  manager->beginCatalogRefresh();
  while (manager->snapshot().busy) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const ManagerSnapshot library = manager->snapshot();
  const auto installed = std::count_if(library.chains.begin(), library.chains.end(), [](const auto& c) { return c.installed; });
  std::printf("library: %zu chains, %td installed, catalogue source \"%s\"\n", library.chains.size(), installed,
              library.catalogSource.c_str());

  const std::string token(64, 'a');
  auto server = http::Server::listen("127.0.0.1", 0);
  if (!server || !(*server)->start(manager->routes(token))) {
    std::fprintf(stderr, "cannot serve\n");
    std::exit(1);
  }
  std::vector<double> requests;
  std::size_t answered = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    const testing::HttpReply reply = testing::sendRequest((*server)->port(), "GET", "/api/status", {{"X-Lanvex-Token", token}}, "");
    requests.push_back(milliseconds(Clock::now() - start));
    answered += reply.body.size();
  }
  (*server)->shutdown();

  std::vector<std::filesystem::path> versions;
  for (const auto& chain : payload.chains) {
    versions.push_back(chainVersionsDirectory(root.path(), chain.ticker) / chain.packages.at("linux-amd64").sha256);
  }
  // The status spreads its checks over the cores, so the floor is taken both ways: on one thread,
  // and split as the status splits them.
  const auto floorOf = [&](bool spread) {
    std::vector<double> times;
    std::vector<std::size_t> read(versions.size());
    for (int i = 0; i < rounds; ++i) {
      const auto start = Clock::now();
      if (spread) {
        parallelFor(versions.size(), installedChecksPerThread, [&](std::size_t chain) { read[chain] = bareQueries(versions[chain]); });
      } else {
        for (std::size_t chain = 0; chain < versions.size(); ++chain) read[chain] = bareQueries(versions[chain]);
      }
      times.push_back(milliseconds(Clock::now() - start));
    }
    return figuresOf(times);
  };
  const Figures bare = floorOf(false);
  const Figures spread = floorOf(true);

  const Figures status = figuresOf(requests);
  std::printf("GET /api/status, %zu installed chains (%zu bytes): median %.2f ms, p99 %.2f ms\n", chainCount,
              answered / rounds, status.median, status.p99);
  std::printf("floor, one thread (the same reads and queries, no parsing): median %.2f ms, p99 %.2f ms\n", bare.median,
              bare.p99);
  std::printf("floor, spread over %u cores as the status spreads them: median %.2f ms, p99 %.2f ms\n",
              std::max(1u, std::thread::hardware_concurrency()), spread.median, spread.p99);
  std::printf("ratio (median, against the spread floor): %.2fx   goal: at most 20 ms and 1.5x the floor\n",
              status.median / spread.median);
}

// Starts the test launcher in manager mode on a fresh data root and answers the milliseconds
// until a status lists the library.
double coldStartToLibrary(const std::filesystem::path& work, int run) {
  const auto root = work / ("root-" + std::to_string(run));
  const auto log = work / ("launcher-" + std::to_string(run) + ".log");
  const std::string rootVariable = "LANVEX_MANAGER_DATA_DIR=" + root.string();
  std::vector<std::string> environment = {rootVariable, "LANVEX_NO_BROWSER=1"};
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (!text.starts_with("LANVEX_")) environment.push_back(text);
  }
  std::vector<char*> envp;
  for (auto& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = LANVEX_TEST_LAUNCHER;
  char* argv[] = {program.data(), nullptr};

  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  const std::regex address(R"(Dashboard: http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64}))");
  double elapsed = -1;
  while (elapsed < 0 && Clock::now() - start < std::chrono::seconds(20)) {
    std::smatch match;
    const std::string text = testing::contentsOf(log);
    if (std::regex_search(text, match, address)) {
      const testing::HttpReply reply = testing::sendRequest(static_cast<std::uint16_t>(std::stoi(match[1].str())), "GET",
                                                            "/api/status", {{"X-Lanvex-Token", match[2].str()}}, "");
      boost::system::error_code error;
      const auto status = boost::json::parse(reply.body, error);
      if (!error && status.is_object() && !status.at("busy").as_bool() && !status.at("chains").as_array().empty()) {
        elapsed = milliseconds(Clock::now() - start);
      }
    }
    if (elapsed < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  return elapsed;
}

void coldStart() {
  testing::HttpsTestPublisher publisher(std::string(testing::testPublisherHost),
                                        {.port = LANVEX_TEST_PUBLISHER_PORT, .caFileCopy = LANVEX_TEST_PUBLISHER_CA});
  publisher.publish(std::string(catalogPath),
                    testing::signedEnvelope(publisher::encodeCatalogPayload(testing::validPayload(3, 1))));
  testing::TemporaryDirectory work("lanvex-manager-cold");
  std::vector<double> times;
  for (int run = 0; run < 7; ++run) {
    const double time = coldStartToLibrary(work.path(), run);
    if (time < 0) {
      std::fprintf(stderr, "the launcher listed no library within 20 s\n");
      std::exit(1);
    }
    times.push_back(time);
  }
  const Figures figures = figuresOf(times);
  std::printf("cold start to the first status listing the library (publisher on loopback, %zu runs): median %.1f ms, max %.1f ms\n",
              times.size(), figures.median, *std::max_element(times.begin(), times.end()));
}

}  // namespace

int main() {
  statusWithInstalledChains();
  coldStart();
}
