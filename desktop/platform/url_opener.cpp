#include "platform/url_opener.h"

namespace lanvex {

Status openLocalFile(const std::filesystem::path& file) { return openUrl(localFileUrl(file)); }

std::string fileUrl(std::string_view host, std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string url = "file://" + std::string(host);
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/' || byte == ':';
    if (kept) {
      url += c;
    } else {
      url += '%';
      url += hex[byte >> 4];
      url += hex[byte & 0xF];
    }
  }
  return url;
}

}  // namespace lanvex
