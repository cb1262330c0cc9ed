#include "launcher/tray_status.h"

#include <algorithm>
#include <cstdio>

#include "chain/chain_route_table.h"

namespace lanvex {

namespace {

constexpr std::string_view separator = " \u00b7 ";
constexpr std::string_view ellipsis = "\u2026";

// As the dashboard shows it: whole hashes a second, then kH/s and MH/s with two decimals.
std::string hashRateText(double rate) {
  char text[32];
  if (rate >= 1e6) {
    std::snprintf(text, sizeof text, "%.2f MH/s", rate / 1e6);
  } else if (rate >= 1e3) {
    std::snprintf(text, sizeof text, "%.2f kH/s", rate / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.0f H/s", rate);
  }
  return text;
}

// UTF-16 units of a UTF-8 byte: a lead byte of four counts two (a surrogate pair), continuation
// bytes none.
std::size_t utf16Units(unsigned char byte) {
  if ((byte & 0xC0) == 0x80) return 0;
  return byte >= 0xF0 ? 2 : 1;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) units += utf16Units(static_cast<unsigned char>(c));
  return units;
}

// The longest beginning of `text` of at most `units` UTF-16 units that ends between characters.
std::string_view utf16Prefix(std::string_view text, std::size_t units) {
  std::size_t used = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::size_t next = utf16Units(static_cast<unsigned char>(text[at]));
    if (next != 0 && used + next > units) return text.substr(0, at);
    used += next;
  }
  return text;
}

}  // namespace

std::string trayTooltip(const std::optional<Snapshot>& chain) {
  const std::string prefix = "Lanvex" + std::string(separator);
  if (!chain) return prefix + "library";
  std::string rest(separator);
  rest += chain->state;
  if (chain->mining) {
    rest.append(separator).append("mining");
    if (chain->hashRate > 0) rest.append(" ").append(hashRateText(chain->hashRate));
  }
  const std::size_t fixed = utf16Length(prefix) + utf16Length(rest);
  std::string name = chain->chainName;
  if (fixed + utf16Length(name) > trayTooltipLimit) {
    const std::size_t room = trayTooltipLimit > fixed + 1 ? trayTooltipLimit - fixed - 1 : 0;
    name = std::string(utf16Prefix(name, room)) + std::string(ellipsis);
  }
  const std::string whole = prefix + name + rest;
  return std::string(utf16Prefix(whole, trayTooltipLimit));
}

TrayIconState trayIconState(const std::optional<Snapshot>& chain) {
  return {trayTooltip(chain), chain && chain->mining};
}

void stopMiningAsTheDashboardDoes(RuntimeState& runtime) {
  const auto routes = chainRoutes();
  const auto stop = std::find_if(routes.begin(), routes.end(), [](const ChainRoute& route) {
    return route.method == "POST" && route.path == "/api/mining/stop";
  });
  if (stop == routes.end()) return;
  http::Request request;
  request.method = "POST";
  request.target = request.path = "/api/mining/stop";
  http::Response response;
  // What the node answered shows in the next status, as after the dashboard's own stop.
  runChainRoute(*stop, runtime, request, response);
}

}  // namespace lanvex
