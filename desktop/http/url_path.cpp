#include "http/url_path.h"

#include "util/clean_path.h"
#include "util/text.h"

namespace lanvex::http {

std::optional<std::string> decodePercent(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out += path[i];
      continue;
    }
    if (i + 2 >= path.size()) return std::nullopt;
    const int high = hexDigitValue(path[i + 1]);
    const int low = hexDigitValue(path[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string escapePath(std::string_view path) {
  static const char hexDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_.~$&+,/:;=@").find(c) != std::string_view::npos;
    if (keep) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += hexDigits[byte >> 4];
      out += hexDigits[byte & 0xF];
    }
  }
  return out;
}

std::string cleanRequestPath(std::string_view path) {
  if (path.empty()) return "/";
  std::string rooted;
  if (path.front() != '/') rooted = '/';
  rooted.append(path);
  std::string clean = cleanPath(rooted);
  if (rooted.back() == '/' && clean != "/") clean += '/';
  return clean;
}

std::optional<std::string_view> queryParameter(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') return pair.substr(name.size() + 1);
  }
  return std::nullopt;
}

}  // namespace lanvex::http
