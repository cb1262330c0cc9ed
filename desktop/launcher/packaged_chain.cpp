#include "launcher/packaged_chain.h"

#include <memory>
#include <thread>

#include "catalog/publisher_settings.h"
#include "chain/manifest.h"
#include "chain/runtime_state.h"
#include "launcher/launcher_routes.h"
#include "launcher/program_information.h"
#include "launcher/release_watch.h"
#include "launcher/second_start.h"
#include "launcher/serving_cycle.h"
#include "launcher/tray_status.h"
#include "notice/notice_settings.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/platform_key.h"
#include "util/thread_failure.h"

namespace lanvex {

void runPackagedChain(BrowserChoice browser) {
  const auto executable = executablePath();
  if (!executable) logFatal(executable.error().message);
  const auto manifest = loadChainManifest(*executable);
  if (!manifest) logFatal(manifest.error().message);
  const auto dataDir = chainDataDirectory(userConfigDir(), environmentVariable("LANVEX_DATA_DIR"), manifest->ticker);
  if (!dataDir) logFatal(dataDir.error().message);
  // Claimed before the runtime is made: its P2P-port test would otherwise fail on the running
  // launcher's node instead of sending the user to that launcher.
  std::optional<FolderClaim> claim = claimOrShowRunningLauncher(*dataDir, browser);
  if (!claim) return;

  // The chain's data folder is where this launcher keeps its own files.
  const auto noticeSettings = std::make_shared<NoticeSettings>(*dataDir);
  auto created = RuntimeState::newRuntimeAt(executable->parent_path() / "bin", *dataDir, *manifest, {}, noticeSettings);
  if (!created) logFatal(created.error().message);
  const std::shared_ptr<RuntimeState> runtime = std::move(*created);
  ReleaseWatch releases(*dataDir, builtInPublisherSettings(), std::string(programVersion()), std::string(platformKey));

  ServingMode mode;
  mode.routes = [runtime, noticeSettings, &releases](const std::string& token) {
    return runtime->routes(token, launcherRoutes(releases, noticeSettings));
  };
  mode.start = [runtime, &releases] {
    releases.start();
    try {
      std::thread([runtime] { runtime->start(); }).detach();
    } catch (const std::system_error& error) {
      // Still setting up: nothing has been started, and without supervision nothing may be.
      logFatal(threadStartFailure(error));
    }
  };
  mode.claim = &*claim;
  mode.browser = browser;
  // The process lives only as long as the node's supervision: its end stops the launcher too.
  mode.stopEvents = {&runtime->stoppedSignal(), &runtime->stopSignal()};
  // The engines first: the check for a new version is only cancelled meanwhile.
  mode.stop = [runtime, &releases] {
    runtime->shutdown();
    releases.stop();
  };
  mode.trayState = [runtime] { return trayIconState(runtime->snapshot()); };
  mode.trayBalloons = [runtime, feed = std::make_shared<TrayNoticeFeed>()] { return feed->take(runtime); };
  mode.stopMining = [runtime] { stopMiningAsTheDashboardDoes(*runtime); };
  mode.serveErrorFormat = "dashboard stopped: %v";
  runServingCycle(mode);
}

}  // namespace lanvex
