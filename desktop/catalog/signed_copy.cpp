#include <optional>

#include "catalog/signed_document.h"
#include "platform/file_reading.h"
#include "platform/private_file.h"

namespace lanvex {

Result<ChosenCopy> chooseSignedCopy(const std::filesystem::path& folder, const PublisherSettings& settings,
                                    const SignedDocumentKind& kind, const SignedCopyCheck& check,
                                    const std::function<bool()>& cancelled) {
  const std::filesystem::path cachePath = folder / kind.cacheFileName;

  // A cache that cannot be read, or no longer verifies, simply does not count. Reading one byte
  // past the limit lets verification see an oversized file for what it is.
  std::optional<std::uint64_t> cachedVersion;
  const FileReadResult cacheFile = readFilePrefix(cachePath, kind.limit + 1);
  if (!cacheFile.failure) {
    if (Result<std::uint64_t> verified = check(cacheFile.bytes, SignedCopy::cached); verified) cachedVersion = *verified;
  }

  // The publisher is asked every time, also when the cache is valid.
  Error liveFailure;
  Result<std::string> downloaded = downloadSignedDocument(settings, kind, cancelled);
  if (downloaded) {
    Result<std::uint64_t> verified = check(*downloaded, SignedCopy::downloaded);
    if (verified && (!cachedVersion || *verified >= *cachedVersion)) {
      ChosenCopy live{SignedCopy::downloaded, {}, {}};
      // The same bytes again need no write, so a full disk cannot cost a copy already kept. A
      // write that fails costs only the kept copy: what was just verified is as good for this
      // run, and the cache keeps the last copy it holds.
      if (cachedVersion && cacheFile.bytes == *downloaded) return live;
      if (Status written = atomicWritePrivateFile(cachePath, *downloaded); !written) live.saveFailure = written.error().message;
      return live;
    }
    liveFailure = verified ? Error{std::string(kind.noun) + " version " + std::to_string(*verified) +
                                   " is older than version " + std::to_string(*cachedVersion) + ", accepted earlier"}
                           : verified.error();
  } else {
    liveFailure = downloaded.error();
  }

  if (cachedVersion) return ChosenCopy{SignedCopy::cached, liveFailure.message, {}};
  return liveFailure;
}

}  // namespace lanvex
