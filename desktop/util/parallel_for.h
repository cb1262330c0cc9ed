// Runs independent pieces of work on every core. Checks that mostly wait on the system (one file
// query after another) finish about as many times sooner as there are cores, since each query
// costs the calling core alone.
#pragma once

#include <cstddef>
#include <functional>

namespace lanvex {

// Calls `work(i)` once for every i below `count`, split into contiguous runs over at most the
// machine's core count of threads, the calling thread taking one run; returns when every call has
// returned. Fewer than `minimumPerThread` items per thread are not worth a thread's start, and a
// thread the system will not make leaves its run to the calling thread. `work` must be safe to
// call from several threads at once for different i. Should it throw, the rest of that run is
// skipped and the exception reaches the caller after every thread has ended.
void parallelFor(std::size_t count, std::size_t minimumPerThread, const std::function<void(std::size_t)>& work);

}  // namespace lanvex
