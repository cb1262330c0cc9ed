// A process that does one chain installation and nothing else, so a test can kill it at any
// moment and a benchmark can measure it alone. On success it prints how many progress reports it
// received. Usage: lanvex_install_probe ROOT HOST CONNECT_TO CA_FILE URL SHA256 SIZE TICKER NAME
#include <cstdio>
#include <string>

#include "install/chain_installation.h"

int main(int argc, char** argv) {
  if (argc != 10) {
    std::fprintf(stderr, "usage: lanvex_install_probe ROOT HOST CONNECT_TO CA_FILE URL SHA256 SIZE TICKER NAME\n");
    return 2;
  }
  const lanvex::PublisherSettings settings{argv[2], "", argv[3], argv[4]};
  const lanvex::CatalogPackage package{argv[5], argv[6], std::stoll(argv[7])};
  lanvex::CatalogChain chain;
  chain.ticker = argv[8];
  chain.name = argv[9];
  long reports = 0;
  const auto installed = lanvex::installChainPackage(argv[1], settings, package, [&reports](std::int64_t, std::int64_t) { ++reports; },
                                                     chain);
  if (!installed) {
    std::fprintf(stderr, "%s\n", installed.error().message.c_str());
    return 1;
  }
  std::printf("progress reports: %ld\n", reports);
  return 0;
}
