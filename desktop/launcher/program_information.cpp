#include "launcher/program_information.h"

#include "platform/platform_key.h"

namespace lanvex {

std::string_view programVersion() { return LANVEX_VERSION; }

std::string versionLine() { return "lanvex " + std::string(programVersion()) + " " + std::string(platformKey) + "\n"; }

std::string helpText() {
  return "usage: lanvex [--at-login | --native-catalog | --native-install TICKER | --version | --help]\n"
         "\n"
         "Lanvex runs a proof-of-work privacy chain on this computer: it starts the chain's node and\n"
         "wallet engines and shows a dashboard in the default browser, on 127.0.0.1 behind a random\n"
         "token (sync, peers, the wallet, solo mining).\n"
         "\n"
         "Modes:\n"
         "  With a chain-desktop.json beside the program, it runs that chain (a packaged chain).\n"
         "  Without one, it is the manager: it shows the publisher's signed catalogue of chains,\n"
         "  installs a chain's verified engine package and opens it.\n"
         "  Started again while it runs, it opens the running dashboard instead.\n"
         "  With --at-login, as the start at login switched on in the dashboard passes it, it opens\n"
         "  no browser; starting it again brings the dashboard back.\n"
         "\n"
         "Native commands (JSON on standard output, exit status 1 and a message on failure):\n"
         "  --native-catalog         the signed catalogue, with each chain's state on this computer\n"
         "  --native-install TICKER  installs the chain's engine package and prints where it is\n"
         "\n"
         "Environment:\n"
         "  LANVEX_MANAGER_DATA_DIR  the manager's data folder (an absolute path)\n"
         "  LANVEX_DATA_DIR          a packaged chain's data folder (an absolute path)\n"
         "  LANVEX_P2P_PORT          the node's peer-to-peer port instead of the chain's own\n"
         "  LANVEX_NO_BROWSER=1      log the dashboard address instead of opening the browser\n";
}

bool answerInformationRequest(const std::vector<std::string>& arguments, std::ostream& out) {
  if (arguments.size() != 2) return false;
  if (arguments[1] == "--version") {
    out << versionLine();
  } else if (arguments[1] == "--help") {
    out << helpText();
  } else {
    return false;
  }
  out.flush();
  return true;
}

}  // namespace lanvex
