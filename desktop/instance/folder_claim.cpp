#include "instance/folder_claim.h"

#include <utility>

#include "platform/file_reading.h"
#include "platform/file_removal.h"
#include "platform/private_file.h"

namespace lanvex {

std::string forwardingPage(const std::string& url) {
  // The address is a dashboard address (digits, letters and ":/?=." only): nothing in it needs
  // escaping. No referrer: the dashboard never learns where the page lay.
  return "<!DOCTYPE html>\n"
         "<html><head><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">\n"
         "<meta http-equiv=\"refresh\" content=\"0; url=" + url + "\">\n"
         "<title>Lanvex</title></head>\n"
         "<body><p><a href=\"" + url + "\">Open the Lanvex dashboard</a></p></body></html>\n";
}

Result<std::optional<FolderClaim>> FolderClaim::tryClaim(const std::filesystem::path& folder) {
  Result<std::optional<FileLock>> lock = FileLock::tryAcquire(folder / folderLockFileName);
  if (!lock) return lock.error();
  if (!*lock) return std::optional<FolderClaim>();
  FolderClaim claim(folder, std::move(**lock));
  // A holder that crashed could not remove its address; nobody may be sent to it.
  if (Status cleared = claim.withdrawAddress(); !cleared) return cleared.error();
  return std::optional<FolderClaim>(std::move(claim));
}

Status FolderClaim::publishAddress(const std::string& url) {
  if (Status page = atomicWritePrivateFile(dashboardPage(), forwardingPage(url)); !page) return page;
  return atomicWritePrivateFile(folder_ / dashboardAddressFileName, url);
}

Status FolderClaim::withdrawAddress() {
  const Status address = removeFile(folder_ / dashboardAddressFileName);
  const Status page = removeFile(dashboardPage());
  return address ? page : address;
}

FolderClaim::FolderClaim(FolderClaim&& other) noexcept
    : folder_(std::move(other.folder_)), lock_(std::exchange(other.lock_, std::nullopt)) {}

FolderClaim::~FolderClaim() {
  // Normally withdrawn at the start of the stop already; a failure then was logged there.
  if (lock_) static_cast<void>(withdrawAddress());
}

Error folderInUse(const std::filesystem::path& folder) { return Error{"another Lanvex is using " + pathText(folder)}; }

}  // namespace lanvex
