#include "chain/attempt_limit.h"

namespace lanvex {

bool AttemptLimit::begin(Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  while (!failures_.empty() && now - failures_.front() >= period_) failures_.pop_front();
  if (failures_.size() + underWay_ >= limit_) return false;
  ++underWay_;
  return true;
}

void AttemptLimit::end(bool failed, Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  if (underWay_ > 0) --underWay_;
  if (failed) failures_.push_back(now);
}

}  // namespace lanvex
