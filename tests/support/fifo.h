// Test helper: a FIFO where the launcher expects a small file, and a way to run code against it
// that cannot hang the test run when the code blocks on the FIFO.
#pragma once

#include <filesystem>
#include <functional>

namespace lanvex::testing {

// Makes a FIFO (owner read and write) at `path`; throws when the system refuses.
void makeFifo(const std::filesystem::path& path);

// Runs `call` on a thread of its own and answers whether it blocked on the FIFO at `fifo`: a call
// that has not returned after 20 s is taken to wait in an open or a read of it, and is set free by
// opening the FIFO for writing and closing it again until the call returns.
bool blocksOnFifo(const std::filesystem::path& fifo, const std::function<void()>& call);

}  // namespace lanvex::testing
