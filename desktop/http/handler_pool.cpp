#include "http/handler_pool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace lanvex::http {
namespace {

class HandlerPool {
 public:
  void run(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(task));
    if (idle_ > tasks_.size() - 1) {
      lock.unlock();
      ready_.notify_one();
      return;
    }
    lock.unlock();
    std::thread([this] { work(); }).detach();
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

void runHandlerTask(std::function<void()> task) {
  // Deliberately never destroyed: handler threads may still run while the process exits.
  static auto* pool = new HandlerPool;
  pool->run(std::move(task));
}

}  // namespace lanvex::http
