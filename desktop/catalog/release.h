// The release file: the publisher's signed word that a new launcher version is out, served beside
// the catalogue and signed with its key in its envelope. Its payload is read as strictly as the
// catalogue's: unknown members are refused, and a payload that passes guarantees a version
// number above 0, a publication time at most 24 hours ahead, a launcher version of three decimal
// numbers ("1.4.0"), an https notes link on the publisher's host (no port, user, query or
// fragment) and one or more distinct platform keys. Its last accepted copy beside the
// catalogue's is its rollback floor: a file of a lower version is refused.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/publisher_settings.h"
#include "catalog/signed_document.h"
#include "util/result.h"

namespace lanvex {

inline constexpr std::string_view releasePath = "/pow/catalog/v1/release.json";
inline constexpr std::string_view releaseCacheFileName = "release.json";

// A release file is a few hundred bytes; its envelope and payload may hold 64 KiB each.
inline constexpr SignedDocumentKind releaseDocument{"release file", releasePath, releaseCacheFileName, 65536,
                                                    std::chrono::seconds{20}};

struct ReleasePayload {
  std::int64_t schemaVersion = 0;
  std::uint64_t version = 0;  // the file's own release number; never goes back once accepted
  std::string generatedAt;
  std::string launcherVersion;  // "X.Y.Z"
  std::string notesUrl;
  std::vector<std::string> platforms;  // platform keys the launcher version is built for

  friend bool operator==(const ReleasePayload&, const ReleasePayload&) = default;
};

// A launcher version's three numbers, compared in order.
using LauncherVersion = std::array<std::uint32_t, 3>;

// "X.Y.Z": three decimal numbers of 1 to 9 digits without a leading zero (but "0" itself).
std::optional<LauncherVersion> parseLauncherVersion(std::string_view text);

// Reads a payload document strictly: one JSON object of the payload's members and nothing else.
Result<ReleasePayload> decodeReleasePayload(std::string_view document);

// The payload rules in their order; answers the first that fails.
Status validateRelease(const ReleasePayload& payload, std::string_view publisherHost,
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Opens the envelope under `publicKey` before a byte of its payload is parsed, then reads and
// validates the payload for `publisherHost` at `now`.
Result<ReleasePayload> verifyReleaseEnvelope(std::string_view document, std::string_view publicKey,
                                             std::string_view publisherHost,
                                             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// What the page is told: the newer launcher version and its notes.
struct ReleaseNotice {
  std::string launcherVersion;
  std::string notesUrl;

  friend bool operator==(const ReleaseNotice&, const ReleaseNotice&) = default;
};

// The notice a verified payload gives a launcher of `ownVersion` on `ownPlatform`: one when its
// launcher version is higher and it names that platform, none otherwise.
std::optional<ReleaseNotice> releaseNoticeFor(const ReleasePayload& payload, std::string_view ownVersion,
                                              std::string_view ownPlatform);

struct VerifiedRelease {
  ReleasePayload payload;
  std::string saveFailure;  // why the accepted file could not be kept as the floor; empty when it was
};

// Downloads the release file and verifies it, and the copy kept in `folder` as the floor; takes
// the download when it is not older than a valid kept copy, and keeps it in that copy's place.
// Fails with why the download was not taken: unreachable, refused, invalid or older.
Result<VerifiedRelease> readVerifiedRelease(const std::filesystem::path& folder, const PublisherSettings& settings,
                                            const std::function<bool()>& cancelled = {});

}  // namespace lanvex
