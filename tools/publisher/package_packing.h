// Packing an engine package in the one form the launcher's extraction accepts, and linting a
// package the way a client will judge it, so a publisher finds every refusal before a user does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "util/result.h"

namespace lanvex::publisher {

// Packs the tree at `source` into a gzip-compressed tar at `output`: file entries only (the
// directories are made on extraction), sorted by name, modes normalised (0755 for bin files, 0644
// otherwise), owner 0 and times 0, so the same tree always gives the same bytes. Whatever the
// extraction of a launcher for `platformKey` would refuse (a link, a dot-file in bin, a file two
// levels down, a device name in a Windows package…) is refused with the extraction's own message
// and no output is left. A file whose size or content changes while it
// is packed fails the packing with "<path> changed while it was packed".
// `afterPiece`, when given, is called with a file's path after each piece of it is packed (tests
// change the file there).
using PieceObserver = std::function<void(const std::filesystem::path& file)>;
Status packPackage(const std::filesystem::path& source, const std::filesystem::path& output, std::string_view platformKey,
                   const PieceObserver& afterPiece = {});

struct PackageDigest {
  std::string sha256;  // 64 lower-case hexadecimal digits
  std::int64_t size = 0;
};

// The SHA-256 and size of a package file, as its catalogue entry must state them.
Result<PackageDigest> digestPackageFile(const std::filesystem::path& path);

// Extracts the package into a temporary directory as a launcher for `platformKey` would and checks
// its contents for the chain (chain definition, identity, licence, engines). Answers a summary for
// a person, or the first refusal.
Result<std::string> lintPackage(const std::filesystem::path& package, const CatalogChain& chain, std::string_view platformKey);

}  // namespace lanvex::publisher
