#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/entry.h"

int main(int argc, char** argv) {
  const int status = lanvex::runLauncher(std::vector<std::string>(argv, argv + argc));
  // Requests abandoned after the graceful-stop limit and the chain's waiter threads may still
  // run; ending here skips the static destructors they could still be using.
  std::fflush(nullptr);
  std::_Exit(status);
}
