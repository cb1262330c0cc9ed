// One launcher per folder: the manager claims its data root, and every launcher claims the chain
// data directory its engines run in, before it starts anything there. The holder leaves its
// dashboard address beside the lock, so that a second start can send the user to it instead of
// starting a second server and second engines on the same files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_lock.h"
#include "util/result.h"

namespace lanvex {

inline constexpr std::string_view folderLockFileName = "lanvex.lock";
inline constexpr std::string_view dashboardAddressFileName = "dashboard-address";

class FolderClaim {
 public:
  // Takes the folder's lock and clears an address left by a holder that crashed; nullopt when
  // another launcher holds the folder.
  static Result<std::optional<FolderClaim>> tryClaim(const std::filesystem::path& folder);

  // Writes the dashboard address beside the lock, owner-only.
  Status publishAddress(const std::string& url);

  FolderClaim(FolderClaim&& other) noexcept;
  FolderClaim& operator=(FolderClaim&&) = delete;
  ~FolderClaim();  // removes the address, then lets the folder go

 private:
  FolderClaim(std::filesystem::path folder, FileLock lock) : folder_(std::move(folder)), lock_(std::move(lock)) {}
  void forgetAddress();
  std::filesystem::path folder_;
  std::optional<FileLock> lock_;  // empty once moved from
};

// The error a start gets when the folder's holder never says where its dashboard is.
Error folderInUse(const std::filesystem::path& folder);

}  // namespace lanvex
