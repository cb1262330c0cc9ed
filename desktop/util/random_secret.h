// Secrets drawn from the system's cryptographic random source.
#pragma once

#include <cstddef>
#include <string>

#include "util/result.h"

namespace lanvex {

// `byteCount` random bytes as 2 × byteCount lower-case hexadecimal digits, high nibble first.
Result<std::string> randomSecret(std::size_t byteCount);

}  // namespace lanvex
