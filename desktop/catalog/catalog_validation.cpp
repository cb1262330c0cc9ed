#include <unordered_set>

#include "catalog/catalog.h"
#include "catalog/catalog_patterns.h"
#include "chain/patterns.h"
#include "util/rfc3339.h"
#include "util/text.h"

namespace lanvex {

namespace {

constexpr std::int64_t secondsAheadAllowed = 24 * 60 * 60;

Error forChain(std::string_view message, std::string_view ticker) {
  return Error{std::string(message) + std::string(ticker)};
}

Status validatePackages(const CatalogChain& chain, std::string_view publisherHost) {
  for (const auto& [key, package] : chain.packages) {
    if (!isPlatformKey(key)) {
      return forChain("signed catalog contains an unsupported platform for ", chain.ticker);
    }
    if (!isSha256Text(package.sha256) || package.size < 1 || package.size > catalogPackageSizeLimit) {
      return forChain("signed catalog contains an invalid package for ", chain.ticker);
    }
    if (Status url = validatePackageURL(package.url, publisherHost); !url) return url;
  }
  return {};
}

Status validateChain(const CatalogChain& chain, std::unordered_set<std::string_view>& tickersSeen, std::string_view publisherHost) {
  if (!isChainId(chain.id) || !isTicker(chain.ticker) || !tickersSeen.insert(chain.ticker).second) {
    return Error{"signed catalog contains an invalid or duplicate chain identity"};
  }
  if (trimSpace(chain.name) != chain.name || chain.name.size() < 2 || chain.name.size() > 48 || !isColor(chain.color)) {
    return forChain("signed catalog contains invalid presentation data for ", chain.ticker);
  }
  if (chain.description.size() > 240 || (chain.status != "live" && chain.status != "handed-off")) {
    return forChain("signed catalog contains invalid availability data for ", chain.ticker);
  }
  if (Status url = validateMobileWalletURL(chain.mobileWalletUrl, chain.ticker, publisherHost); !url) return url;
  return validatePackages(chain, publisherHost);
}

}  // namespace

bool publishedInTime(std::string_view generatedAt, std::chrono::system_clock::time_point now) {
  const auto published = parseRfc3339(generatedAt);
  if (!published) return false;
  Instant latest = instantOf(now);
  latest.seconds += secondsAheadAllowed;
  return *published <= latest;
}

Status validateCatalog(const CatalogPayload& payload, std::string_view publisherHost,
                       std::chrono::system_clock::time_point now) {
  if (payload.schemaVersion != 1 || payload.version == 0) return Error{"signed catalog version is unsupported"};
  if (!publishedInTime(payload.generatedAt, now)) return Error{"signed catalog timestamp is invalid"};
  if (payload.chains.size() > catalogChainLimit) return Error{"signed catalog contains too many chains"};
  std::unordered_set<std::string_view> tickersSeen(payload.chains.size());
  for (const auto& chain : payload.chains) {
    if (Status status = validateChain(chain, tickersSeen, publisherHost); !status) return status;
  }
  return {};
}

Status validateMobileWalletURL(std::string_view url, std::string_view ticker, std::string_view publisherHost) {
  // Compared piece by piece: putting the expected URL together would cost allocations for every
  // chain of the catalogue.
  const std::string lowerTicker = asciiLower(ticker);
  std::string_view rest = url;
  const auto take = [&rest](std::string_view piece) {
    if (!rest.starts_with(piece)) return false;
    rest.remove_prefix(piece.size());
    return true;
  };
  if (take("https://") && take(publisherHost) && take("/pow/") && take(lowerTicker) && take("/mine/") && rest.empty()) return {};
  return forChain("signed catalog contains an invalid mobile wallet URL for ", ticker);
}

}  // namespace lanvex
