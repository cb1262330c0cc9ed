// The shipped programs' and the installer's Authenticode signatures through Windows's own check
// (WinVerifyTrust, by the platform probe): whole, and broken by a single changed byte. Wine's check
// accepts the tests' self-signed certificate, which Windows would call untrusted; what it shows is
// that each signature covers the bytes shipped.
#include <fstream>

#include <gtest/gtest.h>

#include "support/temporary_directory.h"
#include "windows/wine_fixture.h"

namespace lanvex::e2e {
namespace {

// The probe's verdict on `program`: "signed", "unsigned", "altered" or the system's code.
std::string signatureVerdict(const std::filesystem::path& program) {
  std::string verdict = commandOutput("env -u LANVEX_PROBE_RECORD LANVEX_PROBE_SIGNATURE='" + windowsPath(program) + "' '" +
                                      LANVEX_WINE_RUN "' '" +
                                      windowsProgram("tests/windows/lanvex_platform_probe.exe").string() + "' 2>/dev/null");
  while (!verdict.empty() && (verdict.back() == '\n' || verdict.back() == '\r')) verdict.pop_back();
  return verdict;
}

TEST(WineSignatures, TheShippedProgramsAreSignedAndAChangedByteBreaksTheSignature) {
  testing::TemporaryDirectory directory{"lanvex-wine-signature"};
  for (const std::string program : {"lanvex.exe", "tools/publisher/lanvex-publish.exe", LANVEX_WINDOWS_INSTALLER_NAME}) {
    const std::filesystem::path built = windowsProgram(program);
    if (program == LANVEX_WINDOWS_INSTALLER_NAME && !std::filesystem::exists(built)) continue;  // no makensis
    const std::string verdict = signatureVerdict(built);
    if (verdict == "unsigned") GTEST_SKIP() << program << " is not signed: this Windows build had no signing settings";
    EXPECT_EQ(verdict, "signed") << program;

    // One byte of the code changed after signing, as a tampered download would be.
    const std::filesystem::path altered = directory.path() / built.filename();
    std::filesystem::copy_file(built, altered);
    std::fstream file(altered, std::ios::binary | std::ios::in | std::ios::out);
    file.seekg(4096);
    const char original = static_cast<char>(file.get());
    file.seekp(4096);
    file.put(static_cast<char>(original ^ 0x01));
    file.close();
    EXPECT_EQ(signatureVerdict(altered), "altered") << program;
  }
}

}  // namespace
}  // namespace lanvex::e2e
