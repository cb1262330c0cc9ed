// One launcher per folder: the manager claims its data root, and every launcher claims the chain
// data directory its engines run in, before it starts anything there. While its dashboard serves,
// the holder leaves its address beside the lock, and a page that forwards a browser to that
// address, so that a second start can send the user to it instead of starting a second server and
// second engines on the same files. The page lets a browser be opened without the dashboard token
// on any command line: the folder is owner-only, and so are both files. Both go as soon as the
// holder begins to stop, so that nobody is sent to a dashboard that is going away.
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
inline constexpr std::string_view dashboardPageFileName = "dashboard.html";

// The page that sends a browser on to `url` (a dashboard address): a refresh at once, and a link
// for a browser that does not follow it.
std::string forwardingPage(const std::string& url);

class FolderClaim {
 public:
  // Takes the folder's lock and clears an address and a page left by a holder that crashed;
  // nullopt when another launcher holds the folder. A leftover that cannot be removed fails the
  // claim with its removal error: a second start would be sent to a dashboard that is gone.
  static Result<std::optional<FolderClaim>> tryClaim(const std::filesystem::path& folder);

  // Writes the forwarding page to `url`, then the address, owner-only: whoever finds the address
  // finds its page too.
  Status publishAddress(const std::string& url);

  // Removes the address, then the page; answers the first removal that failed, once both were tried.
  Status withdrawAddress();

  // Where the forwarding page of `folder`'s holder is.
  static std::filesystem::path dashboardPage(const std::filesystem::path& folder) {
    return folder / dashboardPageFileName;
  }
  std::filesystem::path dashboardPage() const { return dashboardPage(folder_); }

  FolderClaim(FolderClaim&& other) noexcept;
  FolderClaim& operator=(FolderClaim&&) = delete;
  ~FolderClaim();  // withdraws the address, then lets the folder go

 private:
  FolderClaim(std::filesystem::path folder, FileLock lock) : folder_(std::move(folder)), lock_(std::move(lock)) {}
  std::filesystem::path folder_;
  std::optional<FileLock> lock_;  // empty once moved from
};

// The error a start gets when the folder's holder never says where its dashboard is.
Error folderInUse(const std::filesystem::path& folder);

}  // namespace lanvex
