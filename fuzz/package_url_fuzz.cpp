// Feeds arbitrary text to the package URL rule, which stands between a signed catalogue and the
// address a download is made from, and checks that the plain form it recognises without a parser
// is one that the parser accepts too.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/package_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  if (lanvex::validatePackageURL(url, "publisher.test")) {
    // An accepted URL names exactly the publisher's host over https, under the package path.
    constexpr std::string_view prefix = "://publisher.test/pow/catalog/v1/packages/";
    const auto scheme = url.find("://");
    if (scheme != 5 || url.substr(scheme, prefix.size()) != prefix) __builtin_trap();
    if (url.find("..") != std::string_view::npos) __builtin_trap();
    // An empty query or fragment carries nothing and is dropped by the parser; any other is refused.
    const auto rest = url.substr(std::min(url.find_first_of("?#"), url.size()));
    if (rest != "" && rest != "?" && rest != "#" && rest != "?#") __builtin_trap();
  }
  // Whatever host the text names is tried as the publisher's host as well, so that hosts of every
  // shape meet the plain form's rule for hosts.
  std::string_view namedHost;
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
    namedHost = url.substr(scheme + 3);
    namedHost = namedHost.substr(0, namedHost.find('/'));
  }
  for (const std::string_view host : {std::string_view("publisher.test"), namedHost}) {
    if (lanvex::isPlainPackageURL(url, host) && !lanvex::checkPackageURLWithParser(url, host)) __builtin_trap();
  }
  return 0;
}
