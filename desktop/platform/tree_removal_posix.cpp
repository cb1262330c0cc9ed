/*
 * Deletes through remove_all's error_code overload, so a failure becomes a Status instead of an
 * exception.
 */
#include "platform/tree_removal.h"

#include "platform/file_reading.h"

namespace lanvex {

Status removeTree(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) return Error{"remove " + pathText(path) + ": " + error.message()};
  return {};
}

}  // namespace lanvex
