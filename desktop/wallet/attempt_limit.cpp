#include "wallet/attempt_limit.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "platform/file_reading.h"
#include "platform/file_status.h"
#include "platform/private_file.h"
#include "util/strict_json.h"

namespace lanvex {

namespace {

// {"failures":[{"time":UNIX_MILLISECONDS},...]}
struct StoredFailure {
  std::int64_t time = 0;
};

struct StoredAttempts {
  std::vector<StoredFailure> failures;
};

json::FieldSet storedFailureFields(StoredFailure& failure) {
  json::FieldSet fields;
  fields.field("time", failure.time);
  return fields;
}

json::FieldSet storedAttemptsFields(StoredAttempts& attempts) {
  json::FieldSet fields;
  fields.records("failures", "[]failure", attempts.failures, storedFailureFields);
  return fields;
}

// Far more than a limit of a few guesses ever writes.
constexpr std::size_t fileSizeLimit = 64 * 1024;

std::int64_t millisecondsOf(AttemptLimit::Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace

AttemptLimit::AttemptLimit(std::size_t limit, Clock::duration period, std::filesystem::path file)
    : limit_(limit), period_(period), file_(std::move(file)) {}

void AttemptLimit::load(Clock::time_point now) {
  loaded_ = true;
  if (entryKindWithoutFollowing(file_) == EntryKind::missing) return;
  const FileReadResult read = readFilePrefix(file_, fileSizeLimit + 1);
  Result<StoredAttempts> stored = Error{"unreadable"};
  if (!read.failure && read.bytes.size() <= fileSizeLimit) stored = json::decodeStrictJSON(read.bytes, storedAttemptsFields);
  if (!stored) {
    // Whoever damaged the file gains nothing by it: the limit holds for one period.
    failures_.assign(limit_, now);
    return save();
  }
  const std::int64_t nowMilliseconds = millisecondsOf(now);
  const std::int64_t periodMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(period_).count();
  for (const StoredFailure& failure : stored->failures) {
    // Compared as numbers first, so that no stored value can overflow the clock's own type. A
    // time ahead of the clock (one set back since) counts from now, never for longer.
    if (failure.time >= nowMilliseconds) failures_.push_back(now);
    else if (failure.time > nowMilliseconds - periodMilliseconds)
      failures_.push_back(Clock::time_point{std::chrono::milliseconds(failure.time)});
  }
  std::sort(failures_.begin(), failures_.end());
}

void AttemptLimit::save() const {
  boost::json::array failures;
  for (const Clock::time_point time : failures_) failures.push_back(boost::json::object{{"time", millisecondsOf(time)}});
  (void)atomicWritePrivateFile(file_, boost::json::serialize(boost::json::object{{"failures", std::move(failures)}}));
}

bool AttemptLimit::begin(Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  if (!loaded_) load(now);
  while (!failures_.empty() && now - failures_.front() >= period_) failures_.pop_front();
  if (failures_.size() + underWay_ >= limit_) return false;
  ++underWay_;
  return true;
}

void AttemptLimit::end(bool failed, Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  if (underWay_ > 0) --underWay_;
  if (!failed) return;
  failures_.push_back(now);
  save();
}

}  // namespace lanvex
