// Recovery words: a wallet seed written as 25 words from a fixed list of 256, one word per seed
// byte followed by a checksum word, so a mistyped word is caught before a wrong wallet appears.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/wallet_seed.h"
#include "util/result.h"

namespace lanvex::sim {

inline constexpr std::size_t recoveryWordCount = 25;

// The fixed word list: 256 distinct lower-case English words, word i standing for byte value i.
const std::array<std::string_view, 256>& recoveryWordList();

// The 25 words of `seed`, separated by single spaces.
std::string recoveryWords(const WalletSeed& seed);

// The seed spelt by `words` (separated by any ASCII white space, letter case ignored); fails with
// "recovery words must be 25 words, got N", "unknown recovery word \"w\"" or
// "recovery words do not match their checksum word".
Result<WalletSeed> seedFromRecoveryWords(std::string_view words);

}  // namespace lanvex::sim
