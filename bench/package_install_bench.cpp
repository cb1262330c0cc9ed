// Installs a 512 MiB package (random content, so gzip cannot shrink it) from a local HTTPS
// publisher with the launcher's installer, in its own process, and prints its time and peak
// memory beside `curl -o f URL && sha256sum f && tar xzf f` of the same package from the same
// publisher in the same run.
#include <chrono>
#include <cstring>
#include <functional>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "package_packing.h"
#include "support/https_test_publisher.h"
#include "support/temporary_directory.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t engineSize = 512u << 20;

// Writes the package with a 512 MiB engine of random bytes, and answers its SHA-256 and size.
std::pair<std::string, std::int64_t> writePackage(const std::string& path) {
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_filter_option(writer, "gzip", "compression-level", "1");
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_filename(writer, path.c_str());
  const auto add = [writer](const char* name, std::size_t size, const std::function<void(std::string&)>& fill) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name);
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    archive_write_header(writer, entry);
    archive_entry_free(entry);
    std::string piece;
    for (std::size_t written = 0; written < size; written += piece.size()) {
      piece.assign(std::min<std::size_t>(1 << 20, size - written), '\0');
      fill(piece);
      archive_write_data(writer, piece.data(), piece.size());
    }
  };
  const std::string manifest =
      R"({"schemaVersion":1,"chainName":"Lanvex Bench","ticker":"LVB","daemonExecutable":"simnoded",)"
      R"("walletExecutable":"simwalletd","p2pPort":28080,"seedNodes":["seed.example.org:28080"],"decimalPlaces":12})";
  add("chain-desktop.json", manifest.size(), [&](std::string& piece) { piece = manifest; });
  add("LICENSE", 3, [](std::string& piece) { piece = "MIT"; });
  std::mt19937_64 random(42);
  add("bin/simnoded", engineSize, [&](std::string& piece) {
    for (std::size_t i = 0; i + 8 <= piece.size(); i += 8) {
      const std::uint64_t value = random();
      std::memcpy(piece.data() + i, &value, 8);
    }
  });
  add("bin/simwalletd", 5, [](std::string& piece) { piece = "small"; });
  archive_write_close(writer);
  archive_write_free(writer);

  const auto digest = lanvex::publisher::digestPackageFile(path).value();
  return {digest.sha256, digest.size};
}

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  int status = -1;
};

// Runs a program to its end, its output into `outputPath`, and answers its wall time, its peak
// resident memory and its status.
Run runProgram(const std::vector<std::string>& command, const std::string& outputPath) {
  std::vector<char*> argv;
  for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const auto started = Clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return {std::chrono::duration<double>(Clock::now() - started).count(), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

int main() {
  lanvex::testing::TemporaryDirectory work{"lanvex-install-bench"};
  const std::string packagePath = (work.path() / "package.tar.gz").string();
  std::printf("writing a package with 512 MiB of random engine bytes...\n");
  const auto [sha256, size] = writePackage(packagePath);
  lanvex::testing::HttpsTestPublisher publisher;
  const std::string target = "/pow/catalog/v1/packages/lvb.tar.gz";
  lanvex::testing::PublishedRoute route;
  route.file = packagePath;
  publisher.publish(target, route);
  const std::string url = publisher.url(target);
  const std::string connectTo = "127.0.0.1:" + std::to_string(publisher.port());

  std::printf("package: %lld bytes\n", static_cast<long long>(size));
  for (int round = 1; round <= 2; ++round) {
    const std::string root = (work.path() / ("root" + std::to_string(round))).string();
    const std::string installerOutput = (work.path() / "installer.out").string();
    const Run installer = runProgram({LANVEX_INSTALL_PROBE, root, publisher.host(), connectTo, publisher.caFile().string(), url,
                                      sha256, std::to_string(size), "LVB", "Lanvex Bench"},
                                     installerOutput);
    long reports = 0;
    if (std::FILE* output = std::fopen(installerOutput.c_str(), "r")) {
      if (std::fscanf(output, "progress reports: %ld", &reports) != 1) reports = -1;
      std::fclose(output);
    }
    // The same process failing at once shows what it needs before any download.
    const Run idle = runProgram({LANVEX_INSTALL_PROBE, root, publisher.host(), connectTo, publisher.caFile().string(), url,
                                 std::string(64, '0'), "1", "LVB", "Lanvex Bench"},
                                "/dev/null");
    const std::string out = (work.path() / ("pipeline" + std::to_string(round))).string();
    const std::string shell = "curl -sS --fail --cacert '" + publisher.caFile().string() + "' --connect-to '" +
                              publisher.host() + ":443:" + connectTo + "' -o '" + out + ".tar.gz' '" + url + "' && sha256sum '" +
                              out + ".tar.gz' >/dev/null && mkdir '" + out + "' && tar xzf '" + out + ".tar.gz' -C '" + out + "'";
    const Run pipeline = runProgram({"sh", "-c", shell}, "/dev/null");
    std::printf("round %d: installer %.2f s (status %d), peak RSS %ld KiB (%+ld KiB over its start %ld KiB); "
                "%ld progress reports (%.1f a second); curl + sha256sum + tar %.2f s (status %d); ratio %.2f "
                "(goals: at most 1.10, growth at most 16384 KiB, at most 5 reports a second)\n",
                round, installer.seconds, installer.status, installer.peakKiB, installer.peakKiB - idle.peakKiB, idle.peakKiB,
                reports, reports / installer.seconds, pipeline.seconds, pipeline.status, installer.seconds / pipeline.seconds);
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(out);
    std::filesystem::remove(out + ".tar.gz");
  }
  return 0;
}
