#include "util/removed_on_exit.h"

#include <system_error>

#include "platform/file_reading.h"
#include "util/log.h"

namespace lanvex {

RemovedOnExit::~RemovedOnExit() {
  if (path_.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
  if (error) logLine("could not remove " + pathText(path_) + ": " + error.message());
}

}  // namespace lanvex
