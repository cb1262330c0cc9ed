// What the catalogue and the release file share: both are signed by the publisher with the
// catalogue's key in the same envelope, fetched from the publisher's host the same way, and kept
// as the last accepted copy in the data folder, which is their rollback floor. Each kind of
// document names itself in the messages ("catalog", "release file") and has its own size limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/publisher_settings.h"
#include "util/result.h"

namespace lanvex {

struct SignedDocumentKind {
  std::string_view noun;           // what the messages call it
  std::string_view path;           // where it lives on the publisher's host
  std::string_view cacheFileName;  // the last accepted copy, directly in the data folder
  std::size_t limit;               // the most bytes of the envelope, and of the payload it carries
  std::chrono::seconds timeLimit;  // for one download, body included
};

// Opens an envelope under `publicKey` (44 characters of standard Base64): the document's size,
// its strict reading, its schema version, the key, the payload's Base64 and the Ed25519
// signature over the payload's exact bytes, in that order. Answers the signed payload's bytes,
// not yet parsed, or one fixed message naming the first fault.
Result<std::string> openSignedEnvelope(std::string_view document, std::string_view publicKey, const SignedDocumentKind& kind);

// Fetches the document from the publisher: at most kind.limit bytes, within kind.timeLimit,
// status 200 only, redirects refused. `cancelled`, when given, is asked while the transfer runs
// and ends it with "download cancelled".
Result<std::string> downloadSignedDocument(const PublisherSettings& settings, const SignedDocumentKind& kind,
                                           const std::function<bool()>& cancelled = {});

enum class SignedCopy { cached, downloaded };

// Verifies one copy in full and keeps what it read for the caller; answers the payload's version.
using SignedCopyCheck = std::function<Result<std::uint64_t>(std::string_view document, SignedCopy copy)>;

struct ChosenCopy {
  SignedCopy copy = SignedCopy::cached;
  std::string liveFailure;  // why the download was not taken, when the cached copy was
  std::string saveFailure;  // why an accepted download could not be kept; empty when it was
};

// Verifies the cached copy in `folder` (one that cannot be read or does not verify does not
// count) and a fresh download, and takes the download when it verifies and its version is not
// lower than a valid cached copy's. An accepted download that differs from the cached bytes is
// written in its place (creating the folder, owner-only). Fails with the download's failure when
// no copy is taken.
Result<ChosenCopy> chooseSignedCopy(const std::filesystem::path& folder, const PublisherSettings& settings,
                                    const SignedDocumentKind& kind, const SignedCopyCheck& check,
                                    const std::function<bool()>& cancelled = {});

}  // namespace lanvex
