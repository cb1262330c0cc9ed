#include "chain/engine_file.h"

#include "platform/file_status.h"
#include "platform/platform_key.h"

namespace lanvex {

Result<std::filesystem::path> engineExecutable(const std::filesystem::path& binDir, const std::string& baseName) {
  const std::string fileName = baseName + std::string(engineExecutableSuffix);
  const auto path = binDir / fileName;
  if (entryKindWithoutFollowing(path) == EntryKind::regularFile) return path;
  return Error{"the signed " + fileName + " engine is missing from " + binDir.string()};
}

}  // namespace lanvex
