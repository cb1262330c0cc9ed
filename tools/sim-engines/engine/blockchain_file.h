// The node's blockchain database file, DATA/lmdb/data.mdb as the real engine family lays it out,
// kept at the size the node's height gives it: grown with written zeros, so that the disk's free
// space falls as the chain grows, and cut in place when the copy is pruned.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

#include "util/result.h"

namespace lanvex::sim {

class BlockchainFile {
 public:
  // The file in `dataDirectory`, as large as it stands there (0 while it is missing).
  explicit BlockchainFile(const std::filesystem::path& dataDirectory);

  // Makes the file `size` bytes long, creating it and its folder when missing; fails naming the
  // file and the reason when it cannot grow or be cut. From one thread at a time.
  Status resize(std::uint64_t size);

  // The file's size, as the last resize left it; safe from any thread.
  std::uint64_t size() const { return size_; }

  const std::filesystem::path& path() const { return path_; }

 private:
  // The size on the disk, 0 while the file is missing.
  std::uint64_t sizeOnDisk() const;

  const std::filesystem::path path_;
  std::atomic<std::uint64_t> size_;
};

}  // namespace lanvex::sim
