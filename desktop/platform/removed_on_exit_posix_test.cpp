/*
 * Checks with a real tmpfs mount that a failed clean-up reaches standard error, and that the same
 * clean-up succeeds once the mount is detached.
 */
#include "platform/removed_on_exit.h"

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

#include <gtest/gtest.h>

#include "support/file_helpers.h"
#include "support/temporary_directory.h"

namespace lanvex {
namespace {

// A mount point inside the temporary cannot be removed: the clean-up says so instead of
// dropping it.
TEST(RemovedOnExit, WhatCannotBeRemovedIsLogged) {
  testing::TemporaryDirectory directory;
  const auto temporary = directory.path() / ".install-x";
  std::filesystem::create_directories(temporary / "busy");
  // Mounting needs privileges, so a run as an ordinary user normally skips here.
  if (::mount("tmpfs", (temporary / "busy").c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "this machine does not let the test mount a small tmpfs: " << std::strerror(errno);
  }
  ::testing::internal::CaptureStderr();
  { RemovedOnExit cleanup(temporary); }
  const std::string logged = ::testing::internal::GetCapturedStderr();
  ::umount2((temporary / "busy").c_str(), MNT_DETACH);
  // Matches up to the colon only, leaving the reason after it open; the path must be exact.
  EXPECT_NE(logged.find("could not remove " + temporary.string() + ": "), std::string::npos) << logged;

  { RemovedOnExit cleanup(temporary); }
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

}  // namespace
}  // namespace lanvex
