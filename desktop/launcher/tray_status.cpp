/*
 * Turns a chain's snapshot into the icon's tooltip, its notices into balloons, and the icon's stop
 * command into a run of the dashboard's own route. The UTF-8 texts are measured in UTF-16 units
 * against the icon's limits. Only the notice feed keeps state between calls: under its mutex, the
 * chain last seen and the last notice id handed out.
 */
#include "launcher/tray_status.h"

#include <algorithm>
#include <cstdio>

#include "chain/chain_route_table.h"
#include "util/text.h"

namespace lanvex {

namespace {

constexpr std::string_view separator = " \u00b7 ";

// As the dashboard shows it: whole hashes a second, then kH/s and MH/s with two decimals.
std::string hashRateText(double rate) {
  char text[32];
  // The unit is chosen before rounding, so 999.6 gives "1000 H/s", not kH/s.
  if (rate >= 1e6) {
    std::snprintf(text, sizeof text, "%.2f MH/s", rate / 1e6);
  } else if (rate >= 1e3) {
    std::snprintf(text, sizeof text, "%.2f kH/s", rate / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.0f H/s", rate);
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
  // The name gets what the fixed parts leave: for "Node ready" mining at 240 H/s they take 9 + 30
  // = 39 units. The guard keeps the unsigned subtraction from wrapping round.
  const std::size_t fixed = utf16Length(prefix) + utf16Length(rest);
  const std::string name = utf16Shortened(chain->chainName, trayTooltipLimit > fixed ? trayTooltipLimit - fixed : 0);
  const std::string whole = prefix + name + rest;
  // Matters when prefix and state alone pass the limit, which shortening the name cannot cure.
  return std::string(utf16Prefix(whole, trayTooltipLimit));
}

TrayIconState trayIconState(const std::optional<Snapshot>& chain) {
  return {trayTooltip(chain), chain && chain->mining};
}

TrayBalloon trayBalloon(const Notice& notice) {
  return {utf16Shortened(notice.title, trayBalloonTitleLimit), utf16Shortened(notice.body, trayBalloonTextLimit)};
}

std::vector<TrayBalloon> TrayNoticeFeed::take(const std::shared_ptr<RuntimeState>& chain) {
  // Owned by the runtime: a chain opened anew is told apart by its new runtime.
  return take(chain ? std::shared_ptr<const ChainNotices>(chain, &chain->notices()) : nullptr);
}

std::vector<TrayBalloon> TrayNoticeFeed::take(const std::shared_ptr<const ChainNotices>& chain) {
  const std::lock_guard lock(mu_);
  // Compares owners, not addresses: the weak pointer keeps the old control block allocated, so a
  // new runtime cannot pass for a closed one.
  const bool same = !chain_.owner_before(chain) && !chain.owner_before(chain_) && !chain_.expired();
  if (!same) {
    chain_ = chain;
    handed_ = 0;
  }
  if (!chain) return {};
  const NoticeList list = chain->after(handed_);
  std::vector<TrayBalloon> balloons;
  for (const Notice& notice : list.notices) balloons.push_back(trayBalloon(notice));
  if (!list.notices.empty()) handed_ = list.notices.back().id;
  return balloons;
}

void stopMiningAsTheDashboardDoes(RuntimeState& runtime) {
  const auto routes = chainRoutes();
  const auto stop = std::find_if(routes.begin(), routes.end(), [](const ChainRoute& route) {
    return route.method == "POST" && route.path == "/api/mining/stop";
  });
  // Without such a route in the table, the command does nothing.
  if (stop == routes.end()) return;
  http::Request request;
  request.method = "POST";
  request.target = request.path = "/api/mining/stop";
  http::Response response;
  // What the node answered shows in the next status, as after the dashboard's own stop.
  runChainRoute(*stop, runtime, request, response);
}

}  // namespace lanvex
