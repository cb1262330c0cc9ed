// The notice of a new launcher version, in both interactive modes: the publisher's release file
// is asked for at start and then every check interval on a task of its own, and the notice the
// latest accepted file gives is served to the page. The launcher never downloads or installs
// anything because of it. A missing, unreachable, invalid or older file changes nothing that is
// served; its failure is logged once, and again only after a check has succeeded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "catalog/publisher_settings.h"
#include "catalog/release.h"
#include "http/http_message.h"
#include "http/router.h"
#include "util/one_shot_signal.h"

namespace lanvex {

class ReleaseWatch {
 public:
  // `folder` keeps the accepted file as the floor (the manager data root, or a packaged chain's
  // data folder); `ownVersion` and `ownPlatform` are this launcher's.
  ReleaseWatch(std::filesystem::path folder, PublisherSettings settings, std::string ownVersion, std::string ownPlatform);
  ~ReleaseWatch();
  ReleaseWatch(const ReleaseWatch&) = delete;
  ReleaseWatch& operator=(const ReleaseWatch&) = delete;

  // Starts the checks; returns at once. A task that cannot be started is logged, and the page is
  // then told of no check.
  void start();

  // Ends the checks: a download under way is cancelled, and the task is waited for.
  void stop();

  // The route that serves the notice, for either dashboard's table.
  http::TokenRoute route();

  // GET /api/release: {"checked":false} until the first check has ended, then {"checked":true}
  // with "launcherVersion" and "notesUrl" when there is a notice.
  void serve(http::Request& request, http::Response& response) const;

 private:
  void run();
  void checkOnce();

  const std::filesystem::path folder_;
  const PublisherSettings settings_;
  const std::string ownVersion_;
  const std::string ownPlatform_;
  OneShotSignal stop_;
  std::thread task_;

  mutable std::mutex mu_;  // guards the three below
  bool checked_ = false;
  std::optional<ReleaseNotice> notice_;
  std::uint64_t acceptedVersion_ = 0;  // the floor within this run, also when the kept copy could not be written

  bool failureLogged_ = false;  // the task's own
};

}  // namespace lanvex
