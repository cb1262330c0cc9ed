#include "util/parallel_for.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace lanvex {
namespace {

TEST(ParallelForTest, CallsTheWorkOnceForEveryIndex) {
  struct Case {
    std::size_t count;
    std::size_t minimumPerThread;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 64}, Case{63, 64}, Case{129, 64}, Case{1000, 1}, Case{7, 0}}) {
    std::vector<std::atomic<int>> calls(c.count);
    parallelFor(c.count, c.minimumPerThread, [&](std::size_t i) { calls[i].fetch_add(1); });
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(calls[i].load(), 1) << "index " << i << " of " << c.count;
  }
}

TEST(ParallelForTest, ASmallCountStaysOnTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> elsewhere = false;
  parallelFor(63, 64, [&](std::size_t) {
    if (std::this_thread::get_id() != caller) elsewhere = true;
  });
  EXPECT_FALSE(elsewhere.load());
}

TEST(ParallelForTest, WhatTheWorkThrowsReachesTheCallerAfterEveryRunEnded) {
  std::atomic<int> calls = 0;
  const auto throwing = [&](std::size_t i) {
    calls.fetch_add(1);
    if (i == 999) throw std::runtime_error("last item");
  };
  EXPECT_THROW(parallelFor(1000, 1, throwing), std::runtime_error);
  EXPECT_EQ(calls.load(), 1000);
}

}  // namespace
}  // namespace lanvex
