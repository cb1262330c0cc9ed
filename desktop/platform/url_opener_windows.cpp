#include "platform/url_opener.h"

#include <algorithm>

#include "platform/extended_path.h"
#include "platform/process.h"
#include "platform/wide_text.h"

namespace lanvex {

Status openUrl(const std::string& url) {
  return ChildProcess::startDetached("rundll32", {"url.dll,FileProtocolHandler", url});
}

std::string localFileUrl(const std::filesystem::path& file) {
  // The extended-length form is the absolute path with every "." and ".." resolved; its prefix is
  // the launcher's own, which no browser knows.
  std::wstring full = extendedPath(file);
  std::wstring host;
  if (full.starts_with(LR"(\\?\UNC\)")) {
    full.erase(0, 8);
    const auto end = std::min(full.find(L'\\'), full.size());
    host = full.substr(0, end);
    full.erase(0, end);
  } else if (full.starts_with(LR"(\\?\)")) {
    full.replace(0, 4, L"\\");
  }
  std::replace(full.begin(), full.end(), L'\\', L'/');
  return fileUrl(utf16ToUtf8(host), utf16ToUtf8(full));
}

}  // namespace lanvex
