// A simulated wallet's key file ("<name>.keys"): a JSON record with a random salt, a salted
// password hash, the seed masked with a pad derived from the password, and the address. The
// password itself is never stored, and the seed can only be read back with it.
#pragma once

#include <filesystem>
#include <string_view>

#include "engine/wallet_seed.h"
#include "util/result.h"

namespace lanvex::sim {

// Writes a key file for `seed` protected by `password` at `path`, owner-only (0600), assembled
// under a temporary name beside it and made visible by one rename.
Status writeWalletKeys(const std::filesystem::path& path, const WalletSeed& seed, std::string_view password);

// Reads the key file at `path` and answers its seed; fails with "wallet file not found",
// "wallet file is damaged" or "invalid password".
Result<WalletSeed> readWalletKeys(const std::filesystem::path& path, std::string_view password);

}  // namespace lanvex::sim
