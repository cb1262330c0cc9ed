#include "install/package_download.h"

#include <openssl/crypto.h>

#include "catalog/publisher_fetch.h"
#include "platform/private_file.h"
#include "platform/tree_removal.h"
#include "util/sha256.h"
#include "util/text.h"

namespace lanvex {

namespace {

const Error sizeMismatch{"package size does not match the signed catalog"};

}  // namespace

std::optional<std::array<unsigned char, 32>> decodeSHA256(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  std::array<unsigned char, 32> digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = hexDigitValue(text[2 * i]);
    const int low = hexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return digest;
}

Result<std::filesystem::path> downloadPackage(const PublisherSettings& settings, const std::filesystem::path& directory,
                                              const CatalogPackage& package, const ProgressCallback& progress,
                                              const std::function<bool()>& cancelled) {
  if (Status url = validatePackageURL(package.url, settings.host); !url) return url.error();

  Result<Sha256> digest = Sha256::start();
  if (!digest) return digest.error();

  // The body is cut one byte past the signed size: enough to tell that it is too long.
  const std::int64_t limit = package.size + 1;
  std::optional<PrivateFile> file;
  bool cut = false;
  CopyWithProgress copy(
      [&](std::string_view piece) -> Status {
        if (Status written = file->write(piece); !written) return written;
        digest->update(piece);
        return {};
      },
      package.size, progress);

  PublisherAnswerHandler handler;
  handler.onHeader = [&](const PublisherAnswer& answer) -> Status {
    if (answer.status != 200) return Error{"package server returned " + answer.statusText};
    if (answer.declaredLength && *answer.declaredLength > package.size) return Error{"package response exceeds its signed size"};
    Result<PrivateFile> created = PrivateFile::createTemporary(directory, packageDownloadPrefix);
    if (!created) return created.error();
    file.emplace(std::move(*created));
    return file->setPermissions(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  };
  handler.onBody = [&](std::string_view piece) -> Status {
    const auto room = static_cast<std::size_t>(limit - copy.count());
    if (piece.size() > room) {
      piece = piece.substr(0, room);
      cut = true;
    }
    if (Status written = copy.write(piece); !written) return written;
    if (cut || copy.count() == limit) return sizeMismatch;
    return {};
  };
  handler.cancelled = cancelled;

  const PublisherRequest request{package.url, packageDownloadTimeLimit, "application/gzip, application/octet-stream",
                                 "package redirects are not allowed", transferPieceSize};
  Status status = fetchFromPublisher(settings, request, handler);
  if (status && copy.count() != package.size) status = sizeMismatch;
  if (status) {
    const auto computed = digest->finish();
    const auto expected = decodeSHA256(package.sha256);
    if (!expected || CRYPTO_memcmp(computed.data(), expected->data(), computed.size()) != 0) {
      status = Error{"package SHA-256 does not match the signed catalog"};
    }
  }
  if (status) status = file->flush();
  if (status) status = file->close();
  if (!status) {
    if (file) {
      (void)file->close();
      (void)removeTree(file->path());
    }
    return status.error();
  }
  return file->path();
}

}  // namespace lanvex
