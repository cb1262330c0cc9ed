// lanvex-sim-engine: a simulated chain node engine or wallet engine for tests and the demo.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "engine/arguments.h"
#include "engine/detach.h"
#include "engine/faults.h"
#include "engine/node_engine.h"
#include "engine/simulated_clock.h"
#include "engine/wallet_engine.h"

namespace {

constexpr int usageStatus = 2;

int fail(const std::string& program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nRun %s --help for usage.\n", program.c_str(), message.c_str(), program.c_str());
  return usageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lanvex::sim;
  const std::string program = std::filesystem::path(argc > 0 ? argv[0] : "lanvex-sim-engine").filename().string();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const lanvex::Result<EngineArguments> parsed = parseEngineArguments(arguments);
  if (!parsed) return fail(program, parsed.error().message);
  if (std::holds_alternative<HelpRequest>(*parsed)) {
    std::fputs(usageText(program).c_str(), stdout);
    return 0;
  }
  const EngineRole role = std::holds_alternative<NodeArguments>(*parsed) ? EngineRole::node : EngineRole::wallet;
  // Bad switches are refused at the start, so a test finds its mistake at once.
  const lanvex::Result<Faults> faults = readFaults(role);
  if (!faults) return fail(program, faults.error().message);
  // Still a single thread here, so the copy may carry on.
  if (faults->detach) {
    if (const lanvex::Status detached = detachFromParent(); !detached) return fail(program, detached.error().message);
  }
  const lanvex::Result<double> timeScale = timeScaleFromEnvironment();
  if (!timeScale) return fail(program, timeScale.error().message);
  if (const auto* node = std::get_if<NodeArguments>(&*parsed)) return runNodeEngine(*node, *timeScale);
  return runWalletEngine(std::get<WalletArguments>(*parsed));
}
