#include "install/package_download.h"

#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "catalog/publisher_fetch.h"
#include "platform/private_file.h"
#include "util/text.h"

namespace lanvex {

namespace {

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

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

  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) return Error{"sha256: out of memory"};

  // The body is cut one byte past the signed size: enough to tell that it is too long.
  const std::int64_t limit = package.size + 1;
  std::optional<PrivateFile> file;
  bool cut = false;
  CopyWithProgress copy(
      [&](std::string_view piece) -> Status {
        if (Status written = file->write(piece); !written) return written;
        EVP_DigestUpdate(digest.get(), piece.data(), piece.size());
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
    unsigned char computed[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const auto expected = decodeSHA256(package.sha256);
    EVP_DigestFinal_ex(digest.get(), computed, &length);
    if (!expected || length != expected->size() || CRYPTO_memcmp(computed, expected->data(), length) != 0) {
      status = Error{"package SHA-256 does not match the signed catalog"};
    }
  }
  if (status) status = file->flush();
  if (status) status = file->close();
  if (!status) {
    if (file) {
      (void)file->close();
      std::error_code ignored;
      std::filesystem::remove(file->path(), ignored);
    }
    return status.error();
  }
  return file->path();
}

}  // namespace lanvex
