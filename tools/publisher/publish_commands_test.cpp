// The publisher's tool as a publisher runs it: the real executable, its files and its output.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "support/catalog_fixture.h"
#include "support/temporary_directory.h"

namespace lanvex::publisher {
namespace {

using testing::TemporaryDirectory;

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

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
