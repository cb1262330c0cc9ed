/*
 * Checks for a newer release on a background thread and serves the latest result to the page. run
 * repeats checkOnce, sleeping on the stop signal between rounds; checkOnce stores its outcome
 * under the mutex, and serve reads it under the same mutex. Raising the stop signal both cancels a
 * read and ends the sleep, which is why stop can join the thread promptly.
 */
#include "launcher/release_watch.h"

#include <boost/json/value.hpp>

#include "http/responses.h"
#include "platform/log.h"
#include "util/thread_failure.h"

namespace lanvex {

ReleaseWatch::ReleaseWatch(std::filesystem::path folder, PublisherSettings settings, std::string ownVersion,
                           std::string ownPlatform)
    : folder_(std::move(folder)), settings_(std::move(settings)), ownVersion_(std::move(ownVersion)),
      ownPlatform_(std::move(ownPlatform)) {}

// Destroying a thread that is still joinable would terminate the process. After an earlier stop
// the thread is no longer joinable, so this call does nothing more.
ReleaseWatch::~ReleaseWatch() { stop(); }

void ReleaseWatch::start() {
  try {
    task_ = std::thread([this] { run(); });
  } catch (const std::system_error& error) {
    logLine("the release check could not start: " + threadStartFailure(error));
    // No check is coming: the page need not wait for one.
    const std::lock_guard lock(mu_);
    checked_ = true;
  }
}

void ReleaseWatch::stop() {
  stop_.raise();
  if (task_.joinable()) task_.join();
}

void ReleaseWatch::run() {
  // The first check runs at once; waitFor answering true means the stop signal was raised.
  do {
    checkOnce();
  } while (!stop_.waitFor(std::chrono::duration_cast<std::chrono::milliseconds>(settings_.releaseCheckInterval)));
}

void ReleaseWatch::checkOnce() {
  Result<VerifiedRelease> release = readVerifiedRelease(folder_, settings_, [this] { return stop_.raised(); });
  // A cancelled read is not an outcome: it is neither logged nor counted as a check.
  if (stop_.raised()) return;
  // Taken only after the download, so serve never waits for the network.
  std::unique_lock lock(mu_);
  checked_ = true;
  // Only a strictly lower version is refused: after 7, a 6 becomes an error, while 7 again is
  // accepted.
  if (release && release->payload.version < acceptedVersion_) {
    release = Error{"release file version " + std::to_string(release->payload.version) + " is older than version " +
                    std::to_string(acceptedVersion_) + ", accepted earlier"};
  }
  if (!release) {
    lock.unlock();
    if (!failureLogged_) logLine("could not check for a new Lanvex version: " + release.error().message);
    failureLogged_ = true;
    // The notice is left alone, so one from an earlier check is still served.
    return;
  }
  acceptedVersion_ = release->payload.version;
  notice_ = releaseNoticeFor(release->payload, ownVersion_, ownPlatform_);
  lock.unlock();
  failureLogged_ = false;
  if (!release->saveFailure.empty()) logLine("verified release file could not be saved: " + release->saveFailure);
}

http::TokenRoute ReleaseWatch::route() {
  // A copy of a few fields under a lock held only for it: the answer never waits.
  return {"GET", "/api/release", [this](http::Request& request, http::Response& response) { serve(request, response); },
          http::Blocking::never};
}

void ReleaseWatch::serve(http::Request&, http::Response& response) const {
  boost::json::object answer;
  std::unique_lock lock(mu_);
  answer["checked"] = checked_;
  if (notice_) {
    answer["launcherVersion"] = notice_->launcherVersion;
    answer["notesUrl"] = notice_->notesUrl;
  }
  // Released before writing, so a slow client cannot hold up the check.
  lock.unlock();
  http::writeJSON(response, 200, answer);
}

}  // namespace lanvex
