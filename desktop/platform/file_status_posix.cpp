#include "platform/file_status.h"

namespace lanvex {

EntryKind entryKindWithoutFollowing(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  switch (status.type()) {
    case std::filesystem::file_type::not_found: return EntryKind::missing;
    case std::filesystem::file_type::directory: return EntryKind::directory;
    case std::filesystem::file_type::regular: return EntryKind::regularFile;
    case std::filesystem::file_type::none: return EntryKind::unreadable;
    default: return error ? EntryKind::unreadable : EntryKind::other;
  }
}

}  // namespace lanvex
