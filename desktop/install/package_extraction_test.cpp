#include "install/package_extraction.h"

#include <fstream>
#include <sstream>


#include <gtest/gtest.h>

#include "install/windows_file_names.h"
#include "platform/platform_key.h"
#include "support/file_helpers.h"
#include "support/tar_builder.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::contentsOf;
using testing::modeOf;

using testing::TarBuilder;
using testing::TemporaryDirectory;

// Every path under `root`, relative to it.
std::vector<std::string> treeOf(const std::filesystem::path& root) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    paths.push_back(entry.path().lexically_relative(root).generic_string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

class PackageExtraction : public ::testing::Test {
 protected:
  Status extract(std::string_view packageBytes, const ExtractionLimits& limits = {}, const std::function<bool()>& cancelled = {}) {
    return extractFor(platformKey, packageBytes, limits, cancelled);
  }
  Status extractFor(std::string_view platform, std::string_view packageBytes, const ExtractionLimits& limits = {},
                    const std::function<bool()>& cancelled = {}) {
    testing::writeFile(package(), packageBytes);
    std::filesystem::create_directory(destination());
    return extractPackage(package(), destination(), platform, limits, cancelled);
  }
  std::filesystem::path package() const { return work.path() / "package.tar.gz"; }
  std::filesystem::path destination() const { return work.path() / "extracted"; }

  TemporaryDirectory work{"lanvex-extract"};
};

TEST_F(PackageExtraction, WritesOnlyPlainFilesWithPrivateModes) {
  const Status status = extract(testing::gzipped(TarBuilder()
                                                     .file("chain-desktop.json", "{}")
                                                     .file("LICENSE", "licence")
                                                     .file("bin/simnoded", "node")
                                                     .directory("Contents")
                                                     .directory("Contents/Resources")
                                                     .file("Contents/Resources/bin/simwalletd", "wallet")
                                                     .gnuLongName("Contents/Frameworks/" + std::string(128, 'f'))
                                                     .file("Contents/Frameworks/f", "lib")
                                                     .tar()));
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(contentsOf(destination() / "bin/simnoded"), "node");
  if (testing::permissionBitsApply) {
    EXPECT_EQ(modeOf(destination() / "bin"), 0700u);
    EXPECT_EQ(modeOf(destination() / "bin/simnoded"), 0700u);
    EXPECT_EQ(modeOf(destination() / "Contents/Resources/bin/simwalletd"), 0700u);
    EXPECT_EQ(modeOf(destination() / ("Contents/Frameworks/" + std::string(128, 'f'))), 0600u);
    EXPECT_EQ(modeOf(destination() / "chain-desktop.json"), 0600u);
    EXPECT_EQ(modeOf(destination() / "LICENSE"), 0600u);
  }
}

TEST_F(PackageExtraction, EmptyArchivesAreExtractedAsNothing) {
  for (const std::string& bytes : {testing::gzipped(TarBuilder().tar()), testing::gzipped("")}) {
    std::filesystem::remove_all(destination());
    const Status status = extract(bytes);
    EXPECT_TRUE(status) << status.error().message;
    EXPECT_TRUE(treeOf(destination()).empty());
  }
}

// The hostile archives: each is refused with its exact message, and nothing lands outside the
// destination.
TEST_F(PackageExtraction, HostileArchivesAreRefused) {
  const std::string longName = "bin/" + std::string(129, 'n');
  const std::string tarBytes = TarBuilder().file("bin/x", "x").tar();
  std::string noise(200000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string gz = testing::gzipped(TarBuilder().file("bin/x", noise).tar());
  const struct {
    std::string name;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"absolute name", testing::gzipped(TarBuilder().file("/etc/passwd", "x").tar()), "chain package contains an unsafe path: /etc/passwd"},
      {"leading ..", testing::gzipped(TarBuilder().file("../x", "x").tar()), "chain package contains an unsafe path: ../x"},
      {"lone ..", testing::gzipped(TarBuilder().directory("..").tar()), "chain package contains an unsafe path: .."},
      {"inner ..", testing::gzipped(TarBuilder().file("bin/../bin/x", "x").tar()), "chain package contains an unsafe path: bin/../bin/x"},
      {"./ prefix", testing::gzipped(TarBuilder().file("./bin/x", "x").tar()), "chain package contains an unsafe path: ./bin/x"},
      {"double slash", testing::gzipped(TarBuilder().file("bin//x", "x").tar()), "chain package contains an unsafe path: bin//x"},
      {"dot", testing::gzipped(TarBuilder().directory(".").tar()), "chain package contains an unsafe path: ."},
      {"directory with a trailing slash", testing::gzipped(TarBuilder().directory("bin/").tar()), "chain package contains an unsafe path: bin/"},
      {"backslash", testing::gzipped(TarBuilder().file("bin\\x", "x").tar()), "chain package contains an unsafe path: bin\\x"},
      {"two levels below bin", testing::gzipped(TarBuilder().file("bin/sub/x", "x").tar()), "chain package contains an unsafe path: bin/sub/x"},
      {"other top-level directory", testing::gzipped(TarBuilder().file("lib/x", "x").tar()), "chain package contains an unsafe path: lib/x"},
      {"other directory", testing::gzipped(TarBuilder().directory("lib").tar()), "chain package contains an unsafe path: lib"},
      {"dot-file in bin", testing::gzipped(TarBuilder().file("bin/.hidden", "x").tar()), "chain package contains an unsafe path: bin/.hidden"},
      {"129-character name", testing::gzipped(TarBuilder().gnuLongName(longName).file("bin/short", "x").tar()),
       "chain package contains an unsafe path: " + longName},
      {"symbolic link in bin", testing::gzipped(TarBuilder().entry("bin/x", '2', {}, 0, "/etc/passwd").tar()),
       "chain package contains an unsupported entry: bin/x"},
      {"symbolic link then a file of that name",
       testing::gzipped(TarBuilder().entry("bin/x", '2', {}, 0, "/tmp").file("bin/x", "x").tar()),
       "chain package contains an unsupported entry: bin/x"},
      {"hard link to a file outside", testing::gzipped(TarBuilder().entry("bin/x", '1', {}, 0, "/etc/passwd").tar()),
       "chain package contains an unsupported entry: bin/x"},
      {"LICENSE as a symbolic link", testing::gzipped(TarBuilder().entry("LICENSE", '2', {}, 0, "/etc/passwd").tar()),
       "chain package contains an unsafe path: LICENSE"},
      {"character device", testing::gzipped(TarBuilder().entry("bin/x", '3').tar()), "chain package contains an unsupported entry: bin/x"},
      {"block device", testing::gzipped(TarBuilder().entry("bin/x", '4').tar()), "chain package contains an unsupported entry: bin/x"},
      {"fifo", testing::gzipped(TarBuilder().entry("bin/x", '6').tar()), "chain package contains an unsupported entry: bin/x"},
      {"file twice", testing::gzipped(TarBuilder().file("bin/x", "1").file("bin/x", "2").tar()),
       "chain package contains a duplicate path: bin/x"},
      {"file then directory", testing::gzipped(TarBuilder().file("chain-desktop.json", "1").directory("chain-desktop.json").tar()),
       "chain package contains an unsafe path: chain-desktop.json"},
      {"directory twice", testing::gzipped(TarBuilder().directory("bin").directory("bin").tar()),
       "chain package contains a duplicate path: bin"},
      {"file then link", testing::gzipped(TarBuilder().file("bin/x", "1").entry("bin/x", '2', {}, 0, "y").tar()),
       "chain package contains a duplicate path: bin/x"},
      {"declares 750 MiB + 1", testing::gzipped(TarBuilder().entry("bin/x", '0', {}, 786432001).tar()),
       "chain package contains an unsupported entry: bin/x"},
      {"not gzip", tarBytes.substr(0, 100) + "not gzip", "chain package is not valid gzip data"},
      {"plain tar", tarBytes, "chain package is not valid gzip data"},
      {"gzip inside the gzip", testing::gzipped(testing::gzipped(tarBytes)), "chain package tar data is invalid"},
      {"empty file", "", "chain package is not valid gzip data"},
      {"truncated gzip header", gz.substr(0, 5), "chain package is not valid gzip data"},
      {"truncated gzip", gz.substr(0, gz.size() - 500), "chain package entry could not be extracted: bin/x"},
      {"gzip cut early", gz.substr(0, 600), "chain package tar data is invalid"},
      {"truncated tar in valid gzip", testing::gzipped(TarBuilder().entry("bin/x", '0', "abc", 5000).withoutEnd()),
       "chain package entry could not be extracted: bin/x"},
      {"header cut short", testing::gzipped(tarBytes.substr(0, 300)), "chain package tar data is invalid"},
      {"GNU long name outside", testing::gzipped(TarBuilder().gnuLongName("../../evil").file("bin/ok", "x").tar()),
       "chain package contains an unsafe path: ../../evil"},
      {"pax path outside", testing::gzipped(TarBuilder().paxPath("/tmp/evil").file("bin/ok", "x").tar()),
       "chain package contains an unsafe path: /tmp/evil"},
      {"file with a trailing slash", testing::gzipped(TarBuilder().file("bin/x/", "x").tar()), "chain package contains an unsafe path: bin/x/"},
      {"absolute name climbing", testing::gzipped(TarBuilder().file("/../etc/x", "x").tar()), "chain package contains an unsafe path: /../etc/x"},
      {"LICENSE as a directory", testing::gzipped(TarBuilder().directory("LICENSE").tar()), "chain package contains an unsafe path: LICENSE"},
      {"directory inside bin", testing::gzipped(TarBuilder().directory("bin/x").tar()), "chain package contains an unsafe path: bin/x"},
      {"chain definition as a fifo", testing::gzipped(TarBuilder().entry("chain-desktop.json", '6').tar()),
       "chain package contains an unsupported entry: chain-desktop.json"},
      {"bundle file two levels down", testing::gzipped(TarBuilder().file("Contents/Frameworks/a/b", "x").tar()),
       "chain package contains an unsafe path: Contents/Frameworks/a/b"},
      {"pax path renaming an allowed name", testing::gzipped(TarBuilder().paxPath("bin/sub/evil").file("bin/ok", "x").tar()),
       "chain package contains an unsafe path: bin/sub/evil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(destination());
    const Status status = extract(c.bytes);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, c.expected);
    for (const auto& path : treeOf(work.path())) {
      EXPECT_TRUE(path == "package.tar.gz" || path == "extracted" || path.starts_with("extracted/")) << path;
    }
  }
}

// A name that Windows would open as a device or store under another name is refused in a package
// for Windows, wherever the package is unpacked (a publisher lints on any system).
TEST_F(PackageExtraction, WindowsPackagesHoldOnlyNamesWindowsKeeps) {
  for (const std::string name : {"bin/CON", "bin/nul.exe", "bin/COM1", "bin/lpt9.dll", "bin/Aux", "bin/prn.tar.gz",
                                 "bin/node.exe.", "Contents/Frameworks/PRN", "Contents/Resources/bin/com3.exe"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(destination());
    const Status status = extractFor("windows-amd64", testing::gzipped(TarBuilder().file(name, "x").tar()));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "chain package contains an unsafe path: " + name);
    EXPECT_TRUE(treeOf(destination()).empty());
  }
  std::filesystem::remove_all(destination());
  const std::string twice = testing::gzipped(TarBuilder().file("bin/node.exe", "x").file("bin/Node.EXE", "y").tar());
  const Status duplicate = extractFor("windows-amd64", twice);
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message, "chain package contains a duplicate path: bin/Node.EXE");
  if (!isWindowsPlatformKey(platformKey)) {  // Windows itself cannot hold the two
    std::filesystem::remove_all(destination());
    EXPECT_TRUE(extractFor("linux-amd64", twice));
  }
  std::filesystem::remove_all(destination());
  const Status kept = extractFor("windows-arm64", testing::gzipped(TarBuilder().file("bin/CONSOLE.exe", "x").file("bin/com10", "x").tar()));
  EXPECT_TRUE(kept) << kept.error().message;
}

TEST(WindowsFileNames, DeviceNamesTrailingDotsAndForbiddenCharacters) {
  using namespace std::string_view_literals;
  const std::vector<std::string_view> refused{"CON", "con", "cOn.txt", "NUL", "nul.exe", "AUX", "PRN", "COM1", "com9.dll", "LPT1",
                                      "lpt5.a.b", "bin/CON", "CON/bin", "a.", "a ", "bin/a.", "a:b", "a<b", "a>b", "a\"b",
                                      "a|b", "a?b", "a*b", "a\tb", "a\0b"sv, "", "bin//x"};
  for (const std::string_view name : refused) {
    EXPECT_FALSE(isWindowsSafeName(name)) << name;
  }
  for (const std::string_view name : {"CONSOLE", "COM0", "COM10", "LPT", "nul-x", "a.con", "x.COM1", "bin/node.exe",
                                      ".hidden", "a b", "Contents/Frameworks/libx.so.1"}) {
    EXPECT_TRUE(isWindowsSafeName(name)) << name;
  }
  EXPECT_TRUE(isWindowsPlatformKey("windows-amd64"));
  EXPECT_FALSE(isWindowsPlatformKey("linux-amd64"));
  EXPECT_FALSE(isWindowsPlatformKey("darwin-arm64"));
}

TEST_F(PackageExtraction, DeclaredSizesAreCappedBeforeAByteIsWritten) {
  const ExtractionLimits small{100, 250};
  const std::string hundred(100, 'h');
  EXPECT_TRUE(extract(testing::gzipped(TarBuilder().file("bin/a", hundred).file("bin/b", hundred).tar()), small));
  std::filesystem::remove_all(destination());
  const Status third = extract(testing::gzipped(TarBuilder().file("bin/a", hundred).file("bin/b", hundred).file("bin/c", hundred).tar()), small);
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().message, "chain package expands beyond the safe limit");
  EXPECT_FALSE(std::filesystem::exists(destination() / "bin/c"));
  std::filesystem::remove_all(destination());
  const Status tooLarge = extract(testing::gzipped(TarBuilder().file("bin/a", hundred + "!").tar()), small);
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().message, "chain package contains an unsupported entry: bin/a");
  EXPECT_FALSE(std::filesystem::exists(destination() / "bin"));
  // The real limits are 750 MiB per file and 2 GiB in all.
  EXPECT_EQ(ExtractionLimits{}.fileSize, 786432000);
  EXPECT_EQ(ExtractionLimits{}.totalSize, 2147483648);
}

// Entries of any kind count, and the one past the limit is refused before it is written.
TEST_F(PackageExtraction, EntriesAreCounted) {
  ExtractionLimits three;
  three.entryCount = 3;
  TarBuilder withThree;
  withThree.directory("bin").file("bin/a", "a").file("bin/b", "b");
  EXPECT_TRUE(extract(testing::gzipped(TarBuilder(withThree).tar()), three));
  std::filesystem::remove_all(destination());
  const Status four = extract(testing::gzipped(TarBuilder(withThree).file("bin/c", "c").tar()), three);
  ASSERT_FALSE(four);
  EXPECT_EQ(four.error().message, "package has too many entries");
  EXPECT_FALSE(std::filesystem::exists(destination() / "bin/c"));
  EXPECT_EQ(ExtractionLimits{}.entryCount, 100000);
}

// The flag is asked before every entry: once it turns, nothing more is written.
TEST_F(PackageExtraction, StopsWhenCancelled) {
  const std::string package = testing::gzipped(TarBuilder().file("bin/a", "a").file("bin/b", "b").file("bin/c", "c").file("bin/d", "d").tar());
  int asked = 0;
  const Status status = extract(package, {}, [&asked] { return ++asked > 2; });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "download cancelled");
  EXPECT_EQ(treeOf(destination()), (std::vector<std::string>{"bin", "bin/a", "bin/b"}));
}

TEST(AllowedPackagePath, Table) {
  const struct {
    std::string name;
    char type;
    bool allowed;
  } cases[] = {
      {"bin", '5', true},        {"Contents", '5', true},           {"Contents/Resources", '5', true},
      {"Contents/Resources/bin", '5', true}, {"Contents/Frameworks", '5', true}, {"Contents/MacOS", '5', false},
      {"bin/x", '5', false},     {"chain-desktop.json", '0', true}, {"chain-desktop.json", '2', true},
      {"LICENSE", '0', true},    {"LICENSE", '2', false},           {"bin/x", '2', true},
      {"bin/x.exe", '0', true},  {"bin/_x", '0', false},            {"bin/-x", '0', false},
      {"Contents/Frameworks/libz.1.dylib", '0', true},              {"Contents/Resources/x", '0', false},
      {"bin", '0', false},       {"license", '0', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.type);
    EXPECT_EQ(allowedPackagePath(c.name, c.type), c.allowed);
  }
}

}  // namespace
}  // namespace lanvex
