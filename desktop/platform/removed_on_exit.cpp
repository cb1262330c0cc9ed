/*
 * Deletes the held tree on destruction, unless release() has emptied the path; failures are only
 * logged.
 */
#include "platform/removed_on_exit.h"

#include "platform/log.h"
#include "platform/tree_removal.h"

namespace lanvex {

RemovedOnExit::~RemovedOnExit() {
  if (path_.empty()) return;
  if (Status removed = removeTree(path_); !removed) logLine("could not " + removed.error().message);
}

}  // namespace lanvex
