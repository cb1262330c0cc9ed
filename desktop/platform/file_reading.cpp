#include "platform/file_reading.h"

#include "platform/file_status.h"

namespace lanvex {

std::string pathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

Result<std::optional<std::string>> readKeptFile(const std::filesystem::path& path, std::size_t limit) {
  FileReadResult read = readFilePrefix(path, limit + 1);
  if (read.failure) {
    if (read.failure->stage == ReadStage::open && entryKindWithoutFollowing(path) == EntryKind::missing) {
      return std::optional<std::string>();
    }
    return read.failure->error;
  }
  if (read.bytes.size() > limit) return Error{"read " + pathText(path) + ": longer than " + std::to_string(limit) + " bytes"};
  return std::optional<std::string>(std::move(read.bytes));
}

}  // namespace lanvex
