// Opening a catalogue chain (installing its package first when needed), going back to the
// library, and ending the manager. Each action claims `busy_` in one locked section and does its
// slow work on a background task with no lock held.
#include <mutex>
#include <thread>

#include "chain/patterns.h"
#include "http/request_body.h"
#include "http/responses.h"
#include "install/chain_installation.h"
#include "manager/manager_state.h"
#include "platform/platform_key.h"
#include "util/log.h"
#include "util/strict_json.h"
#include "util/thread_failure.h"

namespace lanvex {

void ManagerState::openChain(http::Request& request, http::Response& response) {
  std::string ticker;
  json::FieldSet fields;
  fields.field("ticker", ticker);
  if (!http::decodeBody(response, request, fields) || !RE2::FullMatch(ticker, tickerPattern())) {
    return http::writeError(response, 400, "choose a valid chain");
  }

  CatalogPackage package;
  CatalogChain chain;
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
    busy_ = true;
    ++runningTasks_;
    action_ = "Preparing " + chain.name;
    catalogError_.clear();
    downloadedBytes_ = 0;
    totalBytes_ = package.size;
  }
  if (Status started = runClaimedTask([this, package, chain] { installAndOpen(package, chain); }); !started) {
    endAction(std::nullopt);
    return http::writeError(response, 500, started.error().message);
  }
  http::writeSuccess(response, 202);
}

void ManagerState::installAndOpen(const CatalogPackage& package, const CatalogChain& chain) {
  closeActive();
  const ProgressCallback progress = [this, installing = "Installing " + chain.name](std::int64_t received, std::int64_t total) {
    std::unique_lock lock(mu_);
    action_ = installing;
    downloadedBytes_ = received;
    totalBytes_ = total;
  };
  // A shutdown ends the download at once; its temporary file goes with it.
  const auto cancelled = [this] { return endingRequested(); };
  std::optional<std::string> failure;
  const Result<InstalledChain> installed = installChainPackage(root_, options_.publisher, package, progress, chain, cancelled);
  if (!installed) {
    failure = installed.error().message;
  } else {
    auto runtime = RuntimeState::newRuntimeAt(installed->binDir, managedChainDataDirectory(root_, chain.ticker),
                                              installed->manifest, options_.runtimeTimings);
    if (!runtime) {
      failure = runtime.error().message;
    } else if (Status opened = storeAndStart(*runtime, chain.ticker); !opened) {
      failure = opened.error().message;
    }
  }
  endAction(failure ? std::optional(chain.name + " could not open: " + *failure) : std::nullopt);
}

Status ManagerState::storeAndStart(const std::shared_ptr<RuntimeState>& runtime, const std::string& ticker) {
  {
    std::unique_lock lock(mu_);
    // Nothing started yet: a runtime made while the manager ends is simply dropped.
    if (ending_) return Error{"the launcher is stopping"};
    active_ = runtime;
    activeTicker_ = ticker;
  }
  try {
    std::thread([runtime] { runtime->start(); }).detach();
  } catch (const std::system_error& error) {
    {
      std::unique_lock lock(mu_);
      if (active_ == runtime) {
        active_.reset();
        activeTicker_.clear();
      }
    }
    runtime->shutdown();
    return Error{threadStartFailure(error)};
  }
  return {};
}

void ManagerState::backToLibrary(http::Request&, http::Response& response) {
  {
    std::unique_lock lock(mu_);
    if (busy_ || ending_) return http::writeError(response, 409, busyRefusal);
    busy_ = true;
    ++runningTasks_;
    action_ = stoppingChainAction;
  }
  const Status started = runClaimedTask([this] {
    closeActive();
    endAction(std::nullopt);
  });
  if (!started) {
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
    activeTicker_.clear();
  }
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

void ManagerState::shutdown() {
  {
    std::unique_lock lock(mu_);
    ending_ = true;
    // A running action notices `ending_` at its next step: a download is cancelled, a runtime
    // not yet stored is dropped.
    tasksFinished_.wait(lock, [this] { return runningTasks_ == 0; });
  }
  closeActive();
  raiseStop();
}

}  // namespace lanvex
