/*
 * Takes a release file from raw envelope to a payload that may be used, and from that payload to
 * the notice for one launcher. verifyReleaseEnvelope runs the whole path: signature first, then
 * strict JSON, then the value rules, each stage reached only when the one before it passed.
 * releaseNoticeFor then compares the payload with the running launcher. Nothing is kept between
 * calls.
 */
#include <algorithm>

#include "catalog/catalog.h"
#include "catalog/catalog_patterns.h"
#include "catalog/package_url.h"
#include "catalog/release.h"
#include "util/strict_json.h"

namespace lanvex {

namespace {

// Far longer than any notes page's address needs to be.
constexpr std::size_t notesUrlLimit = 2048;

// The one list of members that decodeStrictJSON reads by, so a member added to ReleasePayload has
// to be added here as well.
json::FieldSet releasePayloadFields(ReleasePayload& payload) {
  json::FieldSet fields;
  fields.field("schemaVersion", payload.schemaVersion)
      .field("version", payload.version)
      .field("generatedAt", payload.generatedAt)
      .field("launcherVersion", payload.launcherVersion)
      .field("notesUrl", payload.notesUrl)
      .field("platforms", payload.platforms);
  return fields;
}

bool arePlatformKeys(const std::vector<std::string>& platforms) {
  if (platforms.empty()) return false;
  for (std::size_t i = 0; i < platforms.size(); ++i) {
    // Each key is looked for only among those before it, so a repeated key fails at its second
    // place: with "linux-amd64" twice, the pass at i = 1 finds it at 0.
    if (!isPlatformKey(platforms[i]) || std::find(platforms.begin(), platforms.begin() + i, platforms[i]) != platforms.begin() + i) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<LauncherVersion> parseLauncherVersion(std::string_view text) {
  LauncherVersion version{};
  for (std::size_t part = 0; part < version.size(); ++part) {
    const bool last = part + 1 == version.size();
    const std::size_t end = last ? text.size() : text.find('.');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view digits = text.substr(0, end);
    // Nine digits reach 999999999 at most, which fits 32 bits, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == '0') ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    for (const char c : digits) version[part] = version[part] * 10 + static_cast<std::uint32_t>(c - '0');
    // The last part has no dot behind it; skipping one would run past the end of the text.
    text.remove_prefix(last ? end : end + 1);
  }
  return version;
}

Result<ReleasePayload> decodeReleasePayload(std::string_view document) {
  return json::decodeStrictJSON(document, releasePayloadFields);
}

Status validateRelease(const ReleasePayload& payload, std::string_view publisherHost, std::chrono::system_clock::time_point now) {
  if (payload.schemaVersion != 1 || payload.version == 0) return Error{"signed release file version is unsupported"};
  if (!publishedInTime(payload.generatedAt, now)) return Error{"signed release file timestamp is invalid"};
  if (!parseLauncherVersion(payload.launcherVersion)) return Error{"signed release file names an invalid launcher version"};
  if (payload.notesUrl.size() > notesUrlLimit || !publisherURLPath(payload.notesUrl, publisherHost)) {
    return Error{"signed release file contains an untrusted notes URL"};
  }
  if (!arePlatformKeys(payload.platforms)) return Error{"signed release file names invalid platforms"};
  return {};
}

Result<ReleasePayload> verifyReleaseEnvelope(std::string_view document, std::string_view publicKey,
                                             std::string_view publisherHost, std::chrono::system_clock::time_point now) {
  Result<std::string> payloadBytes = openSignedEnvelope(document, publicKey, releaseDocument);
  if (!payloadBytes) return payloadBytes.error();
  Result<ReleasePayload> payload = decodeReleasePayload(*payloadBytes);
  if (!payload) return Error{"signed release file payload is invalid: " + payload.error().message};
  if (Status valid = validateRelease(*payload, publisherHost, now); !valid) return valid.error();
  return payload;
}

std::optional<ReleaseNotice> releaseNoticeFor(const ReleasePayload& payload, std::string_view ownVersion,
                                              std::string_view ownPlatform) {
  const std::optional<LauncherVersion> offered = parseLauncherVersion(payload.launcherVersion);
  const std::optional<LauncherVersion> own = parseLauncherVersion(ownVersion);
  const bool forThisPlatform = std::find(payload.platforms.begin(), payload.platforms.end(), ownPlatform) != payload.platforms.end();
  // Arrays compare element by element, so 0.10.0 is above 0.9.0. A version text that does not
  // parse on either side gives no notice.
  if (!offered || !own || *offered <= *own || !forThisPlatform) return std::nullopt;
  return ReleaseNotice{payload.launcherVersion, payload.notesUrl};
}

}  // namespace lanvex
