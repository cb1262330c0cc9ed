// The publisher's tool as a publisher runs it: the real executable, its files and its output.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "catalog/release.h"
#include "package_packing.h"
#include "platform/platform_key.h"
#include "support/file_helpers.h"
#include "support/catalog_fixture.h"
#include "support/temporary_directory.h"
#include "util/base64.h"

namespace lanvex::publisher {
namespace {

using testing::contentsOf;
using testing::writeFile;

using testing::TemporaryDirectory;

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

class PublishTool : public ::testing::Test {
 protected:
  ToolRun run(const std::vector<std::string>& arguments) {
    std::string command = shellQuoted(LANVEX_PUBLISH);
    for (const auto& argument : arguments) {
      command += ' ';
      command += shellQuoted(argument);
    }
    const auto out = directory.path() / "stdout";
    const auto err = directory.path() / "stderr";
    command += " >" + shellQuoted(out.string()) + " 2>" + shellQuoted(err.string());
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, contentsOf(out), contentsOf(err)};
  }
  std::filesystem::path file(std::string_view name) const { return directory.path() / name; }

  TemporaryDirectory directory{"lanvex-publish"};
};

TEST_F(PublishTool, KeygenSignVerifyAgreeWithTheLauncher) {
  const ToolRun keygen = run({"keygen", file("catalog.key")});
  ASSERT_EQ(keygen.status, 0) << keygen.err;
  const std::string publicKey = keygen.out.substr(0, keygen.out.find('\n'));
  EXPECT_EQ(publicKey.size(), 44u);
  struct stat status {};
  ASSERT_EQ(::stat(file("catalog.key").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // A key is never overwritten.
  const std::string keyBytes = contentsOf(file("catalog.key"));
  EXPECT_EQ(run({"keygen", file("catalog.key")}).status, 1);
  EXPECT_EQ(contentsOf(file("catalog.key")), keyBytes);

  CatalogPayload payload = testing::validPayload(2, 42);
  payload.chains[1].packages.clear();
  writeFile(file("payload.json"), publisher::encodeCatalogPayload(payload));
  const ToolRun sign = run({"sign", "--key", file("catalog.key"), "--host", "publisher.test", file("payload.json")});
  ASSERT_EQ(sign.status, 0) << sign.err;
  EXPECT_EQ(sign.err, "signed catalogue version 42 with 2 chains\n");
  writeFile(file("catalog.json"), sign.out);

  const Result<CatalogPayload> launcher = verifyCatalogEnvelope(sign.out, publicKey, "publisher.test");
  ASSERT_TRUE(launcher) << launcher.error().message;
  EXPECT_EQ(*launcher, payload);

  const ToolRun verify = run({"verify", "--key", publicKey, "--host", "publisher.test", file("catalog.json")});
  ASSERT_EQ(verify.status, 0) << verify.err;
  EXPECT_EQ(verify.out,
            "version 42, generated 2026-01-02T03:04:05Z, 2 chains\n"
            "  T0000  Chain T0000  live  linux-amd64\n"
            "  T0001  Chain T0001  live  (no packages)\n");

  // Another host, or another key, and both sides refuse with the same words.
  const ToolRun otherHost = run({"verify", "--key", publicKey, "--host", "other.test", file("catalog.json")});
  EXPECT_EQ(otherHost.status, 1);
  EXPECT_EQ(otherHost.err, "signed catalog contains an invalid mobile wallet URL for T0000\n");
  EXPECT_EQ(verifyCatalogEnvelope(sign.out, publicKey, "other.test").error().message + "\n", otherHost.err);
  const ToolRun otherKey = run({"verify", "--key", testing::testCatalogKey(), "--host", "publisher.test", file("catalog.json")});
  EXPECT_EQ(otherKey.status, 1);
  EXPECT_EQ(otherKey.err, "catalog signature verification failed\n");
}

TEST_F(PublishTool, SignRefusesWhatTheLauncherWouldRefuse) {
  ASSERT_EQ(run({"keygen", file("catalog.key")}).status, 0);
  CatalogPayload tooMany = testing::validPayload(1001);
  CatalogPayload duplicate = testing::validPayload(2);
  duplicate.chains[1].ticker = duplicate.chains[0].ticker;
  const struct {
    std::string payload;
    std::string host;
    std::string message;
  } cases[] = {
      {publisher::encodeCatalogPayload(tooMany), "publisher.test", "signed catalog contains too many chains\n"},
      {publisher::encodeCatalogPayload(duplicate), "publisher.test", "signed catalog contains an invalid or duplicate chain identity\n"},
      {publisher::encodeCatalogPayload(testing::validPayload(1)), "elsewhere.test",
       "signed catalog contains an invalid mobile wallet URL for T0000\n"},
      {R"({"schemaVersion":1,"version":1,"extra":true})", "publisher.test",
       "signed catalog payload is invalid: unknown field \"extra\"\n"},
      {"", "publisher.test", "catalog payload is invalid\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    writeFile(file("payload.json"), c.payload);
    const ToolRun sign = run({"sign", "--key", file("catalog.key"), "--host", c.host, file("payload.json")});
    EXPECT_EQ(sign.status, 1);
    EXPECT_EQ(sign.err, c.message);
    EXPECT_EQ(sign.out, "");
  }
}

TEST_F(PublishTool, ReleaseFileRoundTripAndRefusals) {
  const ToolRun keygen = run({"keygen", file("catalog.key")});
  ASSERT_EQ(keygen.status, 0) << keygen.err;
  const std::string publicKey = keygen.out.substr(0, keygen.out.find('\n'));
  const std::string payload =
      R"({"schemaVersion":1,"version":3,"generatedAt":"2026-12-30T10:00:00Z","launcherVersion":"0.2.0",)"
      R"("notesUrl":"https://publisher.test/lanvex/0.2.0.html","platforms":["linux-amd64","windows-amd64"]})";
  writeFile(file("release-payload.json"), payload);
  const ToolRun sign = run({"sign-release", "--key", file("catalog.key"), "--host", "publisher.test", file("release-payload.json")});
  ASSERT_EQ(sign.status, 0) << sign.err;
  const std::string summary =
      "release file version 3, generated 2026-12-30T10:00:00Z: Lanvex 0.2.0 for linux-amd64, windows-amd64, notes "
      "https://publisher.test/lanvex/0.2.0.html\n";
  EXPECT_EQ(sign.err, "signed " + summary);
  writeFile(file("release.json"), sign.out);
  const Result<ReleasePayload> launcher = verifyReleaseEnvelope(sign.out, publicKey, "publisher.test");
  ASSERT_TRUE(launcher) << launcher.error().message;
  EXPECT_EQ(launcher->launcherVersion, "0.2.0");

  const ToolRun verify = run({"verify-release", "--key", publicKey, "--host", "publisher.test", file("release.json")});
  ASSERT_EQ(verify.status, 0) << verify.err;
  EXPECT_EQ(verify.out, summary);

  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } refusals[] = {
      // The notes are on the publisher's host, so another host's launcher refuses the file.
      {{"verify-release", "--key", publicKey, "--host", "other.test", file("release.json")},
       "signed release file contains an untrusted notes URL\n"},
      {{"verify-release", "--key", testing::testCatalogKey(), "--host", "publisher.test", file("release.json")},
       "release file signature verification failed\n"},
      // A catalogue is no release file, nor a release file a catalogue.
      {{"verify", "--key", publicKey, "--host", "publisher.test", file("release.json")},
       "signed catalog payload is invalid: unknown field \"launcherVersion\"\n"},
      {{"sign-release", "--key", file("catalog.key"), "--host", "other.test", file("release-payload.json")},
       "signed release file contains an untrusted notes URL\n"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.message);
    const ToolRun refused = run(refusal.arguments);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, refusal.message);
    EXPECT_EQ(refused.out, "");
  }
  writeFile(file("release-payload.json"), R"({"schemaVersion":1,"version":3,"launcherVersion":"0.2"})");
  const ToolRun invalid = run({"sign-release", "--key", file("catalog.key"), "--host", "publisher.test", file("release-payload.json")});
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.err, "signed release file timestamp is invalid\n");
  EXPECT_EQ(run({"sign-release", "--key", file("catalog.key"), file("release-payload.json")}).status, 2);
}

// A package source tree as a publisher lays it out.
void layOutPackage(const std::filesystem::path& root, std::string_view ticker = "LVX") {
  std::filesystem::create_directories(root / "bin");
  writeFile(root / "chain-desktop.json",
            R"({"schemaVersion":1,"chainName":"Lanvex Test","ticker":")" + std::string(ticker) +
                R"(","daemonExecutable":"simnoded","walletExecutable":"simwalletd","p2pPort":28080,)"
                R"("seedNodes":["seed.example.org:28080"],"decimalPlaces":12})");
  writeFile(root / "LICENSE", "MIT");
  writeFile(root / "bin" / "simnoded", "node engine");
  writeFile(root / "bin" / "simwalletd", "wallet engine");
}

TEST_F(PublishTool, PackIsCanonicalAndLintAcceptsIt) {
  layOutPackage(file("src"));
  ASSERT_EQ(run({"pack", file("src"), file("a.tar.gz")}).status, 0);
  // The same tree, touched later and with other modes, packs to the same bytes.
  std::filesystem::permissions(file("src") / "LICENSE", std::filesystem::perms::all);
  std::filesystem::last_write_time(file("src") / "bin" / "simnoded", std::filesystem::file_time_type::clock::now());
  ASSERT_EQ(run({"pack", file("src"), file("b.tar.gz")}).status, 0);
  EXPECT_EQ(contentsOf(file("a.tar.gz")), contentsOf(file("b.tar.gz")));

  const ToolRun lint = run({"lint", file("a.tar.gz"), "--ticker", "LVX", "--name", "Lanvex Test"});
  EXPECT_EQ(lint.status, 0) << lint.err;
  EXPECT_TRUE(lint.out.starts_with("LVX (Lanvex Test): accepted; engines simnoded and simwalletd")) << lint.out;

  const ToolRun otherName = run({"lint", file("a.tar.gz"), "--ticker", "LVX", "--name", "Lanvex test"});
  EXPECT_EQ(otherName.status, 1);
  EXPECT_EQ(otherName.err, "installed chain manifest identity does not match the signed catalog\n");
  std::filesystem::remove(file("src") / "LICENSE");
  ASSERT_EQ(run({"pack", file("src"), file("c.tar.gz")}).status, 0);
  const ToolRun noLicence = run({"lint", file("c.tar.gz"), "--ticker", "LVX", "--name", "Lanvex Test"});
  EXPECT_EQ(noLicence.status, 1);
  EXPECT_EQ(noLicence.err, "installed chain redistribution licence is missing or invalid\n");
}

TEST_F(PublishTool, PackRefusesWhatExtractionWouldRefuse) {
  const struct {
    std::string name;
    std::function<void(const std::filesystem::path&)> change;
    std::string message;
  } cases[] = {
      {"link in bin", [](const std::filesystem::path& root) { std::filesystem::create_symlink("simnoded", root / "bin" / "node"); },
       "chain package contains an unsupported entry: bin/node\n"},
      {"dot-file in bin", [](const std::filesystem::path& root) { writeFile(root / "bin" / ".env", "x"); },
       "chain package contains an unsafe path: bin/.env\n"},
      {"two levels down", [](const std::filesystem::path& root) {
         std::filesystem::create_directory(root / "bin" / "lib");
         writeFile(root / "bin" / "lib" / "x.so", "x");
       },
       "chain package contains an unsafe path: bin/lib\n"},
      {"other top-level file", [](const std::filesystem::path& root) { writeFile(root / "README", "x"); },
       "chain package contains an unsafe path: README\n"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto root = file("src" + std::to_string(index++));
    layOutPackage(root);
    c.change(root);
    const ToolRun pack = run({"pack", root, file("out.tar.gz")});
    EXPECT_EQ(pack.status, 1);
    EXPECT_EQ(pack.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(file("out.tar.gz")));
  }
  for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".pack-")) << entry.path();
  }
}

// A package for Windows is judged by a Windows launcher's name rules wherever it is packed or
// linted; the same names are fine in a package for Linux.
TEST_F(PublishTool, PackAndLintJudgeForTheNamedPlatform) {
  layOutPackage(file("src"));
  writeFile(file("src") / "bin" / "nul.exe", "x");
  ASSERT_EQ(run({"pack", file("src"), file("linux.tar.gz"), "--platform", "linux-amd64"}).status, 0);
  const ToolRun forWindows = run({"pack", file("src"), file("windows.tar.gz"), "--platform", "windows-amd64"});
  EXPECT_EQ(forWindows.status, 1);
  EXPECT_EQ(forWindows.err, "chain package contains an unsafe path: bin/nul.exe\n");
  EXPECT_FALSE(std::filesystem::exists(file("windows.tar.gz")));

  EXPECT_EQ(run({"lint", file("linux.tar.gz"), "--ticker", "LVX", "--name", "Lanvex Test"}).status, 0);
  const ToolRun lint = run({"lint", file("linux.tar.gz"), "--ticker", "LVX", "--name", "Lanvex Test", "--platform", "windows-amd64"});
  EXPECT_EQ(lint.status, 1);
  EXPECT_EQ(lint.err, "chain package contains an unsafe path: bin/nul.exe\n");
  const ToolRun unknown = run({"lint", file("linux.tar.gz"), "--ticker", "LVX", "--name", "Lanvex Test", "--platform", "windows"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "unknown platform key windows\n");
}

// A file that changes while it is packed would be signed as something it never was (a shrinking
// file padded with zeros, a growing one cut): packing fails and names it.
TEST_F(PublishTool, PackFailsWhenAFileChangesWhileItIsPacked) {
  const struct {
    std::string name;
    std::function<void(const std::filesystem::path&)> change;
  } cases[] = {
      {"shrinks", [](const std::filesystem::path& engine) { std::filesystem::resize_file(engine, 10); }},
      {"grows", [](const std::filesystem::path& engine) { std::ofstream(engine, std::ios::binary | std::ios::app) << "more"; }},
      {"is rewritten in place", [](const std::filesystem::path& engine) {
         std::fstream(engine, std::ios::binary | std::ios::in | std::ios::out) << "X";
       }},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto root = file("src" + std::to_string(index++));
    layOutPackage(root);
    const auto engine = root / "bin" / "simnoded";
    writeFile(engine, std::string(300000, 'e'));
    // Long ago, so that the change's own time cannot fall in the same clock tick.
    std::filesystem::last_write_time(engine, std::filesystem::last_write_time(engine) - std::chrono::hours(24));
    bool changed = false;
    const Status packed = packPackage(root, file("out.tar.gz"), platformKey, [&](const std::filesystem::path& packing) {
      if (packing != engine || std::exchange(changed, true)) return;
      c.change(engine);
    });
    ASSERT_FALSE(packed);
    EXPECT_EQ(packed.error().message, engine.string() + " changed while it was packed");
    EXPECT_FALSE(std::filesystem::exists(file("out.tar.gz")));
  }
  EXPECT_TRUE(TemporaryDirectory::entriesStartingWith(directory.path(), ".pack-").empty());
}

TEST_F(PublishTool, SignFillsInPackageDigests) {
  ASSERT_EQ(run({"keygen", file("catalog.key")}).status, 0);
  layOutPackage(file("src"));
  std::filesystem::create_directory(file("packages"));
  ASSERT_EQ(run({"pack", file("src"), file("packages") / "t0000-linux-amd64.tar.gz"}).status, 0);
  writeFile(file("payload.json"), encodeCatalogPayload(testing::validPayload(1)));

  const ToolRun sign = run({"sign", "--key", file("catalog.key"), "--host", "publisher.test", "--packages", file("packages"),
                            file("payload.json")});
  ASSERT_EQ(sign.status, 0) << sign.err;
  const Result<CatalogEnvelope> envelope = decodeCatalogEnvelope(sign.out);
  ASSERT_TRUE(envelope);
  const Result<CatalogPayload> decoded = decodeCatalogPayload(decodeBase64(envelope->payload).value_or(""));
  ASSERT_TRUE(decoded);
  const CatalogPackage& package = decoded->chains[0].packages.at("linux-amd64");
  const std::string packed = contentsOf(file("packages") / "t0000-linux-amd64.tar.gz");
  EXPECT_EQ(package.size, static_cast<std::int64_t>(packed.size()));
  EXPECT_EQ(package.sha256, digestPackageFile(file("packages") / "t0000-linux-amd64.tar.gz")->sha256);

  std::filesystem::remove(file("packages") / "t0000-linux-amd64.tar.gz");
  const ToolRun missing = run({"sign", "--key", file("catalog.key"), "--host", "publisher.test", "--packages", file("packages"),
                               file("payload.json")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with("package t0000-linux-amd64.tar.gz for T0000 linux-amd64 is missing from ")) << missing.err;
  EXPECT_EQ(missing.out, "");
}

TEST_F(PublishTool, MisuseShowsTheUsage) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {}, {"keygen"}, {"sign", "--key", "k", "p.json"}, {"verify", "--key", "k", "--host", "h", "--host", "h", "c.json"},
           {"publish"}}) {
    const ToolRun misuse = run(arguments);
    EXPECT_EQ(misuse.status, 2);
    EXPECT_TRUE(misuse.err.starts_with("usage: lanvex-publish")) << misuse.err;
  }
  const ToolRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("keygen KEYFILE"), std::string::npos);
}

}  // namespace
}  // namespace lanvex::publisher
