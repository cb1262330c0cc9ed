// The icon in the notification area: what it shows and what its menu does, given by the launcher's
// mode, so that the platform layer knows nothing of chains. Windows shows it (see
// SystemStopRequests::showTrayIcon); elsewhere the menu entry and a second start bring the
// dashboard back, and nothing is shown.
#pragma once

#include <functional>
#include <string>

namespace lanvex {

struct TrayIconState {
  std::string tooltip;  // UTF-8, at most trayTooltipLimit UTF-16 units (longer is cut)
  bool mining = false;  // "Stop mining" is offered

  bool operator==(const TrayIconState&) const = default;
};

// The longest tooltip the system shows, in UTF-16 units.
inline constexpr std::size_t trayTooltipLimit = 127;

struct TrayIconCommands {
  // Asked every few seconds, and every command runs, on a thread of the icon's own, never on the
  // window's: each may wait for an engine.
  std::function<TrayIconState()> state;
  std::function<void()> openDashboard;  // a double-click, or "Open dashboard"
  std::function<void()> stopMining;
  std::function<void()> quit;
};

}  // namespace lanvex
