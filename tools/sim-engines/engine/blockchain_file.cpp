/*
 * Keeps a database file at a requested size, growing it with appended zeros or truncating it, and
 * remembers that size so that readers need not ask the disk. After a failed change the size is
 * measured anew.
 */
#include "engine/blockchain_file.h"

#include "engine/file_growth.h"
#include "platform/private_directories.h"
#include "platform/system_error.h"

namespace lanvex::sim {

// path_ is declared before size_, so it is already set when sizeOnDisk reads it.
BlockchainFile::BlockchainFile(const std::filesystem::path& dataDirectory)
    : path_(dataDirectory / "lmdb" / "data.mdb"), size_(sizeOnDisk()) {}

std::uint64_t BlockchainFile::sizeOnDisk() const {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size(path_, missing);
  return missing ? 0 : size;
}

Status BlockchainFile::resize(std::uint64_t size) {
  const std::uint64_t current = size_;
  if (size == current) return {};
  Status resized;
  if (size > current) {
    resized = createPrivateDirectories(path_.parent_path());
    if (resized) resized = appendZeros(path_, size - current);
  } else {
    std::error_code error;
    std::filesystem::resize_file(path_, size, error);
    if (error) resized = Error{"truncate " + path_.string() + ": " + systemErrorText(error.value())};
  }
  // A write that fitted in part left the file at a size of its own.
  size_ = resized ? size : sizeOnDisk();
  return resized;
}

}  // namespace lanvex::sim
