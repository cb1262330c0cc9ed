/*
 * Runs restrictEntriesToOwner over real files in a temporary folder and checks either the exact
 * refusal message or the permission bits left behind. Each case lays its entries first, the walk
 * runs once, and then the result is compared. Cases that need a file of another user run only as
 * root and are skipped otherwise.
 */
#include "platform/owned_entries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::modeOf;
using testing::TemporaryDirectory;
using testing::writeFile;

constexpr uid_t stranger = 64123;  // no user of this machine

// The separate chmod sets the mode exactly, whatever the umask would have taken away at creation.
void makeFile(const std::filesystem::path& path, mode_t mode) {
  writeFile(path, "x");
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

void makeFolder(const std::filesystem::path& path, mode_t mode) {
  std::filesystem::create_directory(path);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Uses lchown so that a link itself changes hands; chown would follow it, and the link to
// "elsewhere" leads nowhere.
void giveAway(const std::filesystem::path& path) { ASSERT_EQ(::lchown(path.c_str(), stranger, stranger), 0); }

TEST(OwnedEntries, WhatOthersLeftIsRefusedAndTheUsersOwnIsMadeOwnerOnly) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> lay;
    const char* refused;  // the entry named in the refusal, or nullptr when the folder passes
    bool needsRoot;
  };
  const Case cases[] = {
      {"the user's own loose files and folders",
       [](const auto& folder) {
         makeFile(folder / "node.log", 0644);
         // A folder with mode 0777 passes and becomes 0700: only entries that are not folders are
         // refused for being writable by everyone.
         makeFolder(folder / "wallet", 0777);
         makeFile(folder / "wallet" / "primary.keys", 0640);
         makeFile(folder / "wallet" / "engine", 0755);
       },
       nullptr, false},
      {"a file anyone may write to", [](const auto& folder) { makeFile(folder / "lanvex.lock", 0666); }, "lanvex.lock",
       false},
      {"the same, deep inside",
       [](const auto& folder) {
         makeFolder(folder / "chain", 0700);
         makeFolder(folder / "chain" / "lmdb", 0700);
         // The last digit of 0602 holds the write bit for others, which is enough for a refusal
         // even though both folders above are 0700.
         makeFile(folder / "chain" / "lmdb" / "data.mdb", 0602);
       },
       "chain/lmdb/data.mdb", false},
      {"the user's own link, not followed",
       [](const auto& folder) { std::filesystem::create_symlink("/etc/passwd", folder / "wallet.log"); }, nullptr, false},
      {"another user's lock file",
       [](const auto& folder) {
         makeFile(folder / "lanvex.lock", 0600);
         giveAway(folder / "lanvex.lock");
       },
       "lanvex.lock", true},
      {"another user's wallet folder, with the user's file in it",
       [](const auto& folder) {
         // The folder is judged before its content, so the refusal names "wallet" and not the file
         // in it.
         makeFolder(folder / "wallet", 0777);
         makeFile(folder / "wallet" / "primary.keys", 0600);
         giveAway(folder / "wallet");
       },
       "wallet", true},
      {"another user's link",
       [](const auto& folder) {
         std::filesystem::create_symlink("elsewhere", folder / "dashboard-address");
         giveAway(folder / "dashboard-address");
       },
       "dashboard-address", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;  // only root can give a file to another user
    TemporaryDirectory folder("lanvex-owned");
    // A failed ASSERT inside a helper only leaves that helper, so this check is what stops the
    // test when the layout went wrong.
    ASSERT_NO_FATAL_FAILURE(c.lay(folder.path()));
    const Status restricted = restrictEntriesToOwner(folder.path());
    if (c.refused != nullptr) {
      ASSERT_FALSE(restricted);
      EXPECT_EQ(restricted.error().message, "another user's file is in the data folder: " + (folder.path() / c.refused).string());
      continue;
    }
    ASSERT_TRUE(restricted) << restricted.error().message;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      if (entry.is_symlink()) continue;
      EXPECT_EQ(modeOf(entry.path()) & 077, 0u) << entry.path();
    }
  }
  // Run as root, a chmod through wallet.log would have turned 0644 into 0600 here.
  EXPECT_EQ(modeOf("/etc/passwd"), 0644u) << "a link's target is not the folder's";
}

// The mode is masked with 07700, so 0755 becomes 0700 and the engine stays executable, while 0640
// becomes 0600.
TEST(OwnedEntries, OwnerBitsStayAsTheyWere) {
  TemporaryDirectory folder("lanvex-owned");
  makeFile(folder.path() / "engine", 0755);
  makeFile(folder.path() / "log", 0640);
  ASSERT_TRUE(restrictEntriesToOwner(folder.path()));
  EXPECT_EQ(modeOf(folder.path() / "engine"), 0700u);
  EXPECT_EQ(modeOf(folder.path() / "log"), 0600u);
}

}  // namespace
}  // namespace lanvex
