// What the modes give the notification-area icon: the tooltip naming the open chain and its
// state, and the dashboard's own "Stop mining".
#pragma once

#include <optional>
#include <string>

#include "chain/runtime_state.h"
#include "chain/snapshot.h"
#include "platform/tray_icon.h"

namespace lanvex {

// "Lanvex · <chain> · <state>", then " · mining <rate>" while the node mines, or "Lanvex ·
// library" without a chain; at most trayTooltipLimit UTF-16 units, the chain's name cut short
// (ending in "…", never inside a character) when the whole would be longer.
std::string trayTooltip(const std::optional<Snapshot>& chain);

// The tooltip and whether the chain mines.
TrayIconState trayIconState(const std::optional<Snapshot>& chain);

// Stops the node's miner through the dashboard's own stop action, with its rules.
void stopMiningAsTheDashboardDoes(RuntimeState& runtime);

}  // namespace lanvex
