// Runs request handlers on threads of their own, so that a handler that blocks (an engine call of
// up to 30 s, a 35 s readiness wait) never delays another request nor the server's I/O. Idle
// threads are reused and retire after a while; a task never waits for a free thread.
#pragma once

#include <functional>

namespace lanvex::http {

// Runs `task` on an idle handler thread, or on a new one when none is idle. Never blocks.
// Answers false, dropping the task, when no thread could be had for it.
bool runHandlerTask(std::function<void()> task);

}  // namespace lanvex::http
