#include "platform/login_start.h"

#include <gtest/gtest.h>

namespace lanvex {
namespace {

TEST(LoginStart, DesktopEntryExecQuotesWhatTheRulesReserveAndEscapesTheValue) {
  struct Case {
    std::string program;
    std::string exec;  // as it stands in the file, after "Exec="
  };
  const Case cases[] = {
      {"/usr/bin/lanvex", "/usr/bin/lanvex --at-login"},
      {"/home/me/My Chains/lanvex", "\"/home/me/My Chains/lanvex\" --at-login"},
      // Inside quotes a backslash, double quote, dollar or backquote gets a backslash; the value's
      // own escape then doubles every backslash once more.
      {"/opt/a\"b/lanvex", "\"/opt/a\\\\\"b/lanvex\" --at-login"},
      {"/opt/a\\b/lanvex", "\"/opt/a\\\\\\\\b/lanvex\" --at-login"},
      {"/opt/$HOME/lanvex", "\"/opt/\\\\$HOME/lanvex\" --at-login"},
      {"/opt/a`b`/lanvex", "\"/opt/a\\\\`b\\\\`/lanvex\" --at-login"},
      {"/opt/it's/lanvex", "\"/opt/it's/lanvex\" --at-login"},
      {"/opt/a;b&c|d/lanvex", "\"/opt/a;b&c|d/lanvex\" --at-login"},
      {"/opt/~x/*?#()<>/lanvex", "\"/opt/~x/*?#()<>/lanvex\" --at-login"},
      // A percent sign is a field code's start, also inside quotes.
      {"/opt/100%/lanvex", "/opt/100%%/lanvex --at-login"},
      {"/opt/100% sure/%u", "\"/opt/100%% sure/%%u\" --at-login"},
      {"/home/jörg/链/lanvex", "/home/jörg/链/lanvex --at-login"},
      {"/home/me/tab\there", "\"/home/me/tab\\there\" --at-login"},
      {"/home/me/line\nbreak", "\"/home/me/line\\nbreak\" --at-login"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const Result<std::string> exec = desktopEntryExec({c.program, std::string(atLoginFlag)});
    ASSERT_TRUE(exec) << exec.error().message;
    EXPECT_EQ(*exec, c.exec);
  }
  EXPECT_EQ(*desktopEntryExec({"/bin/x", ""}), "/bin/x \"\"");
  const Result<std::string> notText = desktopEntryExec({"/opt/\xff/lanvex"});
  ASSERT_FALSE(notText);
  EXPECT_EQ(notText.error().message, "a desktop entry cannot name /opt/\xEF\xBF\xBD/lanvex: not UTF-8 text");
}

TEST(LoginStart, TheAutostartEntryRunsTheProgramAtLogin) {
  const Result<std::string> entry = autostartDesktopEntry("/opt/My Chain/lanvex");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->starts_with("[Desktop Entry]\nType=Application\nName=Lanvex\n")) << *entry;
  EXPECT_NE(entry->find("\nExec=\"/opt/My Chain/lanvex\" --at-login\n"), std::string::npos) << *entry;
  EXPECT_EQ(activeDesktopEntryExec(*entry), "\"/opt/My Chain/lanvex\" --at-login");
}

TEST(LoginStart, OnlyTheMainGroupsExecCountsAndASkippedEntryHasNone) {
  struct Case {
    std::string entry;
    std::string exec;
  };
  const Case cases[] = {
      {"[Desktop Entry]\nExec=/bin/a --at-login\n", "/bin/a --at-login"},
      {"[Desktop Entry]\r\nExec = /bin/a --at-login\r\n", "/bin/a --at-login"},
      {"# Exec=/bin/a\n[Desktop Entry]\n#Exec=/bin/b\nName=x\n", ""},
      {"[Desktop Action x]\nExec=/bin/a\n", ""},
      {"[Desktop Entry]\nExec=/bin/a\n[Desktop Action x]\nExec=/bin/b\n", "/bin/a"},
      {"[Desktop Entry]\nExec=/bin/a\nHidden=true\n", ""},
      {"[Desktop Entry]\nHidden=false\nExec=/bin/a\n", "/bin/a"},
      {"[Desktop Entry]\nExec=/bin/a\nX-GNOME-Autostart-enabled=false\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(activeDesktopEntryExec(c.entry), c.exec);
  }
}

TEST(LoginStart, TheRunValueQuotesTheWholeProgramPath) {
  struct Case {
    std::string program;
    std::string command;
  };
  const Case cases[] = {
      {R"(C:\Users\me\AppData\Local\Lanvex\lanvex.exe)", R"("C:\Users\me\AppData\Local\Lanvex\lanvex.exe" --at-login)"},
      {R"(C:\Program Files\Lanvex\lanvex.exe)", R"("C:\Program Files\Lanvex\lanvex.exe" --at-login)"},
      // A REG_SZ value is not expanded: a percent sign stays as it is.
      {R"(C:\Users\me\100%PATH%\lanvex.exe)", R"("C:\Users\me\100%PATH%\lanvex.exe" --at-login)"},
      // A program on a network share.
      {R"(\\server\share\x y\lanvex.exe)", R"("\\server\share\x y\lanvex.exe" --at-login)"},
      {"C:\\Users\\J\xC3\xB6rg\\\xE9\x93\xBE\\lanvex.exe", "\"C:\\Users\\J\xC3\xB6rg\\\xE9\x93\xBE\\lanvex.exe\" --at-login"},
      {"C:\\it's & (this)\\lanvex.exe", "\"C:\\it's & (this)\\lanvex.exe\" --at-login"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const Result<std::string> command = windowsRunCommand(c.program);
    ASSERT_TRUE(command) << command.error().message;
    EXPECT_EQ(*command, c.command);
  }
  // No Windows path holds a double quote; one that did would end the name early.
  const Result<std::string> quoted = windowsRunCommand(R"(C:\a"b\lanvex.exe)");
  ASSERT_FALSE(quoted);
  EXPECT_EQ(quoted.error().message, "a program path cannot hold a double quote");
}

}  // namespace
}  // namespace lanvex
