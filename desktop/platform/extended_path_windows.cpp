#include "platform/extended_path.h"

namespace lanvex {

namespace {

// A share's path ("\\server\share\...", as a redirected roaming folder has) is absolute, but
// MinGW's library takes it for one on the current drive, and its normal form drops a separator.
bool namesAShare(const std::wstring& text) {
  const auto separator = [](wchar_t character) { return character == L'\\' || character == L'/'; };
  return text.size() > 2 && separator(text[0]) && separator(text[1]);
}

// What follows the share's two separators is made normal on its own.
std::wstring extendedSharePath(const std::wstring& text) {
  std::wstring share = std::filesystem::path(text.substr(2)).lexically_normal().make_preferred().native();
  if (share.size() > 1 && share.ends_with(L'\\')) share.pop_back();
  return LR"(\\?\UNC\)" + share;
}

}  // namespace

std::wstring extendedPath(const std::filesystem::path& path) {
  std::wstring text = path.native();
  // An empty path names nothing; made absolute it would name the working directory.
  if (text.empty()) return text;
  if (text.starts_with(LR"(\\?\)") || text.starts_with(LR"(\\.\)")) return text;
  if (namesAShare(text)) return extendedSharePath(text);
  std::filesystem::path absolute = path;
  if (!path.is_absolute()) {
    // Joined by hand: the system's own full-path call would turn a last element named CON into
    // the console device.
    std::error_code ignored;
    absolute = std::filesystem::current_path(ignored) / path;
    if (namesAShare(absolute.native())) return extendedSharePath(absolute.native());
    if (!absolute.is_absolute()) return text;
  }
  text = absolute.lexically_normal().make_preferred().native();
  if (text.size() > 3 && text.ends_with(L'\\')) text.pop_back();
  return LR"(\\?\)" + text;
}

}  // namespace lanvex
