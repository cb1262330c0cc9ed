// Making and reading signed catalogues and release files the way the launcher will judge them: a payload is signed
// only if the launcher would accept the resulting envelope for the given host, so a publisher can
// never publish a catalogue that every client refuses.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/release.h"
#include "signing_key.h"
#include "util/result.h"

namespace lanvex::publisher {

// The envelope document (one JSON object and a line feed) carrying `payload` and its signature,
// or the launcher's own message for why it would refuse it on `host` at `now`.
Result<std::string> signCatalog(std::string_view payload, const SigningKey& key, std::string_view host,
                                std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The release file's envelope carrying `payload`, or the launcher's own message for why it would
// refuse it on `host` at `now`, as for a catalogue.
Result<std::string> signRelease(std::string_view payload, const SigningKey& key, std::string_view host,
                                std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// One line a person reads: the file's version and time, the launcher version, its platforms and
// its notes.
std::string releaseSummary(const ReleasePayload& payload);

// The payload as compact JSON with every key in its declared order, as a publisher writes it.
std::string encodeCatalogPayload(const CatalogPayload& payload);

// A few lines a person reads: version, publication time, then one line per chain with its
// ticker, name, status and the platforms it has packages for.
std::string catalogSummary(const CatalogPayload& payload);

}  // namespace lanvex::publisher
