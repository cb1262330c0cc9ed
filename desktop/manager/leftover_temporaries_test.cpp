/*
 * Builds a data root on disk with leftovers and lookalikes, runs the cleanup and checks what
 * remains. It covers a chain whose install turn is held, a later run once that turn is free, and a
 * root that doesn't exist.
 */
#include "manager/leftover_temporaries.h"

#include <gtest/gtest.h>

#include "install/install_turn.h"
#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using testing::TemporaryDirectory;

// Creates the parent folders too, so a path such as ".install-y2/bin/noded" yields a leftover
// directory with contents, which a plain single-entry removal couldn't delete.
void place(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  testing::writeFile(path, "x");
}

TEST(LeftoverTemporaries, RemovesWhatCrashedRunsLeftAndNothingElse) {
  TemporaryDirectory directory;
  const auto root = directory.path() / "root";
  const auto lva = root / "chains" / "LVA" / "versions";
  const auto lvb = root / "chains" / "LVB" / "versions";
  const std::filesystem::path leftovers[] = {
      root / ".lanvex-a1b2", lva / ".download-x1", lva / ".install-y2" / "bin" / "noded", lva / ".lanvex-z3",
  };
  // Temporary-looking names are kept when they lie inside a finished version or in the chain's
  // data, because only direct children of the root and of each versions folder are candidates.
  const std::filesystem::path kept[] = {
      root / "catalog.json",
      lva / "0123abcd" / "installed.json",
      lva / "0123abcd" / "bin" / ".install-inside-a-version",
      root / "chains" / "LVA" / "data" / ".download-in-the-chain-data",
      root / ".download-",  // the prefix alone is nobody's temporary
      lvb / ".download-of-an-install-running-beside",
      directory.path() / "outside" / "kept",
  };
  for (const auto& path : leftovers) place(path);
  for (const auto& path : kept) place(path);
  if (testing::symbolicLinksCanBeMade) {
    // A link is taken away itself; what it points to stays.
    std::filesystem::create_directory_symlink(directory.path() / "outside", lva / ".install-link");
  }

  {
    // A native install of LVB holds its turn while the manager starts.
    const auto lvbTurn = waitForInstallTurn(root, "LVB", {});
    // The turn must really be held here, or the kept LVB download would prove nothing. It is
    // released at the end of this block, which the second cleanup below relies on.
    ASSERT_TRUE(lvbTurn);
    removeLeftoverTemporaries(root);
  }
  EXPECT_FALSE(std::filesystem::exists(root / ".lanvex-a1b2"));
  EXPECT_FALSE(std::filesystem::exists(lva / ".download-x1"));
  EXPECT_FALSE(std::filesystem::exists(lva / ".install-y2"));
  EXPECT_FALSE(std::filesystem::exists(lva / ".lanvex-z3"));
  // Looks at the link itself. Following it would report false for a link left dangling and hide
  // that it was still there.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(lva / ".install-link")));
  for (const auto& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;

  // Once the install is over, its leftovers go at the next start.
  removeLeftoverTemporaries(root);
  // The same file survived the first run, so the held turn alone made the difference.
  EXPECT_FALSE(std::filesystem::exists(lvb / ".download-of-an-install-running-beside"));
}

// The cleanup must neither throw on the missing folder nor create it.
TEST(LeftoverTemporaries, AMissingRootIsNothingToDo) {
  TemporaryDirectory directory;
  removeLeftoverTemporaries(directory.path() / "missing");
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "missing"));
}

}  // namespace
}  // namespace lanvex
