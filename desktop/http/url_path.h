// Percent-encoding of URL paths, as the router and the path checks read and write them, and the
// parameters of a query.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanvex::http {

// Decodes every %XX escape; nothing when an escape is broken.
std::optional<std::string> decodePercent(std::string_view path);

// Escapes a decoded path for a Location header: letters, digits, "-_.~" and "$&+,/:;=@" stay,
// every other byte becomes %XX.
std::string escapePath(std::string_view path);

// The clean form of a request path: rooted, without repeated slashes, "." or ".." segments,
// keeping a trailing slash.
std::string cleanRequestPath(std::string_view path);

// The value of the first parameter `name` in a query ("page=2&after=7"), as written; nothing when
// the query has none.
std::optional<std::string_view> queryParameter(std::string_view query, std::string_view name);

}  // namespace lanvex::http
