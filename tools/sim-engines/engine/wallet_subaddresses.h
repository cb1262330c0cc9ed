// The labels of a simulated wallet's subaddresses (account 0), kept in "<name>.subaddresses"
// beside its key file: owner-only (0600) and replaced by one rename, like the key file. Entry i
// is the label of subaddress i, entry 0 that of the primary address; the count of entries is
// the count of subaddresses. The addresses themselves follow from the seed, so they are not
// stored.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "util/result.h"

namespace lanvex::sim {

inline constexpr std::string_view primaryLabel = "Primary account";

// The labels kept at `path`; the primary address alone when there is no file yet; fails with
// "<path> is damaged" for a file that is not such a list.
Result<std::vector<std::string>> readSubaddressLabels(const std::filesystem::path& path);

Status writeSubaddressLabels(const std::filesystem::path& path, const std::vector<std::string>& labels);

}  // namespace lanvex::sim
