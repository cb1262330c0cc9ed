#include "manager/manager_state.h"

#include <mutex>
#include <string>
#include <thread>

#include <boost/json/value.hpp>

#include "catalog/catalog_retrieval.h"
#include "http/responses.h"
#include "platform/log.h"
#include "util/thread_failure.h"

namespace lanvex {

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
  Result<VerifiedCatalog> loaded = readVerifiedCatalog(root_, options_.publisher, [this] { return endingRequested(); });
  std::unique_lock lock(mu_);
  if (loaded && loaded->payload.version < catalog_->version) {
    // The cache is the only floor the retrieval knows, and it lags behind a newer catalogue that
    // could not be saved: an older one, replayed or offline, must not take that one's place.
    logLine("chain catalog version " + std::to_string(loaded->payload.version) + " is older than version " +
            std::to_string(catalog_->version) + ", accepted earlier in this run; keeping that one");
    catalogError_.clear();
  } else if (loaded) {
    catalog_ = std::make_shared<const CatalogPayload>(std::move(loaded->payload));
    // The library stays usable on a full disk; the trust line tells that nothing was kept.
    catalogSource_ = loaded->saveFailure.empty() ? std::move(loaded->source) : std::string(catalogSourceLiveUnsaved);
    catalogError_.clear();
  } else {
    // The chains of an earlier load stay listed.
    catalogError_ = loaded.error().message;
  }
  busy_ = false;
  action_.clear();
}

void ManagerState::endAction(const std::optional<std::string>& failure) {
  std::unique_lock lock(mu_);
  if (failure) catalogError_ = *failure;
  busy_ = false;
  action_.clear();
  downloadedBytes_ = 0;
  totalBytes_ = 0;
}

ManagerSnapshot ManagerState::snapshot() const {
  ManagerSnapshot current;
  std::shared_ptr<const CatalogPayload> catalog;
  std::shared_ptr<RuntimeState> active;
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
  }
  current.view = active ? "chain" : "library";
  // The manager's lock is released before the runtime's is taken: the two are never held together.
  if (active) current.active = active->snapshot();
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
  return object;
}

}  // namespace lanvex
