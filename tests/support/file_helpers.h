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

// Writes the bytes to the file, replacing it.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace lanvex::testing
