#include "util/parallel_for.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace lanvex {

void parallelFor(std::size_t count, std::size_t minimumPerThread, const std::function<void(std::size_t)>& work) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t runs = std::clamp<std::size_t>(count / std::max<std::size_t>(minimumPerThread, 1), 1, cores);
  const auto runOf = [&](std::size_t run) {
    for (std::size_t i = count * run / runs; i < count * (run + 1) / runs; ++i) work(i);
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
}

}  // namespace lanvex
