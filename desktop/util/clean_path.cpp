#include "util/clean_path.h"

#include <vector>

namespace lanvex {

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> elements;
  std::size_t leadingParents = 0;  // ".." that cannot be resolved in a relative path
  std::size_t position = 0;
  while (position <= path.size()) {
    const std::size_t end = std::min(path.find('/', position), path.size());
    const std::string_view element = path.substr(position, end - position);
    position = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!elements.empty()) {
        elements.pop_back();
      } else if (!rooted) {
        ++leadingParents;
      }
      continue;
    }
    elements.push_back(element);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < leadingParents; ++i) out += i == 0 ? ".." : "/..";
  for (const auto element : elements) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += element;
  }
  return out.empty() ? "." : out;
}

}  // namespace lanvex
