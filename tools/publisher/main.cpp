#include <iostream>
#include <string>
#include <vector>

#include "publish_commands.h"

int main(int argc, char** argv) {
  return lanvex::publisher::runPublishCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
