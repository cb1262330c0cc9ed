#include "manager/manager_state.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>

#include <boost/json/value.hpp>

#include "catalog/catalog_retrieval.h"
#include "http/responses.h"
#include "platform/log.h"
#include "platform/platform_key.h"
#include "util/thread_failure.h"

namespace lanvex {

namespace {

// Whether the catalogue gives the chain `ticker` a package for this platform other than `sha256`.
bool packageChanged(const CatalogPayload& catalog, const std::string& ticker, const std::string& sha256) {
  const auto chain = std::find_if(catalog.chains.begin(), catalog.chains.end(), [&](const CatalogChain& c) { return c.ticker == ticker; });
  if (chain == catalog.chains.end()) return false;
  const auto package = chain->packages.find(std::string(platformKey));
  return package != chain->packages.end() && package->second.sha256 != sha256;
}

}  // namespace

std::shared_ptr<ManagerState> ManagerState::create(std::filesystem::path root, ManagerOptions options) {
  return std::shared_ptr<ManagerState>(new ManagerState(std::move(root), std::move(options)));
}

ManagerState::ManagerState(std::filesystem::path root, ManagerOptions options)
    : root_(std::move(root)), options_(std::move(options)), catalog_(std::make_shared<CatalogPayload>()) {}

Status ManagerState::runClaimedTask(std::function<void()> work) {
  // Each task holds the manager, so the record outlives whatever the task still does.
  auto finish = [self = shared_from_this()] {
    std::unique_lock lock(self->mu_);
    --self->runningTasks_;
    self->tasksFinished_.notify_all();
  };
  try {
    std::thread([work = std::move(work), finish] {
      work();
      finish();
    }).detach();
  } catch (const std::system_error& error) {
    finish();
    return Error{threadStartFailure(error)};
  }
  return {};
}

bool ManagerState::endingRequested() const {
  std::shared_lock lock(mu_);
  return ending_;
}

bool ManagerState::claimRefresh() {
  std::unique_lock lock(mu_);
  if (busy_ || ending_) return false;
  busy_ = true;
  refreshWaiting_ = true;
  ++runningTasks_;
  action_ = checkingCatalogAction;
  catalogError_.clear();
  downloadedBytes_ = 0;
  totalBytes_ = 0;
  return true;
}

bool ManagerState::beginCatalogRefresh() {
  if (!claimRefresh()) return false;
  if (Status started = runClaimedTask([this] { loadCatalog(); }); !started) endAction(started.error().message);
  return true;
}

void ManagerState::refreshCatalog(http::Request&, http::Response& response) {
  if (!claimRefresh()) return http::writeError(response, 409, busyRefusal);
  if (Status started = runClaimedTask([this] { loadCatalog(); }); !started) {
    endAction(std::nullopt);
    return http::writeError(response, 500, started.error().message);
  }
  http::writeSuccess(response, 202);
}

void ManagerState::loadCatalog() {
  // A quiet check that holds the turn gives way as soon as it sees `refreshWaiting_`.
  const std::lock_guard turn(catalogTurn_);
  {
    std::unique_lock lock(mu_);
    refreshWaiting_ = false;
  }
  Result<VerifiedCatalog> loaded = readVerifiedCatalog(root_, options_.publisher, [this] { return endingRequested(); });
  std::unique_lock lock(mu_);
  if (loaded) {
    takeCatalog(std::move(*loaded));
    catalogError_.clear();
    // A re-check that fails after this one is news again, and logged.
    recheckFailing_ = false;
  } else {
    // The chains of an earlier load stay listed.
    catalogError_ = loaded.error().message;
  }
  busy_ = false;
  action_.clear();
}

void ManagerState::takeCatalog(VerifiedCatalog loaded) {
  if (loaded.payload.version < catalog_->version) {
    // The cache is the only floor the retrieval knows, and it lags behind a newer catalogue that
    // could not be saved: an older one, replayed or offline, must not take that one's place.
    logLine("chain catalog version " + std::to_string(loaded.payload.version) + " is older than version " +
            std::to_string(catalog_->version) + ", accepted earlier in this run; keeping that one");
    return;
  }
  catalog_ = std::make_shared<const CatalogPayload>(std::move(loaded.payload));
  // The library stays usable on a full disk; the trust line tells that nothing was kept.
  catalogSource_ = loaded.saveFailure.empty() ? std::move(loaded.source) : std::string(catalogSourceLiveUnsaved);
}

void ManagerState::startCatalogRechecks() {
  {
    std::unique_lock lock(mu_);
    if (ending_) return;
    ++runningTasks_;
  }
  const Status started = runClaimedTask([this] {
    for (;;) {
      {
        std::unique_lock lock(mu_);
        if (endingBegun_.wait_for(lock, options_.catalogRecheckInterval, [this] { return ending_; })) return;
      }
      recheckCatalog();
    }
  });
  if (!started) logLine("chain catalog re-checks could not start: " + started.error().message);
}

bool ManagerState::recheckMustGiveWay() const {
  std::shared_lock lock(mu_);
  return ending_ || refreshWaiting_;
}

void ManagerState::recheckCatalog() {
  // A refresh under way loads the catalogue itself.
  std::unique_lock turn(catalogTurn_, std::try_to_lock);
  if (!turn || recheckMustGiveWay()) return;
  // A download cut short falls back on the offline copy, which is thrown away below anyway.
  Result<VerifiedCatalog> loaded = readVerifiedCatalog(root_, options_.publisher, [this] { return recheckMustGiveWay(); });
  std::string failure;
  {
    std::unique_lock lock(mu_);
    if (ending_ || refreshWaiting_) return;
    if (loaded && loaded->source != catalogSourceOffline) {
      takeCatalog(std::move(*loaded));
      recheckFailing_ = false;
      return;
    }
    // The screen keeps what it shows: the offline copy is no news, and a failure is no reason to
    // trouble a user who asked for nothing.
    if (recheckFailing_) return;
    recheckFailing_ = true;
    failure = loaded ? loaded->liveFailure : loaded.error().message;
  }
  logLine("chain catalog re-check failed: " + failure);
}

void ManagerState::endAction(const std::optional<std::string>& failure) {
  std::unique_lock lock(mu_);
  if (failure) catalogError_ = *failure;
  busy_ = false;
  // A refresh whose task never started waits for no turn.
  refreshWaiting_ = false;
  action_.clear();
  downloadedBytes_ = 0;
  totalBytes_ = 0;
}

ManagerSnapshot ManagerState::snapshot() const {
  ManagerSnapshot current;
  std::shared_ptr<const CatalogPayload> catalog;
  std::shared_ptr<RuntimeState> active;
  std::string activeTicker;
  std::string activePackageSha256;
  {
    std::shared_lock lock(mu_);
    catalog = catalog_;
    current.catalogSource = catalogSource_;
    current.catalogError = catalogError_;
    current.busy = busy_;
    current.action = action_;
    current.downloadedBytes = downloadedBytes_;
    current.totalBytes = totalBytes_;
    active = active_;
    activeTicker = activeTicker_;
    activePackageSha256 = activePackageSha256_;
  }
  current.view = active ? "chain" : "library";
  // The manager's lock is released before the runtime's is taken: the two are never held together.
  if (active) {
    current.active = active->snapshot();
    current.updateAvailable = packageChanged(*catalog, activeTicker, activePackageSha256);
  }
  current.chains = libraryChains(root_, catalog->chains);
  return current;
}

boost::json::object managerSnapshotJson(const ManagerSnapshot& snapshot) {
  boost::json::object object;
  object["mode"] = snapshot.mode;
  object["view"] = snapshot.view;
  if (!snapshot.catalogSource.empty()) object["catalogSource"] = snapshot.catalogSource;
  if (!snapshot.catalogError.empty()) object["catalogError"] = snapshot.catalogError;
  object["busy"] = snapshot.busy;
  if (!snapshot.action.empty()) object["action"] = snapshot.action;
  if (snapshot.downloadedBytes != 0) object["downloadedBytes"] = snapshot.downloadedBytes;
  if (snapshot.totalBytes != 0) object["totalBytes"] = snapshot.totalBytes;
  boost::json::array chains;
  chains.reserve(snapshot.chains.size());
  for (const auto& chain : snapshot.chains) chains.push_back(chainStatusJson(chain));
  object["chains"] = std::move(chains);
  if (snapshot.active) object["active"] = snapshotJson(*snapshot.active);
  if (snapshot.updateAvailable) object["updateAvailable"] = true;
  return object;
}

}  // namespace lanvex
