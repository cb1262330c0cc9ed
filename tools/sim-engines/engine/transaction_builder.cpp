/*
 * Builds a wallet's transactions from its unlocked outputs, either paying given amounts with
 * change or sweeping everything to one destination. Weight follows from the input and output
 * counts and the fee from the weight, so both builders work out the fee from the inputs they have
 * gathered. Each then hands the finished parts to assemble, which adds a random hash and
 * transaction key.
 */
#include "engine/transaction_builder.h"

#include <array>

#include <openssl/rand.h>

#include "util/text.h"

namespace lanvex::sim {
namespace {

constexpr std::uint64_t baseWeight = 600;
constexpr std::uint64_t weightPerInput = 700;
constexpr std::uint64_t weightPerOutput = 200;

Result<std::string> randomHex() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return Error{"random source failed"};
  return hexLower(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The hash is random and does not depend on the contents, so building the same transfer twice
// gives two different hashes.
Result<BuiltTransaction> assemble(std::vector<std::string> inputs, std::vector<TransactionOutput> outputs,
                                  std::uint64_t fee, std::uint64_t weight) {
  Result<std::string> hash = randomHex();
  Result<std::string> key = randomHex();
  if (!hash) return hash.error();
  if (!key) return key.error();
  BuiltTransaction built;
  built.transaction.hash = std::move(*hash);
  built.transaction.inputs = std::move(inputs);
  built.transaction.outputs = std::move(outputs);
  built.transaction.fee = fee;
  built.transaction.weight = weight;
  built.txKey = std::move(*key);
  return built;
}

}  // namespace

std::optional<std::uint64_t> feeMultiplier(std::uint64_t priority) {
  constexpr std::array<std::uint64_t, 5> multipliers = {1, 1, 5, 25, 1000};
  if (priority >= multipliers.size()) return std::nullopt;
  return multipliers[priority];
}

std::uint64_t transactionWeight(std::size_t inputs, std::size_t outputs) {
  return baseWeight + weightPerInput * inputs + weightPerOutput * std::max<std::size_t>(outputs, 2);
}

// Rounds up to the quantum by integer division. One input and two outputs weigh 600 + 700 + 400 =
// 1700, which costs 34,000,000 at multiplier 1.
std::uint64_t transactionFee(std::size_t inputs, std::size_t outputs, std::uint64_t multiplier) {
  const std::uint64_t fee = transactionWeight(inputs, outputs) * feePerWeight * multiplier;
  return (fee + feeQuantum - 1) / feeQuantum * feeQuantum;
}

Result<std::optional<BuiltTransaction>> buildTransfer(const std::vector<OwnedOutput>& unlocked,
                                                      const std::vector<TransactionOutput>& destinations,
                                                      const std::string& changeAddress, std::uint64_t multiplier) {
  std::uint64_t paying = 0;
  for (const TransactionOutput& destination : destinations) paying += destination.amount;
  // The extra output is the change, which is created even when it comes to 0, so the weight always
  // counts it.
  const std::size_t outputs = destinations.size() + 1;
  std::vector<std::string> inputs;
  std::uint64_t spending = 0;
  for (const OwnedOutput& output : unlocked) {
    inputs.push_back(output.id);
    spending += output.amount;
    // Each added input raises the fee, so it is worked out again every time. Paying 40,000,000 at
    // multiplier 1 from outputs of 50,000,000, one input needs 74,000,000 and falls short; two
    // need 88,000,000 of their 100,000,000, leaving 12,000,000 as change.
    const std::uint64_t fee = transactionFee(inputs.size(), outputs, multiplier);
    if (spending < paying + fee) continue;
    std::vector<TransactionOutput> created = destinations;
    created.push_back(TransactionOutput{changeAddress, spending - paying - fee, "", true});
    const std::uint64_t weight = transactionWeight(inputs.size(), outputs);
    Result<BuiltTransaction> built = assemble(std::move(inputs), std::move(created), fee, weight);
    if (!built) return built.error();
    return std::optional<BuiltTransaction>(std::move(*built));
  }
  return std::optional<BuiltTransaction>();
}

Result<std::vector<BuiltTransaction>> buildSweep(const std::vector<OwnedOutput>& unlocked,
                                                 const TransactionOutput& destination, std::uint64_t multiplier) {
  // The threshold is the full fee of a one-input sweep, 34,000,000 at multiplier 1, though a
  // further input adds only 14,000,000. A batch of outputs that each pass it therefore covers its
  // own fee.
  const std::uint64_t feePerInput = transactionFee(1, 1, multiplier);
  std::vector<BuiltTransaction> sweeps;
  std::vector<std::string> inputs;
  std::uint64_t spending = 0;
  for (std::size_t index = 0; index < unlocked.size(); ++index) {
    if (unlocked[index].amount > feePerInput) {
      inputs.push_back(unlocked[index].id);
      spending += unlocked[index].amount;
    }
    const bool last = index + 1 == unlocked.size();
    // A batch is sent when it reaches 16 inputs or the list ends, even if the last output itself
    // was left out. Twenty usable outputs make one transaction of 16 inputs and one of 4.
    if (inputs.empty() || (inputs.size() < maxInputsPerTransaction && !last)) continue;
    const std::uint64_t fee = transactionFee(inputs.size(), 1, multiplier);
    const std::uint64_t weight = transactionWeight(inputs.size(), 1);
    if (spending > fee) {
      TransactionOutput output = destination;
      output.amount = spending - fee;
      Result<BuiltTransaction> built = assemble(std::move(inputs), {std::move(output)}, fee, weight);
      if (!built) return built.error();
      sweeps.push_back(std::move(*built));
    }
    // The vector may have been moved from, and clearing it gives the next batch a known empty
    // start.
    inputs.clear();
    spending = 0;
  }
  return sweeps;
}

}  // namespace lanvex::sim
