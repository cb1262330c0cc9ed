#include "platform/extended_path.h"

namespace lanvex {

std::wstring extendedPath(const std::filesystem::path& path) {
  std::wstring text = path.native();
  // An empty path names nothing; made absolute it would name the working directory.
  if (text.empty()) return text;
  if (text.starts_with(LR"(\\?\)") || text.starts_with(LR"(\\.\)")) return text;
  std::filesystem::path absolute = path;
  if (!path.is_absolute()) {
    // Joined by hand: the system's own full-path call would turn a last element named CON into
    // the console device.
    std::error_code ignored;
    absolute = std::filesystem::current_path(ignored) / path;
    if (!absolute.is_absolute()) return text;
  }
  text = absolute.lexically_normal().make_preferred().native();
  if (text.size() > 3 && text.ends_with(L'\\')) text.pop_back();
  if (text.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + text.substr(2);
  return LR"(\\?\)" + text;
}

}  // namespace lanvex
