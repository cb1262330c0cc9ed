#include "launcher/entry.h"

#include <cstdio>
#include <iostream>

#include "catalog/publisher_settings.h"
#include "launcher/native_command.h"
#include "launcher/packaged_chain.h"
#include "launcher/program_information.h"
#include "launcher/universal_manager.h"
#include "platform/file_status.h"
#include "platform/log.h"
#include "platform/login_start.h"
#include "platform/paths.h"
#include "platform/terminal.h"

namespace lanvex {

Result<LaunchMode> chooseInteractiveMode(const std::filesystem::path& executableDirectory) {
  const std::filesystem::path manifest = executableDirectory / "chain-desktop.json";
  // The entry itself decides, also a link that leads nowhere.
  const EntryStatus entry = entryWithoutFollowing(manifest);
  if (entry.kind == EntryKind::missing) return LaunchMode::universalManager;
  if (entry.kind == EntryKind::unreadable) return Error{"lstat " + manifest.string() + ": " + entry.failure};
  return LaunchMode::packagedChain;
}

bool isStartAtLogin(const std::vector<std::string>& arguments) {
  return arguments.size() > 1 && arguments[1] == atLoginFlag;
}

int runLauncher(const std::vector<std::string>& arguments) {
  keepStandardStreamsBinary();
  if (answerInformationRequest(arguments, std::cout)) return 0;
  // Only test and demo builds send the publisher's connections elsewhere; say so where it shows.
  if (const PublisherSettings& publisher = builtInPublisherSettings(); !publisher.connectTo.empty()) {
    logLine("this build connects to the publisher " + publisher.host + " through " + publisher.connectTo +
            " (LANVEX_PUBLISHER_CONNECT_TO)");
  }
  if (runNativeCommand(arguments)) return 0;
  const auto executable = executablePath();
  if (!executable) logFatal(executable.error().message);
  const auto mode = chooseInteractiveMode(executable->parent_path());
  if (!mode) logFatal(mode.error().message);
  // Nothing else changes at login: the wallet stays locked and mining waits for the user.
  const BrowserChoice browser = isStartAtLogin(arguments) ? BrowserChoice::keepClosed : BrowserChoice::open;
  if (*mode == LaunchMode::packagedChain) {
    runPackagedChain(browser);
  } else {
    runUniversalManager(browser);
  }
  return 0;
}

}  // namespace lanvex
