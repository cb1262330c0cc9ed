#include "launcher/packaged_chain.h"

#include <memory>
#include <thread>

#include "chain/manifest.h"
#include "chain/runtime_state.h"
#include "launcher/second_start.h"
#include "launcher/serving_cycle.h"
#include "launcher/tray_status.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "util/thread_failure.h"

namespace lanvex {

void runPackagedChain() {
  const auto executable = executablePath();
  if (!executable) logFatal(executable.error().message);
  const auto manifest = loadChainManifest(*executable);
  if (!manifest) logFatal(manifest.error().message);
  const auto dataDir = chainDataDirectory(userConfigDir(), environmentVariable("LANVEX_DATA_DIR"), manifest->ticker);
  if (!dataDir) logFatal(dataDir.error().message);
  // Claimed before the runtime is made: its P2P-port test would otherwise fail on the running
  // launcher's node instead of sending the user to that launcher.
  std::optional<FolderClaim> claim = claimOrShowRunningLauncher(*dataDir);
  if (!claim) return;

  auto created = RuntimeState::newRuntimeAt(executable->parent_path() / "bin", *dataDir, *manifest, {});
  if (!created) logFatal(created.error().message);
  const std::shared_ptr<RuntimeState> runtime = std::move(*created);

  ServingMode mode;
  mode.routes = [runtime](const std::string& token) { return runtime->routes(token); };
  mode.start = [runtime] {
    try {
      std::thread([runtime] { runtime->start(); }).detach();
    } catch (const std::system_error& error) {
      // Still setting up: nothing has been started, and without supervision nothing may be.
      logFatal(threadStartFailure(error));
    }
  };
  mode.claim = &*claim;
  // The process lives only as long as the node's supervision: its end stops the launcher too.
  mode.stopEvents = {&runtime->stoppedSignal(), &runtime->stopSignal()};
  mode.stop = [runtime] { runtime->shutdown(); };
  mode.trayState = [runtime] { return trayIconState(runtime->snapshot()); };
  mode.stopMining = [runtime] { stopMiningAsTheDashboardDoes(*runtime); };
  mode.serveErrorFormat = "dashboard stopped: %v";
  runServingCycle(mode);
}

}  // namespace lanvex
