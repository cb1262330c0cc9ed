#include "util/one_shot_signal.h"

namespace lanvex {

bool OneShotSignal::raise() {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(mutex_);
    if (raised_) return false;
    raised_ = true;
    callbacks.swap(callbacks_);
  }
  changed_.notify_all();
  for (auto& callback : callbacks) callback();
  return true;
}

bool OneShotSignal::raised() const {
  std::lock_guard lock(mutex_);
  return raised_;
}

void OneShotSignal::wait() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return raised_; });
}

bool OneShotSignal::waitFor(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return raised_; });
}

void OneShotSignal::onRaise(std::function<void()> callback) {
  {
    std::lock_guard lock(mutex_);
    if (!raised_) {
      callbacks_.push_back(std::move(callback));
      return;
    }
  }
  callback();
}

}  // namespace lanvex
