#include "util/random_secret.h"

#include <vector>

#include <openssl/err.h>
#include <openssl/rand.h>

#include "util/text.h"

namespace lanvex {

Result<std::string> randomSecret(std::size_t byteCount) {
  std::string bytes(byteCount, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(byteCount)) != 1) {
    char reason[256];
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    return Error{std::string("random source failed: ") + reason};
  }
  return hexLower(bytes);
}

}  // namespace lanvex
