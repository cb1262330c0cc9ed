// Opening a catalogue chain (installing its package first when needed), going back to the
// library, and ending the manager. Each action claims `busy_` in one locked section and does its
// slow work on a background task with no lock held.
#include <mutex>
#include <thread>

#include "chain/patterns.h"
#include "http/request_body.h"
#include "http/responses.h"
#include "install/chain_installation.h"
#include "install/install_turn.h"
#include "instance/folder_claim.h"
#include "manager/manager_state.h"
#include "platform/log.h"
#include "platform/platform_key.h"
#include "platform/private_directories.h"
#include "util/strict_json.h"
#include "util/thread_failure.h"

namespace lanvex {

void ManagerState::openChain(http::Request& request, http::Response& response) {
  std::string ticker;
  json::FieldSet fields;
  fields.field("ticker", ticker);
  if (!http::decodeBody(response, request, fields) || !isTicker(ticker)) {
    return http::writeError(response, 400, "choose a valid chain");
  }

  CatalogPackage package;
  CatalogChain chain;
  std::shared_ptr<RuntimeState> closing;
  {
    std::unique_lock lock(mu_);
    if (busy_ || ending_) return http::writeError(response, 409, busyRefusal);
    // Letter case matters: the catalogue's tickers are upper case and so must the request's be.
    const auto& chains = catalog_->chains;
    const auto found = std::find_if(chains.begin(), chains.end(), [&](const CatalogChain& c) { return c.ticker == ticker; });
    if (found == chains.end()) return http::writeError(response, 404, "that chain is not in the verified catalogue");
    const auto entry = found->packages.find(std::string(platformKey));
    if (entry == found->packages.end()) {
      return http::writeError(response, 409,
                              "this chain does not have a verified engine package for " + std::string(platformKey) + " yet");
    }
    package = entry->second;
    chain = *found;
    // The chain being left goes out of the status at once; the task stops it.
    closing = std::move(active_);
    busy_ = true;
    ++runningTasks_;
    action_ = "Preparing " + chain.name;
    catalogError_.clear();
    downloadedBytes_ = 0;
    totalBytes_ = package.size;
  }
  if (Status started = runClaimedTask([this, package, chain, closing] {
        stopRuntime(closing);
        installAndOpen(package, chain);
      });
      !started) {
    stopRuntime(closing);
    endAction(std::nullopt);
    return http::writeError(response, 500, started.error().message);
  }
  http::writeSuccess(response, 202);
}

void ManagerState::installAndOpen(const CatalogPackage& package, const CatalogChain& chain) {
  std::optional<std::string> failure;
  if (Result<std::shared_ptr<RuntimeState>> runtime = installAndPrepare(package, chain); !runtime) {
    failure = runtime.error().message;
  } else if (Status opened = storeAndStart(*runtime, chain.ticker, package.sha256); !opened) {
    failure = opened.error().message;
  }
  endAction(failure ? std::optional(chain.name + " could not open: " + *failure) : std::nullopt);
}

Result<std::shared_ptr<RuntimeState>> ManagerState::installAndPrepare(const CatalogPackage& package,
                                                                      const CatalogChain& chain) {
  const ProgressCallback progress = [this, installing = "Installing " + chain.name](std::int64_t received, std::int64_t total) {
    std::unique_lock lock(mu_);
    action_ = installing;
    downloadedBytes_ = received;
    totalBytes_ = total;
  };
  // A shutdown ends the wait for the install turn and the download at once; the download's
  // temporary file goes with it.
  const auto cancelled = [this] { return endingRequested(); };
  Result<InstalledChain> installed = [&]() -> Result<InstalledChain> {
    Result<FileLock> turn = waitForInstallTurn(root_, chain.ticker, cancelled);
    if (!turn) return turn.error();
    return installChainPackage(root_, options_.publisher, package, progress, chain, cancelled);
  }();
  if (!installed) return installed.error();

  const std::filesystem::path dataDir = managedChainDataDirectory(root_, chain.ticker);
  if (Status created = createOwnerOnlyFolder(dataDir); !created) return created.error();
  // A packaged launcher of this chain shares the directory by default.
  Result<std::optional<FolderClaim>> claim = FolderClaim::tryClaim(dataDir);
  if (!claim) return claim.error();
  if (!*claim) return folderInUse(dataDir);
  std::string address;
  {
    std::shared_lock lock(mu_);
    address = dashboardAddress_;
  }
  if (!address.empty()) {
    if (Status written = (*claim)->publishAddress(address); !written) logLine(written.error().message);
  }
  Result<std::shared_ptr<RuntimeState>> runtime =
      RuntimeState::newRuntimeAt(installed->binDir, dataDir, installed->manifest, options_.runtimeTimings,
                                 options_.noticeSettings);
  if (!runtime) return runtime.error();
  // The directory stays claimed until the engines have stopped (the supervision ends as soon as
  // the stop begins, the engines some seconds later), or the runtime is dropped unstarted; the
  // address goes as soon as the stop begins, so that a start meanwhile is sent to no dashboard
  // that is going away.
  const auto held = std::make_shared<FolderClaim>(std::move(**claim));
  (*runtime)->stopSignal().onRaise([held] {
    if (Status withdrawn = held->withdrawAddress(); !withdrawn) logLine(withdrawn.error().message);
  });
  (*runtime)->keepUntilShutDown(held);
  return runtime;
}

Status ManagerState::storeAndStart(const std::shared_ptr<RuntimeState>& runtime, const std::string& ticker,
                                   const std::string& packageSha256) {
  {
    std::unique_lock lock(mu_);
    // Nothing started yet: a runtime made while the manager ends is simply dropped.
    if (ending_) return Error{"the launcher is stopping"};
    active_ = runtime;
    activeTicker_ = ticker;
    activePackageSha256_ = packageSha256;
  }
  try {
    std::thread([runtime] { runtime->start(); }).detach();
  } catch (const std::system_error& error) {
    {
      std::unique_lock lock(mu_);
      if (active_ == runtime) active_.reset();
    }
    runtime->shutdown();
    return Error{threadStartFailure(error)};
  }
  return {};
}

void ManagerState::backToLibrary(http::Request&, http::Response& response) {
  std::shared_ptr<RuntimeState> closing;
  {
    std::unique_lock lock(mu_);
    if (busy_ || ending_) return http::writeError(response, 409, busyRefusal);
    // The very next status is the library with the stop under way.
    closing = std::move(active_);
    busy_ = true;
    ++runningTasks_;
    action_ = stoppingChainAction;
  }
  const Status started = runClaimedTask([this, closing] {
    stopRuntime(closing);
    endAction(std::nullopt);
  });
  if (!started) {
    stopRuntime(closing);
    endAction(std::nullopt);
    return http::writeError(response, 500, started.error().message);
  }
  http::writeSuccess(response, 202);
}

void ManagerState::closeActive() {
  std::shared_ptr<RuntimeState> runtime;
  {
    std::unique_lock lock(mu_);
    runtime = std::move(active_);
  }
  stopRuntime(runtime);
}

void ManagerState::stopRuntime(const std::shared_ptr<RuntimeState>& runtime) {
  if (!runtime) return;
  runtime->shutdown();
  if (!runtime->stoppedSignal().waitFor(options_.closeWait)) {
    logLine("active chain did not report a clean stop before the timeout");
  }
}

std::shared_ptr<RuntimeState> ManagerState::activeRuntime() const {
  std::shared_lock lock(mu_);
  return active_;
}

void ManagerState::setDashboardAddress(const std::string& url) {
  std::unique_lock lock(mu_);
  dashboardAddress_ = url;
}

void ManagerState::shutdown() {
  {
    std::unique_lock lock(mu_);
    // A running action notices `ending_` at its next step: a wait or a download is cancelled, a
    // runtime not yet stored is dropped. None can store one from here on.
    ending_ = true;
  }
  endingBegun_.notify_all();
  // The open chain's engines stop first, whatever the running action still has to finish.
  closeActive();
  {
    std::unique_lock lock(mu_);
    tasksFinished_.wait(lock, [this] { return runningTasks_ == 0; });
  }
  raiseStop();
}

}  // namespace lanvex
