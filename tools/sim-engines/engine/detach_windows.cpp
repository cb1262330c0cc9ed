#include "engine/detach.h"

namespace lanvex::sim {

// A started copy would be a new process with a new id, not the one the launcher watches; the
// tests that need this switch are POSIX tests.
Status detachFromParent() { return Error{"cannot detach: the detach switch is not available on Windows"}; }

}  // namespace lanvex::sim
