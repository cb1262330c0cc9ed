#include "chain/manifest.h"

#include <fstream>
#include <functional>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/file_helpers.h"

namespace lanvex {
namespace {

using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::StartsWith;

const std::string validJson =
    R"({"schemaVersion":1,"chainName":"Example Chain","ticker":"EXC","daemonExecutable":"exampled",)"
    R"("walletExecutable":"example-wallet-rpc","p2pPort":18080,)"
    R"("seedNodes":["seed.example.org:18080","203.0.113.7:18080","[2001:db8::7]:18080"],"decimalPlaces":12})";

ChainManifest validManifest() {
  return {1,     "Example Chain",
          "EXC", "exampled",
          "example-wallet-rpc", 18080,
          {"seed.example.org:18080", "203.0.113.7:18080", "[2001:db8::7]:18080"}, 12};
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

std::string message(const Status& status) { return status ? "" : status.error().message; }

class ChainManifestFile : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() / ("lanvex-manifest-test-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(file(), std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(directory_, ignored);
  }

  std::filesystem::path file() const { return directory_ / "chain-desktop.json"; }

  std::filesystem::path write(std::string_view bytes, const std::filesystem::path& path) const {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::filesystem::path write(std::string_view bytes) const { return write(bytes, file()); }

  std::filesystem::path directory_;
};

TEST_F(ChainManifestFile, LoadsTheFileBesideTheExecutable) {
  write(validJson + "\n");
  const auto manifest = loadChainManifest(directory_ / "lanvex");
  ASSERT_TRUE(manifest) << manifest.error().message;
  EXPECT_EQ(*manifest, validManifest());
}

TEST_F(ChainManifestFile, AcceptsOnlyASmallRegularFile) {
  const auto load = [&] { return loadChainManifestFile(file()); };
  auto loaded = load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "chain-desktop.json is missing beside the launcher");

  // A link is refused even when it points at a valid file, and so is one that points nowhere.
  if (!testing::symbolicLinksCanBeMade) return;
  const auto target = write(validJson, directory_ / "target.json");
  std::filesystem::create_symlink(target, file());
  loaded = load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "chain-desktop.json must be a regular file, not a link");
  std::filesystem::remove(target);
  loaded = load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "chain-desktop.json must be a regular file, not a link");
  std::filesystem::remove(file());

  std::filesystem::create_directory(file());
  loaded = load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "chain-desktop.json must be a regular file, not a link");
  std::filesystem::remove(file());

  // White space after the object brings the file to exactly the limit, then one byte past it.
  write(validJson + std::string(chainManifestSizeLimit - validJson.size(), ' '));
  EXPECT_TRUE(load());
  write(validJson + std::string(chainManifestSizeLimit - validJson.size() + 1, ' '));
  loaded = load();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "chain-desktop.json is too large");
}

TEST_F(ChainManifestFile, OpenFailureCarriesTheSystemMessage) {
  write(validJson);
  std::filesystem::permissions(file(), std::filesystem::perms::none);
  if (std::ifstream(file()).is_open()) GTEST_SKIP() << "this user reads files without permission";
  const auto loaded = loadChainManifestFile(file());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "open " + file().string() + ": permission denied");
}

TEST_F(ChainManifestFile, ReaderFailuresAndValidationFailuresAreWrapped) {
  write("{}");
  auto loaded = loadChainManifestFile(file());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "unsafe chain-desktop.json: unsupported schemaVersion");
  write("{");
  loaded = loadChainManifestFile(file());
  ASSERT_FALSE(loaded);
  EXPECT_THAT(loaded.error().message, StartsWith("invalid chain-desktop.json: "));
}

TEST(ParseChainManifest, ReadsExactlyOneObjectWithKnownKeys) {
  struct Case {
    std::string input;
    Matcher<std::string> failure;
  };
  const std::string oneObject = "chain-desktop.json must contain one JSON object";
  const std::string noSchema = "unsafe chain-desktop.json: unsupported schemaVersion";
  const Case cases[] = {
      {"{}", Eq(noSchema)},
      {"null", Eq(noSchema)},
      {" \n{}\n", Eq(noSchema)},
      {validJson + validJson, Eq(oneObject)},
      {validJson + "\n" + validJson, Eq(oneObject)},
      {validJson + " x", Eq(oneObject)},
      {validJson + "\n{", Eq(oneObject)},
      {validJson + "null", Eq(oneObject)},
      {"", StartsWith("invalid chain-desktop.json: ")},
      {" \n", StartsWith("invalid chain-desktop.json: ")},
      {"\xEF\xBB\xBF" + validJson, StartsWith("invalid chain-desktop.json: ")},
      {"[" + validJson + "]", StartsWith("invalid chain-desktop.json: ")},
      {validJson.substr(0, validJson.size() - 1), StartsWith("invalid chain-desktop.json: ")},
      {replaced(validJson, "\"ticker\"", "\"extraKey\""), AllOf(StartsWith("invalid chain-desktop.json: "), HasSubstr("extraKey"))},
      {replaced(validJson, "{", R"({"comment":"x",)"), AllOf(StartsWith("invalid chain-desktop.json: "), HasSubstr("comment"))},
      {replaced(validJson, "\"schemaVersion\":1", "\"schemaVersion\":\"1\""), StartsWith("invalid chain-desktop.json: ")},
      {replaced(validJson, "18080,", "18080.0,"), StartsWith("invalid chain-desktop.json: ")},
      {replaced(validJson, "18080,", "9223372036854775808,"), StartsWith("invalid chain-desktop.json: ")},
      {replaced(validJson, "\"EXC\"", "[\"EXC\"]"), StartsWith("invalid chain-desktop.json: ")},
      {replaced(validJson, "\"seed.example.org:18080\",", "1,"), StartsWith("invalid chain-desktop.json: ")},
      // An invalid first value is reported as such even when a second one follows.
      {"{\"extraKey\":1}{}", StartsWith("invalid chain-desktop.json: ")},
      {replaced(validJson, "\"Example Chain\"", "null"), Eq("unsafe chain-desktop.json: chainName must contain 2 to 48 trimmed characters")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto parsed = parseChainManifest(c.input);
    ASSERT_FALSE(parsed);
    EXPECT_THAT(parsed.error().message, c.failure);
  }
}

TEST(ParseChainManifest, AcceptsKeysInAnyCaseAndOrderAndTrailingWhiteSpace) {
  const std::string inputs[] = {
      validJson + " \r\n\t\n",
      replaced(replaced(validJson, "\"schemaVersion\"", "\"SCHEMAVERSION\""), "\"seedNodes\"", "\"seednodes\""),
      R"({"decimalPlaces":12,"seedNodes":["seed.example.org:18080","203.0.113.7:18080","[2001:db8::7]:18080"],)"
      R"("p2pPort":18080,"walletExecutable":"example-wallet-rpc","daemonExecutable":"exampled","ticker":"EXC",)"
      R"("chainName":"Example Chain","schemaVersion":1})",
      replaced(validJson, "\"EXC\"", "\"XYZ\",\"ticker\":\"EXC\""),
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input);
    const auto parsed = parseChainManifest(input);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, validManifest());
  }
}

TEST(ParseChainManifest, MissingOrNullDecimalPlacesMeansZero) {
  for (const std::string& input : {replaced(validJson, ",\"decimalPlaces\":12", ""), replaced(validJson, "12}", "null}")}) {
    SCOPED_TRACE(input);
    const auto parsed = parseChainManifest(input);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->decimalPlaces, 0);
  }
}

// The reader turns every byte that is not UTF-8 into U+FFFD, three bytes long, before the length
// rule sees the name.
TEST(ParseChainManifest, InvalidUtf8InTheNameCountsAsReplacementCharacters) {
  const auto withName = [](std::size_t invalidBytes) {
    return parseChainManifest(replaced(validJson, "Example Chain", std::string(invalidBytes, '\xFF')));
  };
  const auto sixteen = withName(16);
  ASSERT_TRUE(sixteen) << sixteen.error().message;
  std::string expected;
  for (int i = 0; i < 16; ++i) expected += "\xEF\xBF\xBD";
  EXPECT_EQ(sixteen->chainName, expected);
  const auto seventeen = withName(17);
  ASSERT_FALSE(seventeen);
  EXPECT_EQ(seventeen.error().message, "unsafe chain-desktop.json: chainName must contain 2 to 48 trimmed characters");
}

TEST(ValidateChainManifest, AppliesEachRule) {
  struct Case {
    const char* name;
    std::function<void(ChainManifest&)> change;
    std::string message;  // empty when the manifest stays valid
  };
  const std::string nameRule = "chainName must contain 2 to 48 trimmed characters";
  const std::string control = "chainName contains a control character";
  const std::string tickerRule = "ticker must be 2 to 12 uppercase letters or digits and start with a letter";
  const std::string unsafeDaemon = "daemonExecutable is not a safe executable base name";
  const std::string unsafeWallet = "walletExecutable is not a safe executable base name";
  const std::string portRule = "p2pPort must be from 1024 to 65535";
  const std::string placesRule = "decimalPlaces must be from 0 to 18";
  const std::string seedCount = "seedNodes must contain 1 to 8 public peers";
  const std::string euro = "\xE2\x82\xAC";
  std::string sixteenEuros;
  for (int i = 0; i < 16; ++i) sixteenEuros += euro;
  const auto onPort = [](std::int64_t port) {
    return [port](ChainManifest& m) {
      m.p2pPort = port;
      m.seedNodes = {"seed.example.org:" + std::to_string(port)};
    };
  };
  const auto seeds = [](std::vector<std::string> list) { return [list](ChainManifest& m) { m.seedNodes = list; }; };
  std::vector<std::string> eightSeeds;
  for (int i = 1; i <= 8; ++i) eightSeeds.push_back("seed" + std::to_string(i) + ".example.org:18080");
  std::vector<std::string> nineSeeds = eightSeeds;
  nineSeeds.push_back("seed9.example.org:18080");

  const Case cases[] = {
      {"schema 0", [](ChainManifest& m) { m.schemaVersion = 0; }, "unsupported schemaVersion"},
      {"schema 2", [](ChainManifest& m) { m.schemaVersion = 2; }, "unsupported schemaVersion"},
      {"schema decides first", [](ChainManifest& m) { m = ChainManifest{}; }, "unsupported schemaVersion"},
      {"name leading space", [](ChainManifest& m) { m.chainName = " Example"; }, nameRule},
      {"name trailing line break", [](ChainManifest& m) { m.chainName = "Example\n"; }, nameRule},
      {"name trailing no-break space", [](ChainManifest& m) { m.chainName = "Example\xC2\xA0"; }, nameRule},
      {"name of one byte", [](ChainManifest& m) { m.chainName = "E"; }, nameRule},
      {"name of two bytes", [](ChainManifest& m) { m.chainName = "Ex"; }, ""},
      {"name of 48 bytes", [](ChainManifest& m) { m.chainName = std::string(48, 'x'); }, ""},
      {"name of 49 bytes", [](ChainManifest& m) { m.chainName = std::string(49, 'x'); }, nameRule},
      {"name of 16 three-byte characters", [&](ChainManifest& m) { m.chainName = sixteenEuros; }, ""},
      {"name of 17 three-byte characters", [&](ChainManifest& m) { m.chainName = sixteenEuros + euro; }, nameRule},
      {"name with a tab", [](ChainManifest& m) { m.chainName = "Ex\tample"; }, control},
      {"name with NUL", [](ChainManifest& m) { m.chainName = std::string("Ex\0ample", 8); }, control},
      {"name with DEL", [](ChainManifest& m) { m.chainName = "Ex\x7F" "ample"; }, control},
      {"name with U+0080 and U+009F", [](ChainManifest& m) { m.chainName = "Ex\xC2\x80\xC2\x9F" "ample"; }, ""},
      {"name with invalid bytes", [](ChainManifest& m) { m.chainName = "Ex\xFF\xC0" "ample"; }, ""},
      {"name of two invalid bytes", [](ChainManifest& m) { m.chainName = "\xFF\xFE"; }, ""},
      {"ticker A", [](ChainManifest& m) { m.ticker = "A"; }, tickerRule},
      {"ticker 1ABC", [](ChainManifest& m) { m.ticker = "1ABC"; }, tickerRule},
      {"ticker abc", [](ChainManifest& m) { m.ticker = "abc"; }, tickerRule},
      {"ticker with line break", [](ChainManifest& m) { m.ticker = "AB\n"; }, tickerRule},
      {"ticker AB", [](ChainManifest& m) { m.ticker = "AB"; }, ""},
      {"ticker of 12", [](ChainManifest& m) { m.ticker = "A1B2C3D4E5F6"; }, ""},
      {"ticker of 13", [](ChainManifest& m) { m.ticker = "A1B2C3D4E5F6G"; }, tickerRule},
      {"daemon node.exe", [](ChainManifest& m) { m.daemonExecutable = "node.exe"; }, unsafeDaemon},
      {"daemon NODE.EXE", [](ChainManifest& m) { m.daemonExecutable = "NODE.EXE"; }, unsafeDaemon},
      {"daemon a..b", [](ChainManifest& m) { m.daemonExecutable = "a..b"; }, unsafeDaemon},
      {"daemon -node", [](ChainManifest& m) { m.daemonExecutable = "-node"; }, unsafeDaemon},
      {"daemon of 65", [](ChainManifest& m) { m.daemonExecutable = std::string(65, 'd'); }, unsafeDaemon},
      {"daemon of 64", [](ChainManifest& m) { m.daemonExecutable = std::string(64, 'd'); }, ""},
      {"daemon empty", [](ChainManifest& m) { m.daemonExecutable = ""; }, unsafeDaemon},
      {"daemon node-d_1.2", [](ChainManifest& m) { m.daemonExecutable = "node-d_1.2"; }, ""},
      {"daemon node.exe.bak", [](ChainManifest& m) { m.daemonExecutable = "node.exe.bak"; }, ""},
      {"wallet wallet.Exe", [](ChainManifest& m) { m.walletExecutable = "wallet.Exe"; }, unsafeWallet},
      {"wallet with slash", [](ChainManifest& m) { m.walletExecutable = "bin/wallet"; }, unsafeWallet},
      {"same executables", [](ChainManifest& m) { m.walletExecutable = m.daemonExecutable; }, "daemon and wallet executables must be different"},
      {"executables differing in case", [](ChainManifest& m) { m.walletExecutable = "EXAMPLED"; }, ""},
      {"port 1023", onPort(1023), portRule},
      {"port 1024", onPort(1024), ""},
      {"port 65535", onPort(65535), ""},
      {"port 65536", onPort(65536), portRule},
      {"port before seeds", [](ChainManifest& m) { m.p2pPort = 0; m.seedNodes = {}; }, portRule},
      {"places -1", [](ChainManifest& m) { m.decimalPlaces = -1; }, placesRule},
      {"places 0", [](ChainManifest& m) { m.decimalPlaces = 0; }, ""},
      {"places 18", [](ChainManifest& m) { m.decimalPlaces = 18; }, ""},
      {"places 19", [](ChainManifest& m) { m.decimalPlaces = 19; }, placesRule},
      {"no seeds", seeds({}), seedCount},
      {"eight seeds", seeds(eightSeeds), ""},
      {"nine seeds", seeds(nineSeeds), seedCount},
      {"duplicate in other case", seeds({"seed.example.org:18080", "SEED.Example.org:18080"}), "seedNodes contains a duplicate"},
      {"duplicate through the Kelvin sign", seeds({"k.example.org:18080", "\xE2\x84\xAA.example.org:18080"}), "seedNodes contains a duplicate"},
      {"long s is not a duplicate of s", seeds({"s.example.org:18080", "\xC5\xBF.example.org:18080"}), ""},
      {"first invalid seed decides", seeds({"seed.example.org:18080", "10.0.0.1:18080", "seed.example.org:18080"}),
       "seed node \"10.0.0.1:18080\" is not a public address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChainManifest manifest = validManifest();
    c.change(manifest);
    EXPECT_EQ(message(validateChainManifest(manifest)), c.message);
  }
}

TEST(ValidateSeedNode, AcceptsOnlyPublicPeersOnTheChainPort) {
  struct Case {
    std::string seed;
    std::string message;  // empty when the seed node is valid
  };
  const auto notOnPort = [](std::string_view seed) { return "seed node \"" + std::string(seed) + "\" does not use p2pPort"; };
  const auto notPublic = [](std::string_view seed) { return "seed node \"" + std::string(seed) + "\" is not a public address"; };
  const auto notName = [](std::string_view seed) {
    return "seed node \"" + std::string(seed) + "\" is not a public IP address or DNS name";
  };
  const std::string untrimmed = "seed node is not a trimmed host:port value";
  // 63 + 1 + 63 + 1 + 63 + 1 + 57 host bytes and ":18080" make 255 bytes.
  const std::string longHost = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(57, 'd');
  const Case cases[] = {
      {"seed.example.org:18080", ""},
      {"SEED.Example.ORG:18080", ""},
      {"a.b:18080", ""},
      {"node.LOCAL:18080", ""},
      {"203.0.113.7:18080", ""},
      {"[2001:db8::1]:18080", ""},
      {"[seed.example.org]:18080", ""},
      {"1.2.3:18080", ""},
      {"256.1.1.1:18080", ""},
      {"01.2.3.4:18080", ""},
      {longHost + ":18080", ""},
      {longHost + "d:18080", untrimmed},
      {" seed.example.org:18080", untrimmed},
      {"seed.example.org:18080\n", untrimmed},
      {"seed.example.org", "invalid seed node \"seed.example.org\""},
      {"::1:18080", "invalid seed node \"::1:18080\""},
      {"[::1:18080", "invalid seed node \"[::1:18080\""},
      {"seed.example.org:018080", notOnPort("seed.example.org:018080")},
      {"seed.example.org:18081", notOnPort("seed.example.org:18081")},
      {"seed.example.org:+18080", notOnPort("seed.example.org:+18080")},
      {"seed.example.org:", notOnPort("seed.example.org:")},
      {"localhost:18080", notName("localhost:18080")},
      {"node.local:18080", notName("node.local:18080")},
      {"a.b.local:18080", notName("a.b.local:18080")},
      {"seed.example.org.:18080", notName("seed.example.org.:18080")},
      {":18080", notName(":18080")},
      {"[fe80::1%eth0]:18080", notName("[fe80::1%eth0]:18080")},
      {"seed\x01.example.org:18080", notName("seed\\x01.example.org:18080")},
      {"10.1.2.3:18080", notPublic("10.1.2.3:18080")},
      {"172.16.0.1:18080", notPublic("172.16.0.1:18080")},
      {"192.168.1.1:18080", notPublic("192.168.1.1:18080")},
      {"127.0.0.1:18080", notPublic("127.0.0.1:18080")},
      {"0.0.0.0:18080", notPublic("0.0.0.0:18080")},
      {"224.0.0.1:18080", notPublic("224.0.0.1:18080")},
      {"169.254.1.1:18080", notPublic("169.254.1.1:18080")},
      {"[10.1.2.3]:18080", notPublic("[10.1.2.3]:18080")},
      {"[fe80::1]:18080", notPublic("[fe80::1]:18080")},
      {"[::1]:18080", notPublic("[::1]:18080")},
      {"[::]:18080", notPublic("[::]:18080")},
      {"[ff02::1]:18080", notPublic("[ff02::1]:18080")},
      {"[fd00::1]:18080", notPublic("[fd00::1]:18080")},
      {"[::ffff:192.168.0.1]:18080", notPublic("[::ffff:192.168.0.1]:18080")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    EXPECT_EQ(message(validateSeedNode(c.seed, 18080)), c.message);
  }
}

}  // namespace
}  // namespace lanvex
