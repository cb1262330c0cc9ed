// The icon in the notification area: what it shows and what its menu does, given by the launcher's
// mode, so that the platform layer knows nothing of chains. Windows shows it (see
// SystemStopRequests::showTrayIcon); elsewhere the menu entry and a second start bring the
// dashboard back, and nothing is shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lanvex {

struct TrayIconState {
  std::string tooltip;  // UTF-8, at most trayTooltipLimit UTF-16 units (longer is cut)
  bool mining = false;  // "Stop mining" is offered

  bool operator==(const TrayIconState&) const = default;
};

// The longest tooltip the system shows, in UTF-16 units.
inline constexpr std::size_t trayTooltipLimit = 127;

// A notice the icon shows as a balloon: UTF-8, its title at most trayBalloonTitleLimit and its
// text at most trayBalloonTextLimit UTF-16 units (longer is cut).
struct TrayBalloon {
  std::string title;
  std::string text;
  bool operator==(const TrayBalloon&) const = default;
};

// The longest balloon title and text the system shows, in UTF-16 units.
inline constexpr std::size_t trayBalloonTitleLimit = 63;
inline constexpr std::size_t trayBalloonTextLimit = 255;

struct TrayIconCommands {
  // Asked every few seconds, and every command runs, on a thread of the icon's own, never on the
  // window's: each may wait for an engine.
  std::function<TrayIconState()> state;
  // Asked with the state: the notices made since it was last asked, each shown once as a balloon.
  std::function<std::vector<TrayBalloon>()> balloons;
  std::function<void()> openDashboard;  // a double-click, or "Open dashboard"
  std::function<void()> stopMining;
  std::function<void()> quit;
};

}  // namespace lanvex
