#include "launcher/native_command.h"

#include <cstdio>
#include <cstdlib>

#include <boost/json/value.hpp>

#include "catalog/catalog_retrieval.h"
#include "chain/manifest.h"
#include "chain/patterns.h"
#include "install/chain_installation.h"
#include "install/install_turn.h"
#include "launcher/data_root.h"
#include "launcher/stop_signals.h"
#include "manager/chain_library.h"
#include "platform/file_reading.h"
#include "platform/platform_key.h"
#include "platform/private_directories.h"
#include "platform/terminal.h"
#include "util/json_write.h"

namespace lanvex {

namespace {

std::string catalogResponse(const std::filesystem::path& root, const VerifiedCatalog& catalog) {
  boost::json::array chains;
  for (const auto& status : libraryChains(root, catalog.payload.chains)) chains.push_back(chainStatusJson(status));
  boost::json::object response;
  response["source"] = catalog.source;
  response["chains"] = std::move(chains);
  return json::encode(response) + "\n";
}

Result<std::string> install(const std::vector<std::string>& arguments, const std::filesystem::path& root,
                            const VerifiedCatalog& catalog, const NativeCommandContext& context) {
  if (arguments.size() != 2 || !isTicker(arguments[1])) {
    return Error{"native install command requires one valid ticker"};
  }
  const auto& chains = catalog.payload.chains;
  const auto chain = std::find_if(chains.begin(), chains.end(), [&](const CatalogChain& c) { return c.ticker == arguments[1]; });
  if (chain == chains.end()) return Error{"chain is not in the verified catalog"};
  const auto package = chain->packages.find(std::string(platformKey));
  if (package == chain->packages.end()) return Error{"chain has no verified package for " + std::string(platformKey)};
  // Installs of one chain take turns with the manager's and other commands'.
  Result<FileLock> turn = waitForInstallTurn(root, chain->ticker, context.cancelled);
  if (!turn) return turn.error();
  Result<InstalledChain> installed =
      installChainPackage(root, context.publisher, package->second, context.progress, *chain, context.cancelled);
  if (!installed) return installed.error();
  boost::json::object response;
  response["chainName"] = chain->name;
  response["ticker"] = chain->ticker;
  response["manifestPath"] = pathText(installed->dir / chainManifestFileName);
  response["binDir"] = pathText(installed->binDir);
  response["dataDir"] = pathText(managedChainDataDirectory(root, chain->ticker));
  return json::encode(response) + "\n";
}

// Shows the download on one line of the terminal, rewritten in place.
void showProgress(std::int64_t received, std::int64_t total) {
  const double percent = total > 0 ? 100.0 * static_cast<double>(received) / static_cast<double>(total) : 0.0;
  std::fprintf(stderr, "\r%lld / %lld bytes (%.0f%%)", static_cast<long long>(received), static_cast<long long>(total), percent);
  std::fflush(stderr);
}

void clearProgressLine() {
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

}  // namespace

bool isNativeCommand(const std::vector<std::string>& arguments) {
  return arguments.size() > 1 && (arguments[1] == "--native-catalog" || arguments[1] == "--native-install");
}

Result<std::string> executeNativeCommand(const std::vector<std::string>& arguments, const NativeCommandContext& context) {
  if (arguments.empty()) return Error{"missing native command"};
  if (!context.managerDataRoot) return context.managerDataRoot.error();
  const std::filesystem::path& root = *context.managerDataRoot;
  if (Status created = createOwnerOnlyFolder(root); !created) return created.error();
  Result<VerifiedCatalog> catalog = readVerifiedCatalog(root, context.publisher, context.cancelled);
  if (!catalog) return catalog.error();
  if (arguments[0] == "--native-catalog") {
    if (arguments.size() > 1) return Error{"native catalog command does not take arguments"};
    return catalogResponse(root, *catalog);
  }
  if (arguments[0] == "--native-install") return install(arguments, root, *catalog, context);
  return Error{"unsupported native command"};
}

bool runNativeCommand(const std::vector<std::string>& arguments) {
  if (!isNativeCommand(arguments)) return false;
  const bool showingProgress = standardErrorIsTerminal();
  // A signal cancels the work in progress, whose own clean-up removes its temporaries; the
  // process then ends with its status instead of the signal's default death.
  OneShotSignal interrupted;
  StopSignals signals(interrupted);
  if (!signals.failure().empty()) {
    std::fprintf(stderr, "%s\n", signals.failure().c_str());
    std::_Exit(1);
  }
  NativeCommandContext context{managerDataRoot(), builtInPublisherSettings(), {}, [&interrupted] { return interrupted.raised(); }};
  bool progressShown = false;
  if (showingProgress) {
    context.progress = [&progressShown](std::int64_t received, std::int64_t total) {
      progressShown = true;
      showProgress(received, total);
    };
  }
  const Result<std::string> record = executeNativeCommand({arguments.begin() + 1, arguments.end()}, context);
  if (progressShown) clearProgressLine();
  // A catalogue download cut short by the signal falls back on the offline copy, which is no
  // answer to a command that was interrupted.
  if (!record || interrupted.raised()) {
    const std::string message = interrupted.raised() ? "interrupted" : record.error().message;
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (std::fwrite(record->data(), 1, record->size(), stdout) != record->size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "write standard output: failed\n");
    std::_Exit(1);
  }
  return true;
}

}  // namespace lanvex
