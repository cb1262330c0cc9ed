// Where the manager keeps its catalogue and installed chains.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "util/result.h"

namespace lanvex {

// `Lanvex` in the user's configuration directory, or LANVEX_MANAGER_DATA_DIR in clean form when
// that is set and not empty; it must then be absolute. Only computes the path.
Result<std::filesystem::path> managerDataRoot();

// The same rule from its two inputs: the configuration directory (or its error) and the
// variable's value (nullopt when unset).
Result<std::filesystem::path> managerDataRootFrom(const Result<std::filesystem::path>& configDir,
                                                  const std::optional<std::string>& overrideValue);

}  // namespace lanvex
