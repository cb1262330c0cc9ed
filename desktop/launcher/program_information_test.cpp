#include "launcher/program_information.h"

#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/platform_key.h"

namespace lanvex {
namespace {

TEST(ProgramInformation, VersionAndHelpAnswerOnlyWhenAskedAlone) {
  std::ostringstream version;
  ASSERT_TRUE(answerInformationRequest({"lanvex", "--version"}, version));
  EXPECT_TRUE(std::regex_match(version.str(), std::regex(R"(lanvex \d+\.\d+\.\d+ )" + std::string(platformKey) + "\n")))
      << version.str();

  std::ostringstream help;
  ASSERT_TRUE(answerInformationRequest({"lanvex", "--help"}, help));
  for (const char* mentioned : {"usage: lanvex", "--native-catalog", "--native-install TICKER", "chain-desktop.json",
                                "LANVEX_MANAGER_DATA_DIR", "LANVEX_DATA_DIR", "LANVEX_P2P_PORT", "LANVEX_NO_BROWSER"}) {
    EXPECT_NE(help.str().find(mentioned), std::string::npos) << mentioned;
  }

  for (const std::vector<std::string>& other : std::vector<std::vector<std::string>>{
           {"lanvex"}, {"lanvex", "--version", "x"}, {"lanvex", "--native-catalog"}, {"lanvex", "-v"}, {"lanvex", "--Help"}}) {
    std::ostringstream out;
    EXPECT_FALSE(answerInformationRequest(other, out)) << other.back();
    EXPECT_TRUE(out.str().empty());
  }
}

}  // namespace
}  // namespace lanvex
