#include "chain/manifest.h"

#include "chain/patterns.h"
#include "platform/file_reading.h"
#include "platform/file_status.h"
#include "util/net_text.h"
#include "util/strict_json.h"
#include "util/text.h"

namespace lanvex {

namespace {

const std::string fileName(chainManifestFileName);

bool isSafeExecutableBaseName(std::string_view name) {
  return RE2::PartialMatch(name, executableBaseNamePattern()) && name.find("..") == std::string_view::npos &&
         !asciiLower(name).ends_with(".exe");
}

bool hasControlCharacter(std::string_view text) {
  while (!text.empty()) {
    const auto [character, width] = decodeUtf8(text);
    if (character < 0x20 || character == 0x7F) return true;
    text.remove_prefix(width);
  }
  return false;
}

// The lower-case form under which two seed nodes count as the same, as Go's strings.ToLower gives
// it. A valid seed node holds only ASCII, except that the DNS name pattern's Unicode case folding
// also admits the Kelvin sign (lowering to k) and the long s (already lower case).
std::string lowerSeedNode(std::string_view seed) {
  static constexpr std::string_view kelvinSign = "\xE2\x84\xAA";
  std::string lowered;
  lowered.reserve(seed.size());
  while (!seed.empty()) {
    if (seed.starts_with(kelvinSign)) {
      lowered += 'k';
      seed.remove_prefix(kelvinSign.size());
    } else {
      lowered += seed.front();
      seed.remove_prefix(1);
    }
  }
  return asciiLower(lowered);
}

}  // namespace

Result<ChainManifest> loadChainManifest(const std::filesystem::path& executablePath) {
  return loadChainManifestFile(executablePath.parent_path() / chainManifestFileName);
}

Result<ChainManifest> loadChainManifestFile(const std::filesystem::path& path) {
  // One query answers both what the entry is and how large.
  const EntryStatus entry = entryWithoutFollowing(path);
  if (entry.kind == EntryKind::missing || entry.kind == EntryKind::unreadable) {
    return Error{fileName + " is missing beside the launcher"};
  }
  if (entry.kind != EntryKind::regularFile) return Error{fileName + " must be a regular file, not a link"};
  if (entry.size > chainManifestSizeLimit) return Error{fileName + " is too large"};

  const FileReadResult read = readFilePrefix(path, chainManifestSizeLimit);
  if (read.failure && read.failure->stage == ReadStage::open) return read.failure->error;
  // A failure while reading is the JSON reader's failure, as if the input had broken off.
  if (read.failure) return Error{"invalid " + fileName + ": " + read.failure->error.message};
  return parseChainManifest(read.bytes);
}

Result<ChainManifest> parseChainManifest(std::string_view bytes) {
  ChainManifest manifest;
  json::FieldSet fields;
  fields.field("schemaVersion", manifest.schemaVersion)
      .field("chainName", manifest.chainName)
      .field("ticker", manifest.ticker)
      .field("daemonExecutable", manifest.daemonExecutable)
      .field("walletExecutable", manifest.walletExecutable)
      .field("p2pPort", manifest.p2pPort)
      .field("seedNodes", manifest.seedNodes)
      .field("decimalPlaces", manifest.decimalPlaces)
      .unknownKeys(json::FieldSet::UnknownKeys::refuse);
  const json::ReadOutcome outcome = json::readOneValue(bytes, fields);
  switch (outcome.failure) {
    case json::ReadFailure::none: break;
    case json::ReadFailure::firstValue: return Error{"invalid " + fileName + ": " + outcome.message};
    case json::ReadFailure::trailingData: return Error{fileName + " must contain one JSON object"};
  }
  if (Status valid = validateChainManifest(manifest); !valid) {
    return Error{"unsafe " + fileName + ": " + valid.error().message};
  }
  return manifest;
}

Status validateChainManifest(const ChainManifest& manifest) {
  if (manifest.schemaVersion != 1) return Error{"unsupported schemaVersion"};
  const std::string_view name = manifest.chainName;
  if (trimSpace(name) != name || name.size() < 2 || name.size() > 48) {
    return Error{"chainName must contain 2 to 48 trimmed characters"};
  }
  if (hasControlCharacter(name)) return Error{"chainName contains a control character"};
  if (!isTicker(manifest.ticker)) {
    return Error{"ticker must be 2 to 12 uppercase letters or digits and start with a letter"};
  }
  if (!isSafeExecutableBaseName(manifest.daemonExecutable)) return Error{"daemonExecutable is not a safe executable base name"};
  if (!isSafeExecutableBaseName(manifest.walletExecutable)) return Error{"walletExecutable is not a safe executable base name"};
  if (manifest.daemonExecutable == manifest.walletExecutable) return Error{"daemon and wallet executables must be different"};
  if (manifest.p2pPort < 1024 || manifest.p2pPort > 65535) return Error{"p2pPort must be from 1024 to 65535"};
  if (manifest.decimalPlaces < 0 || manifest.decimalPlaces > 18) return Error{"decimalPlaces must be from 0 to 18"};
  if (manifest.seedNodes.empty() || manifest.seedNodes.size() > 8) return Error{"seedNodes must contain 1 to 8 public peers"};
  std::vector<std::string> seen;
  for (const std::string& seed : manifest.seedNodes) {
    if (Status valid = validateSeedNode(seed, manifest.p2pPort); !valid) return valid;
    std::string folded = lowerSeedNode(seed);
    for (const std::string& earlier : seen) {
      if (earlier == folded) return Error{"seedNodes contains a duplicate"};
    }
    seen.push_back(std::move(folded));
  }
  return {};
}

Status validateSeedNode(std::string_view seed, std::int64_t p2pPort) {
  if (trimSpace(seed) != seed || seed.size() > 255) return Error{"seed node is not a trimmed host:port value"};
  const auto split = splitHostPort(seed);
  if (!split) return Error{"invalid seed node " + quoted(seed)};
  const auto& [host, port] = *split;
  if (port != std::to_string(p2pPort)) return Error{"seed node " + quoted(seed) + " does not use p2pPort"};
  if (const auto address = parseIpAddress(host)) {
    if (address->isUnspecified() || address->isLoopback() || address->isMulticast() || address->isPrivate() ||
        address->isLinkLocalUnicast()) {
      return Error{"seed node " + quoted(seed) + " is not a public address"};
    }
    return {};
  }
  if (!RE2::PartialMatch(host, dnsNamePattern()) || host.ends_with(".local")) {
    return Error{"seed node " + quoted(seed) + " is not a public IP address or DNS name"};
  }
  return {};
}

}  // namespace lanvex
