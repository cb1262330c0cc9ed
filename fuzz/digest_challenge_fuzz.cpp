// Engines' challenges are untrusted input: reading any header value, and answering whatever it
// accepts, must end in a value or an error and never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rpc/digest_auth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  const lanvex::Result<lanvex::DigestChallenge> challenge = lanvex::parseDigestChallenge(header);
  if (challenge) {
    const lanvex::Result<std::string> answer =
        lanvex::authorization({"lanvex", "password"}, "POST", "/json_rpc", *challenge);
    (void)answer;
  }
  return 0;
}
