#include "engine/wallet_service.h"

#include <algorithm>

#include <boost/json/array.hpp>
#include <boost/json/parse.hpp>

#include "engine/engine_log.h"
#include "engine/recovery_words.h"
#include "engine/rpc_params.h"
#include "engine/sim_address.h"
#include "engine/wallet_keys.h"
#include "engine/wallet_subaddresses.h"

namespace lanvex::sim {
namespace {

constexpr std::uint64_t walletVersion = 0x1001C;  // major 1, minor 28, as a wallet service reports it
constexpr std::string_view noWalletOpen = "no wallet is open";

// Wallet names are plain file names inside the wallet directory.
bool isWalletName(std::string_view name) {
  return !name.empty() && name.size() <= 64 && !name.starts_with('.') &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.';
         });
}

// The language must be English or left out; the word list is English.
std::optional<std::string> languageProblem(const boost::json::object& params) {
  const std::optional<std::string> language = textParam(params, "language");
  if (params.contains("language") && language != "English") return "unknown language; only English is available";
  return std::nullopt;
}

}  // namespace

WalletService::WalletService(std::filesystem::path walletDirectory, NodeLink node)
    : walletDirectory_(std::move(walletDirectory)), node_(std::move(node)) {}

std::filesystem::path WalletService::keysPath(std::string_view name) const {
  return walletDirectory_ / (std::string(name) + ".keys");
}

std::filesystem::path WalletService::subaddressesPath(std::string_view name) const {
  return walletDirectory_ / (std::string(name) + ".subaddresses");
}

RpcReply WalletService::handle(std::string_view target, std::string_view body, const Faults& faults) {
  if (target != "/json_rpc") return notFoundReply();
  boost::system::error_code parseError;
  const boost::json::value request = boost::json::parse(body, parseError);
  if (parseError) return walletError(nullptr, parseErrorCode, "Parse error");
  const boost::json::object* envelope = request.if_object();
  const boost::json::value* methodValue = envelope == nullptr ? nullptr : envelope->if_contains("method");
  const boost::json::value* idValue = envelope == nullptr ? nullptr : envelope->if_contains("id");
  const boost::json::value id = idValue == nullptr ? boost::json::value(nullptr) : *idValue;
  if (methodValue == nullptr || !methodValue->is_string())
    return walletError(id, invalidRequestCode, "Invalid Request");
  const std::string method(methodValue->as_string());
  const boost::json::value* paramsValue = envelope->if_contains("params");
  const boost::json::object noParams;
  if (paramsValue != nullptr && !paramsValue->is_object() && !paramsValue->is_null()) {
    return walletError(id, invalidRequestCode, "Invalid Request");
  }
  const boost::json::object& params =
      paramsValue != nullptr && paramsValue->is_object() ? paramsValue->as_object() : noParams;

  switch (faults.faultFor(method)) {
    case CallFault::garbage:
      return garbageReply();
    case CallFault::error:
      return walletError(id, refusalCode, "simulated failure of " + method);
    case CallFault::none:
      break;
  }
  if (method == "get_version") {
    if (faults.neverReady) return walletError(id, refusalCode, "wallet service is still starting");
    return walletResult(id, {{"release", true}, {"version", walletVersion}});
  }
  if (method == "create_wallet") return createWallet(id, params);
  if (method == "open_wallet") return openWallet(id, params);
  if (method == "restore_deterministic_wallet") return restoreWallet(id, params);
  if (method == "query_key") return queryKey(id, params, faults);
  if (method == "get_address") return getAddress(id, params);
  if (method == "create_address") return createAddress(id, params);
  if (method == "validate_address") return validateAddress(id, params);
  if (method == "make_integrated_address") return makeIntegratedAddress(id, params);
  if (method == "get_height") return getHeight(id);
  if (method == "get_balance") return getBalance(id, params);
  if (method == "get_transfers") return getTransfers(id, params, faults);
  if (method == "transfer") return transfer(id, params);
  if (method == "sweep_all") return sweepAll(id, params);
  if (method == "relay_tx") return relayTx(id, params);
  if (method == "change_wallet_password") return changePassword(id, params);
  if (method == "close_wallet") {
    const std::lock_guard lock(mutex_);
    if (!open_) return walletError(id, refusalCode, noWalletOpen);
    logLine("closed wallet " + open_->name);
    open_.reset();
    return walletResult(id, {});
  }
  if (method == "stop_wallet") {
    {
      const std::lock_guard lock(mutex_);
      open_.reset();
    }
    RpcReply stopping = walletResult(id, {});
    stopping.stopsEngine = true;
    return stopping;
  }
  return walletError(id, methodNotFoundCode, "Method not found");
}

Status WalletService::openWith(const std::string& name, const WalletSeed& seed) {
  Result<std::vector<std::string>> labels = readSubaddressLabels(subaddressesPath(name));
  if (!labels) return labels.error();
  open_ = OpenWallet{name, seed, primaryAddress(seed), std::move(*labels)};
  return {};
}

Status WalletService::storeAndOpen(const std::string& name, const WalletSeed& seed, std::string_view password) {
  // Whatever labels a wallet of that name left behind are no part of the new one; its own file
  // comes with its first subaddress.
  std::error_code removal;
  std::filesystem::remove(subaddressesPath(name), removal);
  if (removal) return Error{"cannot remove " + subaddressesPath(name).string() + ": " + removal.message()};
  if (const Status written = writeWalletKeys(keysPath(name), seed, password); !written) return written;
  return openWith(name, seed);
}

RpcReply WalletService::createWallet(const boost::json::value& id, const Params& params) {
  const std::optional<std::string> name = textParam(params, "filename");
  const std::optional<std::string> password = textParam(params, "password");
  if (!name || !isWalletName(*name)) return walletError(id, refusalCode, "invalid wallet file name");
  if (!password) return walletError(id, refusalCode, "password is required");
  if (const std::optional<std::string> problem = languageProblem(params)) return walletError(id, refusalCode, *problem);
  const Result<WalletSeed> seed = randomSeed();
  if (!seed) return walletError(id, refusalCode, seed.error().message);
  const std::lock_guard lock(mutex_);
  std::error_code ignored;
  if (std::filesystem::exists(keysPath(*name), ignored)) {
    return walletError(id, refusalCode, "Cannot create wallet. Already exists.");
  }
  if (const Status stored = storeAndOpen(*name, *seed, *password); !stored) {
    return walletError(id, refusalCode, stored.error().message);
  }
  logLine("created wallet " + *name);
  return walletResult(id, {});
}

RpcReply WalletService::openWallet(const boost::json::value& id, const Params& params) {
  const std::optional<std::string> name = textParam(params, "filename");
  const std::optional<std::string> password = textParam(params, "password");
  if (!name || !isWalletName(*name)) return walletError(id, refusalCode, "invalid wallet file name");
  {
    // An engine of this family locks the key file of the wallet it has open, and checks that lock
    // before the password: the open wallet cannot be opened again, with any password.
    const std::lock_guard lock(mutex_);
    if (open_ && open_->name == *name) {
      return walletError(id, refusalCode, "Failed to open wallet: internal error: \"" + keysPath(*name).string() +
                                              "\" is opened by another wallet program");
    }
  }
  const Result<WalletSeed> seed = readWalletKeys(keysPath(*name), password.value_or(""));
  if (!seed) {
    logLine("failed to open wallet " + *name + ": " + seed.error().message);
    return walletError(id, refusalCode, "Failed to open wallet: " + seed.error().message);
  }
  const std::lock_guard lock(mutex_);
  if (const Status opened = openWith(*name, *seed); !opened) {
    return walletError(id, refusalCode, "Failed to open wallet: " + opened.error().message);
  }
  logLine("opened wallet " + *name);
  return walletResult(id, {});
}

RpcReply WalletService::restoreWallet(const boost::json::value& id, const Params& params) {
  const std::optional<std::string> name = textParam(params, "filename");
  const std::optional<std::string> password = textParam(params, "password");
  const std::optional<std::string> words = textParam(params, "seed");
  if (!name || !isWalletName(*name)) return walletError(id, refusalCode, "invalid wallet file name");
  if (!password) return walletError(id, refusalCode, "password is required");
  if (!words) return walletError(id, refusalCode, "seed is required");
  if (!textParam(params, "seed_offset").value_or("").empty()) {
    return walletError(id, refusalCode, "seed_offset is not supported");
  }
  if (const std::optional<std::string> problem = languageProblem(params)) return walletError(id, refusalCode, *problem);
  const Result<WalletSeed> seed = seedFromRecoveryWords(*words);
  if (!seed) return walletError(id, refusalCode, seed.error().message);
  const std::lock_guard lock(mutex_);
  std::error_code ignored;
  if (std::filesystem::exists(keysPath(*name), ignored)) {
    return walletError(id, refusalCode, "Cannot restore wallet. Already exists.");
  }
  if (const Status stored = storeAndOpen(*name, *seed, *password); !stored) {
    return walletError(id, refusalCode, stored.error().message);
  }
  logLine("restored wallet " + *name);
  return walletResult(id, {{"address", open_->address},
                           {"info", "Wallet has been restored successfully."},
                           {"seed", recoveryWords(*seed)},
                           {"was_deprecated", false}});
}

RpcReply WalletService::changePassword(const boost::json::value& id, const Params& params) {
  const std::lock_guard lock(mutex_);
  if (!open_) return walletError(id, refusalCode, noWalletOpen);
  // The old password is proved against the key file, as engines of this family do; whatever the
  // answer, the wallet stays open. The same text for both rewrites the file with that password.
  if (!readWalletKeys(keysPath(open_->name), textParam(params, "old_password").value_or(""))) {
    return walletError(id, invalidPasswordCode, "Invalid original password.");
  }
  if (const Status written = writeWalletKeys(keysPath(open_->name), open_->seed,
                                             textParam(params, "new_password").value_or(""));
      !written) {
    return walletError(id, refusalCode, written.error().message);
  }
  logLine("changed the password of wallet " + open_->name);
  return walletResult(id, {});
}

RpcReply WalletService::queryKey(const boost::json::value& id, const Params& params, const Faults& faults) {
  if (textParam(params, "key_type") != "mnemonic") return walletError(id, refusalCode, "key_type must be mnemonic");
  const std::lock_guard lock(mutex_);
  if (!open_) return walletError(id, refusalCode, noWalletOpen);
  // A success without words, as a wallet that cannot show its seed may answer.
  if (faults.blankKey) return walletResult(id, {{"key", ""}});
  return walletResult(id, {{"key", recoveryWords(open_->seed)}});
}

}  // namespace lanvex::sim
