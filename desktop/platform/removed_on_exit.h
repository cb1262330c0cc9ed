// A path removed with everything in it when the scope ends, unless released: the temporary
// files and directories of an installation or a packing, on every way out. What cannot be
// removed (a file a virus scanner still holds open) is logged, so it is never silently left.
#pragma once

#include <filesystem>
#include <utility>

namespace lanvex {

class RemovedOnExit {
 public:
  explicit RemovedOnExit(std::filesystem::path path) : path_(std::move(path)) {}
  ~RemovedOnExit();
  RemovedOnExit(const RemovedOnExit&) = delete;
  RemovedOnExit& operator=(const RemovedOnExit&) = delete;

  // Keeps the path: it has become something that must stay.
  void release() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

}  // namespace lanvex
