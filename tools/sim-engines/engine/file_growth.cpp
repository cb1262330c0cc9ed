#include "engine/file_growth.h"

#include <algorithm>
#include <string>

#include "platform/private_file.h"

namespace lanvex::sim {
namespace {

// Large enough that few writes add a step, small enough that none needs much memory.
constexpr std::uint64_t chunkBytes = 1 << 20;

}  // namespace

Status appendZeros(const std::filesystem::path& path, std::uint64_t count) {
  static const std::string zeros(chunkBytes, '\0');
  while (count > 0) {
    const std::uint64_t piece = std::min(count, chunkBytes);
    if (Status written = appendToPrivateFile(path, std::string_view(zeros).substr(0, piece)); !written) return written;
    count -= piece;
  }
  return {};
}

}  // namespace lanvex::sim
