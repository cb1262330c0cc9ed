#include "engine/detach.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lanvex::sim {

Status detachFromParent() {
  const pid_t copy = ::fork();
  if (copy < 0) return Error{"cannot detach: " + std::string(std::strerror(errno))};
  if (copy > 0) std::_Exit(0);
  return {};
}

}  // namespace lanvex::sim
