#include "install/install_turn.h"

#include "install/chain_installation.h"
#include "platform/private_directories.h"

namespace lanvex {

Result<FileLock> waitForInstallTurn(const std::filesystem::path& managerDataRoot, std::string_view ticker,
                                    const std::function<bool()>& cancelled) {
  const std::filesystem::path chainDirectory = chainVersionsDirectory(managerDataRoot, ticker).parent_path();
  if (Status created = createPrivateDirectories(chainDirectory); !created) return created.error();
  return FileLock::acquire(chainDirectory / installLockFileName, cancelled);
}

}  // namespace lanvex
