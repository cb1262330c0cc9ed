// A signal raised at most once that stays raised, seen by any number of waiters: the stop and
// stopped events of a chain and of the manager.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace lanvex {

class OneShotSignal {
 public:
  // Raises the signal; answers false when it was raised already (nothing happens then).
  bool raise();
  bool raised() const;
  void wait() const;
  // Answers whether the signal was raised within `limit`.
  bool waitFor(std::chrono::milliseconds limit) const;
  // Runs `callback` once the signal is raised: at once when it already is, else on the raising
  // thread. The callback must not block.
  void onRaise(std::function<void()> callback);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool raised_ = false;
  std::vector<std::function<void()>> callbacks_;
};

}  // namespace lanvex
