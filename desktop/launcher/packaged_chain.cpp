#include "launcher/packaged_chain.h"

#include <memory>
#include <thread>

#include "chain/runtime_state.h"
#include "util/log.h"
#include "launcher/serving_cycle.h"
#include "util/thread_failure.h"

namespace lanvex {

void runPackagedChain() {
  auto created = RuntimeState::newRuntime();
  if (!created) logFatal(created.error().message);
  const std::shared_ptr<RuntimeState> runtime = std::move(*created);
  keepLogFileWhenStandardErrorIsGone(runtime->root() / "lanvex.log");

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
  // The process lives only as long as the node's supervision: its end stops the launcher too.
  mode.stopEvents = {&runtime->stoppedSignal(), &runtime->stopSignal()};
  mode.stop = [runtime] { runtime->shutdown(); };
  mode.serveErrorFormat = "dashboard stopped: %v";
  runServingCycle(mode);
}

}  // namespace lanvex
