// Catalogues for tests: valid payloads to start from, their JSON text, and envelopes signed with a
// fixed test key, so each test changes only the one thing it is about.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform_key.h"
#include "catalog/catalog.h"
#include "catalog_signing.h"

namespace lanvex::testing {

inline constexpr std::string_view testPublisherHost = "publisher.test";

// The fixed test signing key (a constant seed) and its public key in Base64.
const publisher::SigningKey& testSigningKey();
std::string testCatalogKey();

// A platform key other than this build's, for a package this build cannot use.
inline constexpr std::string_view otherPlatformKey = platformKey == "linux-amd64" ? "windows-amd64" : "linux-amd64";

// A chain that passes every rule on testPublisherHost, with a package for this build's platform.
CatalogChain validChain(std::string_view ticker);

// A payload with `chainCount` valid chains (tickers "TA", "TB", … then "T0001" style), version 1.
CatalogPayload validPayload(std::size_t chainCount = 2, std::uint64_t version = 1);

// An envelope around exactly these payload bytes, signed with `key` (the test key by default).
std::string signedEnvelope(std::string_view payloadBytes, const publisher::SigningKey& key = testSigningKey());

}  // namespace lanvex::testing
