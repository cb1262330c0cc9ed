#include "platform/file_lock.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/temporary_directory.h"

namespace lanvex {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryDirectory;

TEST(FileLock, OneHolderAtATimeUntilItLetsGo) {
  TemporaryDirectory directory;
  const auto path = directory.path() / "lanvex.lock";
  auto first = FileLock::tryAcquire(path);
  ASSERT_TRUE(first && *first) << (first ? "" : first.error().message);
  // A second open of the same file conflicts, also within one process.
  auto second = FileLock::tryAcquire(path);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);

  // A waiter gives up when asked to, then gets the lock once it is free.
  int asked = 0;
  auto cancelled = FileLock::acquire(path, [&] { return ++asked == 3; }, 1ms);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message, "cancelled");

  std::atomic<bool> released = false;
  std::thread releaser([&] {
    std::this_thread::sleep_for(100ms);
    released = true;
    first->reset();
  });
  auto waited = FileLock::acquire(path, {}, 5ms);
  releaser.join();
  ASSERT_TRUE(waited) << waited.error().message;
  EXPECT_TRUE(released);

  // Moving the lock keeps it held; destroying the last holder frees it.
  std::optional<FileLock> moved(std::move(*waited));
  EXPECT_FALSE(*FileLock::tryAcquire(path));
  moved.reset();
  EXPECT_TRUE(*FileLock::tryAcquire(path));
}

TEST(FileLock, AMissingFolderIsAnError) {
  TemporaryDirectory directory;
  const auto tried = FileLock::tryAcquire(directory.path() / "missing" / "lanvex.lock");
  ASSERT_FALSE(tried);
  EXPECT_EQ(tried.error().message.rfind("open ", 0), 0u) << tried.error().message;
}

}  // namespace
}  // namespace lanvex
