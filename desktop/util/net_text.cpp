#include "util/net_text.h"

#include <algorithm>

namespace lanvex {

Result<std::pair<std::string, std::string>> splitHostPort(std::string_view hostPort) {
  const std::size_t lastColon = hostPort.rfind(':');
  if (lastColon == std::string_view::npos) return Error{"missing port in address"};

  std::string_view host;
  // Where a stray bracket would begin to count: after the opening one and after the closing one.
  std::size_t openingSearchFrom = 0;
  std::size_t closingSearchFrom = 0;
  if (hostPort.front() == '[') {
    // The first ']' must stand just before the last ':'.
    const std::size_t end = hostPort.find(']');
    if (end == std::string_view::npos) return Error{"missing ']' in address"};
    if (end + 1 == hostPort.size()) return Error{"missing port in address"};
    if (end + 1 != lastColon) {
      if (hostPort[end + 1] == ':') return Error{"too many colons in address"};
      return Error{"missing port in address"};
    }
    host = hostPort.substr(1, end - 1);
    openingSearchFrom = 1;
    closingSearchFrom = end + 1;
  } else {
    host = hostPort.substr(0, lastColon);
    if (host.find(':') != std::string_view::npos) return Error{"too many colons in address"};
  }
  if (hostPort.find('[', openingSearchFrom) != std::string_view::npos) return Error{"unexpected '[' in address"};
  if (hostPort.find(']', closingSearchFrom) != std::string_view::npos) return Error{"unexpected ']' in address"};
  return std::pair{std::string(host), std::string(hostPort.substr(lastColon + 1))};
}

namespace {

constexpr std::array<std::uint8_t, 12> ipv4MappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

// Reads exactly four dot-separated decimal parts of 0 to 255 into `out`; a part may not be
// empty or start with a zero unless it is "0".
bool parseIpv4Into(std::string_view text, std::uint8_t* out) {
  int part = 0;
  int value = 0;
  int digits = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      if (digits == 0 || part == 4) return false;
      out[part++] = static_cast<std::uint8_t>(value);
      value = 0;
      digits = 0;
      continue;
    }
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    if (digits == 1 && value == 0) return false;
    value = value * 10 + (c - '0');
    ++digits;
    if (value > 255) return false;
  }
  return part == 4;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads groups of one to four hex digits separated by colons, at most one "::" standing for one
// or more zero groups, and optionally a dotted IPv4 address as the last 32 bits.
std::optional<IpAddress> parseIpv6(std::string_view text) {
  IpAddress address;
  auto& bytes = address.bytes;
  std::size_t filled = 0;
  std::optional<std::size_t> ellipsis;
  if (text.size() >= 2 && text[0] == ':' && text[1] == ':') {
    ellipsis = 0;
    text.remove_prefix(2);
    if (text.empty()) return address;
  }
  while (filled < 16) {
    std::size_t digits = 0;
    unsigned group = 0;
    for (; digits < text.size() && hexValue(text[digits]) >= 0; ++digits) {
      if (digits == 4) return std::nullopt;
      group = group * 16 + static_cast<unsigned>(hexValue(text[digits]));
    }
    if (digits == 0) return std::nullopt;

    if (digits < text.size() && text[digits] == '.') {
      // An IPv4 tail fills the last 32 bits: right after twelve bytes, or anywhere the "::"
      // leaves room for it.
      if (!ellipsis && filled != 12) return std::nullopt;
      if (filled + 4 > 16) return std::nullopt;
      if (!parseIpv4Into(text, bytes.data() + filled)) return std::nullopt;
      text = {};
      filled += 4;
      break;
    }

    bytes[filled] = static_cast<std::uint8_t>(group >> 8);
    bytes[filled + 1] = static_cast<std::uint8_t>(group);
    filled += 2;
    text.remove_prefix(digits);
    if (text.empty()) break;
    if (text[0] != ':' || text.size() == 1) return std::nullopt;
    text.remove_prefix(1);
    if (text[0] == ':') {
      if (ellipsis) return std::nullopt;
      ellipsis = filled;
      text.remove_prefix(1);
      if (text.empty()) break;
    }
  }
  if (!text.empty()) return std::nullopt;

  if (filled < 16) {
    if (!ellipsis) return std::nullopt;
    const std::size_t gap = 16 - filled;
    std::copy_backward(bytes.begin() + static_cast<std::ptrdiff_t>(*ellipsis),
                       bytes.begin() + static_cast<std::ptrdiff_t>(filled), bytes.end());
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(*ellipsis), gap, std::uint8_t{0});
  } else if (ellipsis) {
    return std::nullopt;  // "::" must stand for at least one zero group
  }
  return address;
}

}  // namespace

std::optional<IpAddress> parseIpAddress(std::string_view text) {
  // The first '.' or ':' decides the family, as Go's parser does; a '%' (zone) is never accepted.
  for (const char c : text) {
    if (c == '.') {
      IpAddress address;
      std::copy(ipv4MappedPrefix.begin(), ipv4MappedPrefix.end(), address.bytes.begin());
      if (!parseIpv4Into(text, address.bytes.data() + 12)) return std::nullopt;
      return address;
    }
    if (c == ':') return parseIpv6(text);
    if (c == '%') return std::nullopt;
  }
  return std::nullopt;
}

bool IpAddress::isIpv4() const {
  return std::equal(ipv4MappedPrefix.begin(), ipv4MappedPrefix.end(), bytes.begin());
}

bool IpAddress::isUnspecified() const {
  if (isIpv4()) return bytes[12] == 0 && bytes[13] == 0 && bytes[14] == 0 && bytes[15] == 0;
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

bool IpAddress::isLoopback() const {
  if (isIpv4()) return bytes[12] == 127;
  return std::all_of(bytes.begin(), bytes.end() - 1, [](std::uint8_t b) { return b == 0; }) && bytes[15] == 1;
}

bool IpAddress::isMulticast() const {
  if (isIpv4()) return (bytes[12] & 0xF0) == 0xE0;
  return bytes[0] == 0xFF;
}

bool IpAddress::isPrivate() const {
  if (isIpv4()) {
    return bytes[12] == 10 || (bytes[12] == 172 && (bytes[13] & 0xF0) == 16) ||
           (bytes[12] == 192 && bytes[13] == 168);
  }
  return (bytes[0] & 0xFE) == 0xFC;
}

bool IpAddress::isLinkLocalUnicast() const {
  if (isIpv4()) return bytes[12] == 169 && bytes[13] == 254;
  return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
}

}  // namespace lanvex
