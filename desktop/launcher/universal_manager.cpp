#include "launcher/universal_manager.h"

#include "catalog/publisher_settings.h"
#include "launcher/data_root.h"
#include "launcher/launcher_routes.h"
#include "launcher/program_information.h"
#include "launcher/release_watch.h"
#include "launcher/second_start.h"
#include "launcher/serving_cycle.h"
#include "launcher/tray_status.h"
#include "manager/leftover_temporaries.h"
#include "manager/manager_state.h"
#include "notice/notice_settings.h"
#include "platform/log.h"
#include "platform/platform_key.h"

namespace lanvex {

void runUniversalManager(BrowserChoice browser) {
  const auto root = managerDataRoot();
  if (!root) logFatal(root.error().message);
  std::optional<FolderClaim> claim = claimOrShowRunningLauncher(*root, browser);
  if (!claim) return;
  // Only the holder of the root may judge what is left over; nobody else works in it now.
  removeLeftoverTemporaries(*root);

  ManagerOptions options;
  options.publisher = builtInPublisherSettings();
  const auto noticeSettings = std::make_shared<NoticeSettings>(*root);
  options.noticeSettings = noticeSettings;
  const std::shared_ptr<ManagerState> manager = ManagerState::create(*root, std::move(options));

  // The release file's floor lies beside the catalogue's.
  ReleaseWatch releases(*root, builtInPublisherSettings(), std::string(programVersion()), std::string(platformKey));

  ServingMode mode;
  mode.routes = [manager, noticeSettings, &releases](const std::string& token) {
    return manager->routes(token, launcherRoutes(releases, noticeSettings));
  };
  // Before the address is published, so the first status a page sees is the refresh under way.
  mode.start = [manager, &releases] {
    manager->beginCatalogRefresh();
    manager->startCatalogRechecks();
    releases.start();
  };
  mode.announce = [manager](const std::string& url) { manager->setDashboardAddress(url); };
  mode.claim = &*claim;
  mode.browser = browser;
  mode.stopEvents = {&manager->stopSignal()};
  // The engines first: the check for a new version is only cancelled meanwhile.
  mode.stop = [manager, &releases] {
    manager->shutdown();
    releases.stop();
  };
  // The open chain's record alone: the whole status would check every installed chain on disk.
  mode.trayState = [manager] {
    const std::shared_ptr<RuntimeState> runtime = manager->activeRuntime();
    return trayIconState(runtime ? std::optional<Snapshot>(runtime->snapshot()) : std::nullopt);
  };
  mode.trayBalloons = [manager, feed = std::make_shared<TrayNoticeFeed>()] { return feed->take(manager->activeRuntime()); };
  mode.stopMining = [manager] {
    if (const std::shared_ptr<RuntimeState> runtime = manager->activeRuntime()) stopMiningAsTheDashboardDoes(*runtime);
  };
  mode.serveErrorFormat = "universal dashboard stopped: %v";
  runServingCycle(mode);
}

}  // namespace lanvex
