#include "instance/folder_claim.h"

#include <system_error>
#include <utility>

#include "platform/file_reading.h"
#include "platform/private_file.h"

namespace lanvex {

Result<std::optional<FolderClaim>> FolderClaim::tryClaim(const std::filesystem::path& folder) {
  Result<std::optional<FileLock>> lock = FileLock::tryAcquire(folder / folderLockFileName);
  if (!lock) return lock.error();
  if (!*lock) return std::optional<FolderClaim>();
  FolderClaim claim(folder, std::move(**lock));
  // A holder that crashed could not remove its address; nobody may be sent to it.
  claim.forgetAddress();
  return std::optional<FolderClaim>(std::move(claim));
}

Status FolderClaim::publishAddress(const std::string& url) {
  return atomicWritePrivateFile(folder_ / dashboardAddressFileName, url);
}

void FolderClaim::forgetAddress() {
  std::error_code ignored;
  std::filesystem::remove(folder_ / dashboardAddressFileName, ignored);
}

FolderClaim::FolderClaim(FolderClaim&& other) noexcept
    : folder_(std::move(other.folder_)), lock_(std::exchange(other.lock_, std::nullopt)) {}

FolderClaim::~FolderClaim() {
  if (lock_) forgetAddress();
}

Error folderInUse(const std::filesystem::path& folder) { return Error{"another Lanvex is using " + pathText(folder)}; }

}  // namespace lanvex
