#include "util/parallel_for.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace lanvex {

void parallelFor(std::size_t count, std::size_t minimumPerThread, const std::function<void(std::size_t)>& work) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t runs = std::clamp<std::size_t>(count / std::max<std::size_t>(minimumPerThread, 1), 1, cores);
  // What a run throws is kept and thrown to the caller once every thread has been joined.
  std::vector<std::exception_ptr> failures(runs);
  const auto runOf = [&](std::size_t run) {
    try {
      for (std::size_t i = count * run / runs; i < count * (run + 1) / runs; ++i) work(i);
    } catch (...) {
      failures[run] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  std::size_t firstInline = runs;
  for (std::size_t run = 1; run < runs; ++run) {
    try {
      helpers.emplace_back(runOf, run);
    } catch (const std::system_error&) {
      firstInline = run;
      break;
    }
  }
  runOf(0);
  for (std::size_t run = firstInline; run < runs; ++run) runOf(run);
  for (auto& helper : helpers) helper.join();
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace lanvex
