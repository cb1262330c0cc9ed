#include "install/windows_file_names.h"

#include <algorithm>
#include <array>

namespace lanvex {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool isDeviceName(std::string_view element) {
  // Windows reads "nul.exe" and "COM1.tar.gz" as the device too: only the part before the first dot counts.
  const std::string_view stem = element.substr(0, element.find('.'));
  static constexpr std::array<std::string_view, 4> fixed{"con", "prn", "aux", "nul"};
  if (std::any_of(fixed.begin(), fixed.end(), [&](std::string_view device) { return equalIgnoringCase(stem, device); })) return true;
  return stem.size() == 4 && (equalIgnoringCase(stem.substr(0, 3), "com") || equalIgnoringCase(stem.substr(0, 3), "lpt")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

bool isSafeElement(std::string_view element) {
  if (element.empty() || element.back() == '.' || element.back() == ' ') return false;
  const bool forbidden = std::any_of(element.begin(), element.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
  });
  return !forbidden && !isDeviceName(element);
}

}  // namespace

bool isWindowsSafeName(std::string_view name) {
  for (std::size_t start = 0;;) {
    const std::size_t slash = name.find('/', start);
    if (!isSafeElement(name.substr(start, slash - start))) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool isWindowsPlatformKey(std::string_view platformKey) { return platformKey.starts_with("windows-"); }

}  // namespace lanvex
