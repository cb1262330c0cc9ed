/*
 * Compares the text windowsCommandLine builds with the exact line expected, first for single
 * arguments after a plain program name, then for program names that need quotes. Nothing here
 * splits a line again, so the expected strings themselves carry the splitting rules.
 */
#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

namespace lanvex {
namespace {

// Each argument must come back unchanged through the C runtime's splitting rules.
TEST(WindowsCommandLine, QuotesArgumentsOnlyAsFarAsNeeded) {
  // For two backslashes and a quote, the backslashes are copied and three more are added before
  // the quote: five in all, which split back into two and a literal quote.
  const struct {
    std::string argument;
    std::string written;
  } cases[] = {
      {"", R"("")"},
      {"a", "a"},
      {" ", R"(" ")"},
      {"a ", R"("a ")"},
      {"tab\there", "\"tab\there\""},
      {R"(\)", R"(\)"},
      {R"(")", R"(\")"},
      {R"(\")", R"(\\\")"},
      {R"(\\")", R"(\\\\\")"},
      {R"(\\ )", R"("\\ ")"},
      {R"( \\)", R"(" \\\\")"},
      {R"(C:\)", R"(C:\)"},
      {R"(C:\Program Files (x86)\Common\)", R"("C:\Program Files (x86)\Common\\")"},
      {R"(C:\Users\Игорь\)", R"(C:\Users\Игорь\)"},
      {R"(\\server\share\file)", R"(\\server\share\file)"},
      {R"(say "hi" now)", R"("say \"hi\" now")"},
      {"url.dll,FileProtocolHandler", "url.dll,FileProtocolHandler"},
      {"http://127.0.0.1:1/?token=ab&x=%20", "http://127.0.0.1:1/?token=ab&x=%20"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.argument);
    EXPECT_EQ(windowsCommandLine("prog", {testCase.argument}), "prog " + testCase.written);
  }
}

// A backslash that ends the program name is not doubled, unlike one ending a quoted argument.
TEST(WindowsCommandLine, QuotesAProgramNameWithSpacesWithoutEscaping) {
  EXPECT_EQ(windowsCommandLine(R"(C:\Program Files\Chain\node.exe)", {"--a", "b c", ""}),
            R"("C:\Program Files\Chain\node.exe" --a "b c" "")");
  EXPECT_EQ(windowsCommandLine(R"(C:\Chain\bin\)", {}), R"(C:\Chain\bin\)");
  EXPECT_EQ(windowsCommandLine("", {"x"}), R"("" x)");
}

}  // namespace
}  // namespace lanvex
