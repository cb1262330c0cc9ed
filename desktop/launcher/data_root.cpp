#include "launcher/data_root.h"

#include "platform/paths.h"

namespace lanvex {

Result<std::filesystem::path> managerDataRootFrom(const Result<std::filesystem::path>& configDir,
                                                  const std::optional<std::string>& overrideValue) {
  // The configuration directory must be known even when the variable replaces it.
  if (!configDir) return configDir.error();
  if (!overrideValue || overrideValue->empty()) return *configDir / "Lanvex";
  const std::filesystem::path root(*overrideValue);
  if (!root.is_absolute()) return Error{"LANVEX_MANAGER_DATA_DIR must be an absolute path"};
  return cleanFilePath(root);
}

Result<std::filesystem::path> managerDataRoot() {
  return managerDataRootFrom(userConfigDir(), environmentVariable("LANVEX_MANAGER_DATA_DIR"));
}

}  // namespace lanvex
