// The universal manager: the last verified catalogue, the one action that may run at a time
// (a catalogue refresh, opening a chain, going back to the library) with its progress, and the
// runtime of the chain that is open. One lives for the whole of manager mode.
//
// Locking: `mu_` guards the fields below it and is held only to read or write them, never while
// the catalogue is fetched, the disk is examined, or a runtime's own lock is taken. Slow work
// runs on background tasks that `shutdown` cancels and waits for, so that no engine can be
// started after the manager has ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

#include "catalog/catalog.h"
#include "catalog/catalog_retrieval.h"
#include "catalog/publisher_settings.h"
#include "chain/runtime_state.h"
#include "chain/snapshot.h"
#include "http/http_message.h"
#include "http/router.h"
#include "install/copy_with_progress.h"
#include "manager/chain_library.h"
#include "notice/notice_settings.h"
#include "util/one_shot_signal.h"
#include "util/result.h"

namespace lanvex {

// The manager's status record, as GET /api/status answers it in manager mode.
struct ManagerSnapshot {
  std::string mode = "manager";
  std::string view;           // "chain" while a chain is open, else "library"
  std::string catalogSource;  // omitted from the JSON when empty
  std::string catalogError;   // omitted when empty
  bool busy = false;
  std::string action;               // omitted when empty
  std::int64_t downloadedBytes = 0;  // omitted when zero
  std::int64_t totalBytes = 0;       // omitted when zero
  std::vector<ManagerChainStatus> chains;
  std::optional<Snapshot> active;  // omitted when no chain is open
  // The catalogue now gives the open chain another package for this platform than the one it was
  // opened with; omitted when false.
  bool updateAvailable = false;
};

// The record as a JSON object with its members in declared order.
boost::json::object managerSnapshotJson(const ManagerSnapshot& snapshot);

// What the manager works with besides its data root. Tests pass their own.
struct ManagerOptions {
  PublisherSettings publisher;
  RuntimeTimings runtimeTimings;
  // How long a closed chain may take to report its stop after its shutdown returned.
  std::chrono::milliseconds closeWait{15000};
  // How long the shutdown route waits before it raises the stop, so its answer gets out first.
  std::chrono::milliseconds shutdownRouteDelay{100};
  // How the open chain's notices read; amounts never show without them.
  std::shared_ptr<const NoticeSettings> noticeSettings;
  // How often the catalogue is checked again in the background while the manager runs, so that a
  // new version of the open chain's engines shows without a refresh.
  std::chrono::milliseconds catalogRecheckInterval = std::chrono::hours(6);
};

// The texts of the manager's actions, as the page shows them.
inline constexpr std::string_view checkingCatalogAction = "Checking the signed chain catalogue";
inline constexpr std::string_view stoppingChainAction = "Stopping the active node safely";
inline constexpr std::string_view busyRefusal = "finish the current action first";
// The source label of a live catalogue that is used although it could not be kept for offline use.
inline constexpr std::string_view catalogSourceLiveUnsaved = "live · the verified copy could not be saved";

class ManagerState : public std::enable_shared_from_this<ManagerState> {
 public:
  static std::shared_ptr<ManagerState> create(std::filesystem::path root, ManagerOptions options);
  ManagerState(const ManagerState&) = delete;
  ManagerState& operator=(const ManagerState&) = delete;

  // Starts a catalogue refresh in the background; false (nothing changed) while busy.
  bool beginCatalogRefresh();
  // POST /api/catalog/refresh: the same, answering 202, 409 while busy, or 500 when no thread
  // could be made for it.
  void refreshCatalog(http::Request& request, http::Response& response);
  // Checks the catalogue again every catalogRecheckInterval until shutdown, quietly: no action
  // shows, and only a live, verified catalogue replaces the one shown; a check that fails, or
  // finds only the offline copy, changes nothing and is logged once until one succeeds again.
  // A refresh never runs beside such a check: the check gives way to it.
  void startCatalogRechecks();

  // The status as of one locked section, the open chain's record and the library added after it.
  ManagerSnapshot snapshot() const;

  // POST /api/chain/open: checks the request and, when accepted, installs and opens the chain in
  // the background (closing the open chain first).
  void openChain(http::Request& request, http::Response& response);
  // POST /api/chain/back: stops the open chain in the background.
  void backToLibrary(http::Request& request, http::Response& response);

  // Takes the open chain out and stops it; returns when it has stopped or after the close wait.
  void closeActive();
  // The dashboard's address, which a launcher started on the data directory of the open chain is
  // sent to.
  void setDashboardAddress(const std::string& url);
  // The open chain's runtime, kept alive for as long as the caller holds it; none when none is open.
  std::shared_ptr<RuntimeState> activeRuntime() const;

  // Ends the manager: stops the open chain, cancels a running action and waits for it, raises
  // the stop signal. No chain is opened or started afterwards.
  void shutdown();
  // Raises the stop signal; any number of calls raise it once.
  void raiseStop() { stop_.raise(); }
  OneShotSignal& stopSignal() { return stop_; }

  // The manager dashboard's routes, built with the dashboard token, and `added` behind it.
  http::RouteSet routes(const std::string& token, const std::vector<http::TokenRoute>& added = {});

  const std::filesystem::path& root() const { return root_; }

 private:
  ManagerState(std::filesystem::path root, ManagerOptions options);

  // Runs `work` on a background task that `shutdown` waits for. The caller has counted it in
  // `runningTasks_` in the same locked section that claimed `busy_`, so that a shutdown coming in
  // between still waits for it. Fails (the count given back) when no thread can be made.
  Status runClaimedTask(std::function<void()> work);
  // Claims `busy_` for a refresh; false while busy or ending.
  bool claimRefresh();
  void loadCatalog();
  // One quiet check; gives way to a refresh that comes meanwhile.
  void recheckCatalog();
  // Whether a refresh waits for the catalogue turn, or the manager ends: a quiet check then stops.
  bool recheckMustGiveWay() const;
  // Shows a verified catalogue unless it is older than the one shown (mu_ held).
  void takeCatalog(VerifiedCatalog loaded);
  // Stops a chain taken out of `active_`; returns when it has stopped or after the close wait.
  void stopRuntime(const std::shared_ptr<RuntimeState>& runtime);
  void installAndOpen(const CatalogPackage& package, const CatalogChain& chain);
  // Installs the package (waiting for the chain's install turn) and makes its runtime with the
  // chain's data directory claimed for as long as that runtime's engines may run.
  Result<std::shared_ptr<RuntimeState>> installAndPrepare(const CatalogPackage& package, const CatalogChain& chain);
  // Stores and starts a freshly made runtime of the chain `ticker`, opened with the package
  // `packageSha256`, unless the manager is ending; the error says why not.
  Status storeAndStart(const std::shared_ptr<RuntimeState>& runtime, const std::string& ticker, const std::string& packageSha256);
  // Ends the running action: no longer busy, no action text, no byte counts.
  void endAction(const std::optional<std::string>& failure);
  bool endingRequested() const;

  const std::filesystem::path root_;
  const ManagerOptions options_;
  OneShotSignal stop_;

  mutable std::shared_mutex mu_;
  std::shared_ptr<const CatalogPayload> catalog_;
  std::string catalogSource_;
  std::string catalogError_;
  bool busy_ = false;
  std::string action_;
  std::int64_t downloadedBytes_ = 0;
  std::int64_t totalBytes_ = 0;
  std::shared_ptr<RuntimeState> active_;
  // The chain that `active_` runs and the SHA-256 of the package it was opened with.
  std::string activeTicker_;
  std::string activePackageSha256_;
  std::string dashboardAddress_;
  bool ending_ = false;      // shutdown has begun: running actions give up, none may start
  int runningTasks_ = 0;     // background tasks not yet finished
  std::condition_variable_any tasksFinished_;
  std::condition_variable_any endingBegun_;  // wakes the wait between two quiet checks
  bool refreshWaiting_ = false;  // a refresh was claimed and has not yet taken the catalogue turn
  bool recheckFailing_ = false;  // the last quiet check failed, and said so in the log

  // Held by whoever loads the catalogue: two loads at once would race on the cache file and on
  // the floor of the versions accepted. Never taken while `mu_` is held.
  std::mutex catalogTurn_;
};

}  // namespace lanvex
