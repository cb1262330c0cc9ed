// What the modes give the notification-area icon: the tooltip naming the open chain and its
// state, the chain's notices as balloons, and the dashboard's own "Stop mining".
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "chain/runtime_state.h"
#include "chain/snapshot.h"
#include "notice/chain_notices.h"
#include "platform/tray_icon.h"

namespace lanvex {

// "Lanvex · <chain> · <state>", then " · mining <rate>" while the node mines, or "Lanvex ·
// library" without a chain; at most trayTooltipLimit UTF-16 units, the chain's name cut short
// (ending in "…", never inside a character) when the whole would be longer.
std::string trayTooltip(const std::optional<Snapshot>& chain);

// The tooltip and whether the chain mines.
TrayIconState trayIconState(const std::optional<Snapshot>& chain);

// The notice as the icon's balloon: its title and body, each cut between characters to the
// system's room and ending in "…" when cut.
TrayBalloon trayBalloon(const Notice& notice);

// Hands the open chain's notices to the icon, each once: at every call those made since the call
// before. A chain opened anew is a new runtime, whose notices all come from this run: the first
// call for it hands them from its first on, and nothing from before the launcher started.
class TrayNoticeFeed {
 public:
  // The open chain's notices not handed yet; none without a chain.
  std::vector<TrayBalloon> take(const std::shared_ptr<RuntimeState>& chain);
  // The same for the notices of one chain, which the pointer's owner tells apart from another's.
  std::vector<TrayBalloon> take(const std::shared_ptr<const ChainNotices>& chain);

 private:
  std::mutex mu_;
  std::weak_ptr<const ChainNotices> chain_;
  std::uint64_t handed_ = 0;  // the number of the last notice handed for chain_
};

// Stops the node's miner through the dashboard's own stop action, with its rules.
void stopMiningAsTheDashboardDoes(RuntimeState& runtime);

}  // namespace lanvex
