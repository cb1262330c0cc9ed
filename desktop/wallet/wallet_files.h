// The wallet's files in the chain's wallet directory, set aside when another wallet takes their
// place. They are never deleted: a wallet set aside opens again with its own recovery words or
// password once its files are put back.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace lanvex {

// The name the chain's one wallet has in its wallet directory: its key file is "primary.keys".
inline constexpr const char* walletFileName = "primary";

// The folder name for wallet files set aside at `time`: "replaced-" and the UTC time in the basic
// form of RFC 3339, "replaced-20270102T093512Z".
std::string replacedFolderName(std::chrono::system_clock::time_point time);

// Moves the files of the wallet `name` (the entry `name` itself and every `name.*`) out of
// `walletDirectory` into a new owner-only folder named by `replacedFolderName` inside it ("-2",
// "-3", ... added when that name is taken), and answers that folder. A file that cannot be moved
// fails the whole move: what was moved goes back first.
Result<std::filesystem::path> moveWalletAside(const std::filesystem::path& walletDirectory, std::string_view name,
                                              std::chrono::system_clock::time_point time);

// Moves the files in `aside` back into `walletDirectory` as one set: all of them, unless something
// stands at any of their names now (what came meanwhile is no part of the wallet set aside), and
// removes `aside` once it is empty. Answers the names that stayed aside.
std::vector<std::string> moveWalletBack(const std::filesystem::path& aside, const std::filesystem::path& walletDirectory);

}  // namespace lanvex
