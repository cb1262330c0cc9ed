#include <string>
#include <vector>

#include "launcher/entry.h"

int main(int argc, char** argv) {
  return lanvex::runLauncher(std::vector<std::string>(argv, argv + argc));
}
