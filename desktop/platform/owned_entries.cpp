/*
 * Builds the refusal message that the POSIX and Windows folder walks share.
 */
#include "platform/owned_entries.h"

#include "platform/file_reading.h"

namespace lanvex {

Error strangersEntry(const std::filesystem::path& entry) {
  return Error{"another user's file is in the data folder: " + pathText(entry)};
}

}  // namespace lanvex
