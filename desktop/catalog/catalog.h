// The signed catalogue: which chains exist and which engine package belongs to each chain on each
// platform. It is served as an envelope that carries the payload in Base64 beside an Ed25519
// signature over the payload's exact bytes; the payload is trusted only after the signature
// verifies under the built-in key and every rule below holds. A payload that passes guarantees:
// at most 1000 chains; well-formed, unique tickers; package keys among the six platform keys;
// package URLs on the publisher's host under the package path; SHA-256 texts of 64 lower-case
// hexadecimal digits; sizes from 1 byte to 750 MiB.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace lanvex {

// The most bytes an envelope document, and the payload it carries, may hold (5 MiB).
inline constexpr std::size_t catalogDocumentLimit = 5242880;

// The most chains one catalogue may list.
inline constexpr std::size_t catalogChainLimit = 1000;

// The largest package a catalogue may name (750 MiB).
inline constexpr std::int64_t catalogPackageSizeLimit = 786432000;

// Where packages live on the publisher's host; every package URL's path starts with it.
inline constexpr std::string_view catalogPackagePath = "/pow/catalog/v1/packages/";

// The document as served and as cached.
struct CatalogEnvelope {
  std::int64_t schemaVersion = 0;
  std::string payload;    // the payload's bytes in standard Base64
  std::string signature;  // Ed25519 over the decoded payload, in standard Base64
};

struct CatalogPackage {
  std::string url;
  std::string sha256;  // also names the installed version's directory
  std::int64_t size = 0;

  friend bool operator==(const CatalogPackage&, const CatalogPackage&) = default;
};

struct CatalogChain {
  std::string id;
  std::string name;
  std::string ticker;
  std::string color;
  std::string description;
  std::string status;  // "live" or "handed-off"
  std::string mobileWalletUrl;
  std::map<std::string, CatalogPackage> packages;  // by platform key

  friend bool operator==(const CatalogChain&, const CatalogChain&) = default;
};

struct CatalogPayload {
  std::int64_t schemaVersion = 0;
  std::uint64_t version = 0;  // release number; never goes back once accepted
  std::string generatedAt;
  std::vector<CatalogChain> chains;  // in the order the library shows them

  friend bool operator==(const CatalogPayload&, const CatalogPayload&) = default;
};

// Reads an envelope document strictly: one JSON object of the envelope's keys and nothing after
// it but white space. Fails with the JSON reader's message or "expected one JSON object".
Result<CatalogEnvelope> decodeCatalogEnvelope(std::string_view document);

// Reads a payload document as strictly as the envelope, chains and packages included.
Result<CatalogPayload> decodeCatalogPayload(std::string_view document);

// Verifies an envelope under `publicKey` (44 characters of standard Base64) before a byte of its
// payload is parsed, then validates the payload for `publisherHost` at the time `now`. Answers
// the payload, or one fixed message naming the first fault.
Result<CatalogPayload> verifyCatalogEnvelope(std::string_view document, std::string_view publicKey,
                                             std::string_view publisherHost,
                                             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The payload rules in their fixed order; answers the first that fails.
Status validateCatalog(const CatalogPayload& payload, std::string_view publisherHost,
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Whether `generatedAt` is an RFC 3339 time no later than 24 hours after `now` (no lower bound):
// the publication time of the catalogue and of the release file.
bool publishedInTime(std::string_view generatedAt, std::chrono::system_clock::time_point now);

// A chain's mobile wallet URL must be exactly "https://HOST/pow/<ticker in lower case>/mine/".
Status validateMobileWalletURL(std::string_view url, std::string_view ticker, std::string_view publisherHost);

// A package URL must be https on exactly the publisher's host (no port, user, query or fragment)
// with an escaped path under the package path that contains no "..". Downloads check it again.
Status validatePackageURL(std::string_view url, std::string_view publisherHost);

}  // namespace lanvex
