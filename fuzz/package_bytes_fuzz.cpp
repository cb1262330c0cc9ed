// Feeds arbitrary bytes to the package extraction as the package file itself: the gzip and tar
// readers and every rule after them.
#include <cstdint>

#include "extraction_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lanvex::fuzzing::extractAndCheck(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
