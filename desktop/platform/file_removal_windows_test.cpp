// Removing a file on Windows: names beyond the 260-character limit or named like devices, and a
// file that a scanner holds open for a moment.
#include "platform/file_removal.h"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/extended_path.h"
#include "platform/file_reading.h"
#include "platform/file_status.h"
#include "platform/private_directories.h"
#include "platform/private_file.h"
#include "platform/windows_headers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

// Another program's handle on a file that shares reading only, as a scanner's may.
HANDLE holdOpen(const std::filesystem::path& path) {
  return CreateFileW(extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(WindowsRemoveFile, LongPathsAndDeviceNamesAreRemovedAsWritten) {
  testing::TemporaryDirectory directory;
  std::filesystem::path deep = directory.path();
  for (int level = 0; level < 5; ++level) deep /= std::string(60, static_cast<char>('a' + level));
  ASSERT_GT(deep.native().size(), 300u);
  for (const auto& file : {deep / "dashboard-address", directory.path() / "CON" / "AUX"}) {
    SCOPED_TRACE(pathText(file));
    ASSERT_TRUE(createPrivateDirectories(file.parent_path()));
    ASSERT_TRUE(atomicWritePrivateFile(file, "x"));
    ASSERT_EQ(entryKindWithoutFollowing(file), EntryKind::regularFile);
    const Status removed = removeFile(file);
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(entryKindWithoutFollowing(file), EntryKind::missing);
  }
}

TEST(WindowsRemoveFile, AFileHeldOpenForAMomentIsRemovedOnceLetGo) {
  testing::TemporaryDirectory directory;
  const auto file = directory.path() / "dashboard-address";
  ASSERT_TRUE(atomicWritePrivateFile(file, "x"));
  HANDLE held = holdOpen(file);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto release = std::async(std::launch::async, [held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CloseHandle(held);
  });
  const Status removed = removeFile(file);
  release.get();
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_EQ(entryKindWithoutFollowing(file), EntryKind::missing);

  // Held for good: the system's words after the wait, never a silent success.
  ASSERT_TRUE(atomicWritePrivateFile(file, "x"));
  held = holdOpen(file);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Status refused = removeFile(file);
  CloseHandle(held);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("remove " + pathText(file) + ": ")) << refused.error().message;
  EXPECT_EQ(entryKindWithoutFollowing(file), EntryKind::regularFile);
}

}  // namespace
}  // namespace lanvex
