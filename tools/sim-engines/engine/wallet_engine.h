// The simulated wallet engine's run, from its validated arguments to its exit status.
#pragma once

#include "engine/arguments.h"

namespace lanvex::sim {

// Runs the wallet engine until it is stopped; answers the process's exit status (1 when it
// cannot set up, with the reason on standard error).
int runWalletEngine(const WalletArguments& arguments);

}  // namespace lanvex::sim
