#include "platform/login_start.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/test_environment.h"
#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

// A home and a configuration directory of the test's own; XDG_CONFIG_HOME unset unless a test sets it.
class LoginStartTest : public ::testing::Test {
 protected:
  const testing::TemporaryDirectory temporary_{"lanvex-login"};
  const std::filesystem::path home_ = temporary_.path() / "home";
  const std::filesystem::path program_ = temporary_.path() / "My Chain" / "lanvex";
  ScopedEnvironmentVariable homeVariable_{"HOME", home_.string()};
  ScopedEnvironmentVariable configVariable_{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(LoginStartTest, TheEntryIsWrittenOwnerOnlyAndRemovedWhereTheConfigurationDirectoryIs) {
  const std::filesystem::path config = temporary_.path() / "config";
  struct Case {
    std::optional<std::string> configHome;
    std::filesystem::path entry;
  };
  const Case cases[] = {
      {std::nullopt, home_ / ".config" / "autostart" / "lanvex.desktop"},
      {config.string(), config / "autostart" / "lanvex.desktop"},
      // A relative XDG_CONFIG_HOME is no configuration directory at all.
      {"relative/config", home_ / ".config" / "autostart" / "lanvex.desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configHome.value_or("(unset)"));
    const ScopedEnvironmentVariable configHome("XDG_CONFIG_HOME", c.configHome);
    EXPECT_FALSE(*loginStartEnabled(program_));
    ASSERT_TRUE(enableLoginStart(program_));
    EXPECT_TRUE(*loginStartEnabled(program_));
    EXPECT_EQ(testing::contentsOf(c.entry), *autostartDesktopEntry(program_.string()));
    EXPECT_EQ(testing::modeOf(c.entry), 0600u);
    // Nothing but the entry is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(c.entry.parent_path()), {}), 1);
    // Enabled twice is one entry still.
    ASSERT_TRUE(enableLoginStart(program_));
    ASSERT_TRUE(disableLoginStart(program_));
    EXPECT_FALSE(std::filesystem::exists(c.entry));
    EXPECT_FALSE(*loginStartEnabled(program_));
    // Nothing to remove is no failure.
    EXPECT_TRUE(disableLoginStart(program_));
  }
}

TEST_F(LoginStartTest, AnotherProgramsOrASkippedEntryIsNotOursAndIsLeftAlone) {
  const std::filesystem::path entry = home_ / ".config" / "autostart" / "lanvex.desktop";
  std::filesystem::create_directories(entry.parent_path());
  const std::string stranger = "[Desktop Entry]\nType=Application\nExec=/usr/bin/lanvex\n";
  const std::string otherCopy = *autostartDesktopEntry("/elsewhere/lanvex");
  const std::string skipped = *autostartDesktopEntry(program_.string()) + "Hidden=true\n";
  for (const std::string& text : {stranger, otherCopy, skipped}) {
    SCOPED_TRACE(text);
    testing::writeFile(entry, text);
    EXPECT_FALSE(*loginStartEnabled(program_));
    ASSERT_TRUE(disableLoginStart(program_));
    EXPECT_EQ(testing::contentsOf(entry), text);
  }
  // Switched on here, the entry becomes this program's.
  ASSERT_TRUE(enableLoginStart(program_));
  EXPECT_TRUE(*loginStartEnabled(program_));
  EXPECT_FALSE(*loginStartEnabled("/elsewhere/lanvex"));
}

TEST_F(LoginStartTest, ALinkAtTheEntrysPathIsNeverFollowed) {
  const std::filesystem::path entry = home_ / ".config" / "autostart" / "lanvex.desktop";
  const std::filesystem::path target = temporary_.path() / "target.desktop";
  const std::string ours = *autostartDesktopEntry(program_.string());
  testing::writeFile(target, ours);
  std::filesystem::create_directories(entry.parent_path());
  std::filesystem::create_symlink(target, entry);
  // A link is nobody's entry: it is not read as ours, and switching off leaves it and its target.
  EXPECT_FALSE(*loginStartEnabled(program_));
  ASSERT_TRUE(disableLoginStart(program_));
  EXPECT_TRUE(std::filesystem::is_symlink(entry));
  // Switching on puts a file of ours in the link's place; what it led to stays as it was.
  testing::writeFile(target, "unrelated\n");
  ASSERT_TRUE(enableLoginStart(program_));
  EXPECT_FALSE(std::filesystem::is_symlink(entry));
  EXPECT_EQ(testing::contentsOf(entry), ours);
  EXPECT_EQ(testing::contentsOf(target), "unrelated\n");
}

TEST_F(LoginStartTest, NoConfigurationDirectoryIsAnError) {
  const ScopedEnvironmentVariable noHome("HOME", std::nullopt);
  const Result<bool> enabled = loginStartEnabled(program_);
  ASSERT_FALSE(enabled);
  EXPECT_EQ(enabled.error().message, "neither $XDG_CONFIG_HOME nor $HOME are defined");
  EXPECT_FALSE(enableLoginStart(program_));
}

}  // namespace
}  // namespace lanvex
