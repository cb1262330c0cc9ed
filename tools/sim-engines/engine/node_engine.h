// The simulated node engine's run, from its validated arguments to its exit status.
#pragma once

#include "engine/arguments.h"

namespace lanvex::sim {

// Runs the node engine until it is stopped; answers the process's exit status (1 when it cannot
// set up, with the reason on standard error).
int runNodeEngine(const NodeArguments& arguments, double timeScale);

}  // namespace lanvex::sim
