// Unpacking a verified engine package (gzip-compressed tar) into a fresh private directory. The
// package is signed, yet nothing about its layout is trusted: every name must already be in
// canonical form and lie in a few fixed places, only plain files and directories are written, each
// file is created new (never through an existing file or link), declared sizes are capped before a
// byte is written, and nothing of the archive's owners, times or modes is applied.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "util/result.h"

namespace lanvex {

// What a package may declare: at most 750 MiB in one file, 2 GiB in all files together and
// 100 000 entries (a small package of empty files would otherwise fill a disk's table of files).
// Tests pass smaller limits.
struct ExtractionLimits {
  std::int64_t fileSize = 786432000;
  std::int64_t totalSize = 2147483648;
  std::int64_t entryCount = 100000;
};

// An entry's kind as tar's type flag names it: '5' a directory, '0' a regular file; any other
// byte is some other kind (a link, a device, a fifo…).
using EntryType = char;

// Whether the canonical relative name may appear in a package with the given type: the five
// directories bin, Contents, Contents/Resources, Contents/Resources/bin and Contents/Frameworks;
// chain-desktop.json; LICENSE as a regular file only; one file name directly inside bin,
// Contents/Resources/bin or Contents/Frameworks.
bool allowedPackagePath(std::string_view name, EntryType type);

// Extracts the package at `packagePath`, built for `platformKey`, into `destination` (existing,
// empty); a package for Windows must also have names that Windows keeps as written. The first fault
// ends it with its fixed message ("package has too many entries" past the entry limit); whatever
// was written by then is the caller's to remove with the directory. Files are flushed to stable
// storage before they are closed. `cancelled`, when given, is asked before each entry and ends the
// extraction with the download's "download cancelled".
Status extractPackage(const std::filesystem::path& packagePath, const std::filesystem::path& destination,
                      std::string_view platformKey, const ExtractionLimits& limits = {}, const std::function<bool()>& cancelled = {});

}  // namespace lanvex
