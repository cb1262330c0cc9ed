// The detach switch: an engine that leaves its launcher behind, as a daemonising engine would.
#pragma once

#include "util/result.h"

namespace lanvex::sim {

// Carries on in a copy of this process that its parent no longer waits for, and ends the original
// with status 0; answers (in the copy) once that is done. Call it while the process has one thread.
Status detachFromParent();

}  // namespace lanvex::sim
