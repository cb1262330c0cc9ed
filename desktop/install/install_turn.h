// Installs of one chain take turns, whether the manager or a native install command runs them:
// two at once would race each other's rename into the same version directory. The second one
// waits; when its turn comes, the version is usually complete and is simply used.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/file_lock.h"
#include "util/result.h"

namespace lanvex {

// The lock file directly inside chains/TICKER.
inline constexpr std::string_view installLockFileName = "install.lock";

// Waits for the chain's install turn (creating chains/TICKER owner-only when needed); the turn is
// held for as long as the answered lock lives. Fails with "cancelled" once `cancelled` says so.
Result<FileLock> waitForInstallTurn(const std::filesystem::path& managerDataRoot, std::string_view ticker,
                                    const std::function<bool()>& cancelled);

}  // namespace lanvex
