#include "install/windows_file_names.h"

#include <algorithm>
#include <string>

#include "util/text.h"

namespace lanvex {

namespace {

bool isDeviceName(std::string_view element) {
  // Windows reads "nul.exe" and "COM1.tar.gz" as the device too: only the part before the first dot counts.
  const std::string stem = asciiLower(element.substr(0, element.find('.')));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' && stem[3] <= '9';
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
