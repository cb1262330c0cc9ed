#include "support/fifo.h"

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lanvex::testing {

void makeFifo(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path.string() + " failed");
}

bool blocksOnFifo(const std::filesystem::path& fifo, const std::function<void()>& call) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  const bool blocked = done.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
  // A writer's open wakes a reader waiting in its open; the writer's close ends the reader's read.
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) ::close(descriptor);
  }
  runner.join();
  done.get();
  return blocked;
}

}  // namespace lanvex::testing
