/*
 * Hands a task to a thread that is already waiting, or starts a detached thread that runs it and
 * then joins the waiting ones. One mutex guards the queue and the idle count, and is released
 * while a task runs.
 */
#include "http/handler_pool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace lanvex::http {
namespace {

class HandlerPool {
 public:
  bool run(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      // A notified thread stays counted in idle_ until it has the lock again, so queued tasks are
      // set against it: 1 idle with 1 queued has none to spare, 2 idle with 1 queued has one.
      if (idle_ > tasks_.size()) {
        tasks_.push_back(std::move(task));
        ready_.notify_one();
        return true;
      }
    }
    try {
      std::thread([this, task = std::move(task)]() mutable {
        task();
        task = nullptr;
        work();
      }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

 private:
  static constexpr auto idleRetirement = std::chrono::seconds(30);

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (tasks_.empty()) {
        ++idle_;
        const bool woken = ready_.wait_for(lock, idleRetirement, [this] { return !tasks_.empty(); });
        --idle_;
        if (!woken) return;
      }
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // release what the task held before waiting again
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;
};

}  // namespace

bool runHandlerTask(std::function<void()> task) {
  // Deliberately never destroyed: handler threads may still run while the process exits.
  static auto* pool = new HandlerPool;
  return pool->run(std::move(task));
}

}  // namespace lanvex::http
