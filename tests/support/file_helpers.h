// Test helpers for files and digests: a file's bytes and mode, writing bytes, and SHA-256 in
// hexadecimal.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lanvex::testing {

// The file's whole contents; empty when it cannot be read.
std::string contentsOf(const std::filesystem::path& path);

// The permission bits of what stands at the path, seen without following a link (0 when absent).
unsigned modeOf(const std::filesystem::path& path);

// Whether permission bits are the rules that guard a file. On Windows they are only emulated from
// the read-only attribute, and access control lists rule instead.
#if defined(_WIN32)
inline constexpr bool permissionBitsApply = false;
#else
inline constexpr bool permissionBitsApply = true;
#endif

// Whether a test can make symbolic links that the platform layer sees as Windows or POSIX shows
// them. Wine's links are Linux ones that Windows calls cannot even query (GetFileAttributesW
// fails on them), so links are tested on POSIX only.
#if defined(_WIN32)
inline constexpr bool symbolicLinksCanBeMade = false;
#else
inline constexpr bool symbolicLinksCanBeMade = true;
#endif

// Writes the bytes to the file, replacing it.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace lanvex::testing
