// Lexical path cleaning with slash separators: the shortest equivalent path, resolving
// repeated separators, "." and ".." elements and trailing separators, without touching the disk.
#pragma once

#include <string>
#include <string_view>

namespace lanvex {

// "" becomes "."; a rooted path stays rooted and ".." at the root is dropped; the result never
// ends in a separator unless it is the root itself.
std::string cleanPath(std::string_view path);

}  // namespace lanvex
