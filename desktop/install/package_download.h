// Fetching one engine package and proving, before anything reads it, that it is exactly the file
// the signed catalogue names: the right length and the right SHA-256. The body is streamed
// through one 128 KiB piece at a time into a private temporary file and the digest together, so
// memory stays small whatever the package's size and the file is never read back.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/publisher_settings.h"
#include "install/copy_with_progress.h"
#include "util/result.h"

namespace lanvex {

// How long one package download may take, body included.
inline constexpr std::chrono::seconds packageDownloadTimeLimit{900};

// The name every temporary package file starts with.
inline constexpr std::string_view packageDownloadPrefix = ".download-";

// The 32 bytes that 64 hexadecimal digits (either letter case) stand for; nullopt for any other text.
std::optional<std::array<unsigned char, 32>> decodeSHA256(std::string_view text);

// Downloads `package` into a new ".download-*" file (0600) in `directory` and verifies it. On
// success the file is complete, flushed, closed and verified, and the caller removes it when done;
// on failure no file is left. `cancelled`, when given, is asked while the transfer runs and ends it
// with "download cancelled".
Result<std::filesystem::path> downloadPackage(const PublisherSettings& settings, const std::filesystem::path& directory,
                                              const CatalogPackage& package, const ProgressCallback& progress,
                                              const std::function<bool()>& cancelled = {});

}  // namespace lanvex
