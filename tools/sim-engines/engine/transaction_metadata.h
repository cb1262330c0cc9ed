// A simulated wallet's transaction metadata: the hexadecimal text transfer answers for a
// transaction it built without relaying, which relay_tx takes back. It carries the transaction,
// its secret key and a tag made with the wallet's seed, so a wallet relays only what it built
// itself, as a real wallet can read only its own metadata.
#pragma once

#include <string>
#include <string_view>

#include "engine/transaction_builder.h"
#include "engine/wallet_seed.h"
#include "util/result.h"

namespace lanvex::sim {

std::string transactionMetadata(const WalletSeed& seed, const BuiltTransaction& built);

// The transaction `hex` carries. Fails with "Failed to parse hex." for text that is not
// hexadecimal bytes and "Failed to parse tx metadata." for anything else that is not the
// metadata of a transaction of this wallet, the texts of the real family.
Result<BuiltTransaction> transactionFromMetadata(const WalletSeed& seed, std::string_view hex);

// The transaction as the blob transfer answers in tx_blob.
std::string transactionBlob(const ChainTransaction& transaction);

}  // namespace lanvex::sim
