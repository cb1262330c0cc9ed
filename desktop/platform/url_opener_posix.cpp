#include "platform/url_opener.h"

#include "platform/process.h"

namespace lanvex {

Status openUrl(const std::string& url) {
#if defined(__APPLE__)
  return ChildProcess::startDetached("open", {url});
#else
  return ChildProcess::startDetached("xdg-open", {url});
#endif
}

std::string localFileUrl(const std::filesystem::path& file) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
  return fileUrl("", (absolute.empty() ? file : absolute).native());
}

}  // namespace lanvex
