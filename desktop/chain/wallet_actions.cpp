// The dashboard's wallet actions: open, create and restore the chain's one wallet, and show its
// recovery words again. The password and the recovery words pass through between the page and
// the wallet engine only; they are never logged or kept.
#include <optional>
#include <string>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "chain/engine_answer.h"
#include "chain/runtime_state.h"
#include "chain/wallet_rules.h"
#include "http/request_body.h"
#include "http/responses.h"
#include "util/strict_json.h"

namespace lanvex {

namespace {

// The wallet name the engine keeps in the chain's wallet directory.
const char* const walletFileName = "primary";

struct PasswordRequest {
  std::string password;
  std::string seed;  // restoration only
};

// The request body, or nothing when it cannot be read or its password breaks the rule.
std::optional<PasswordRequest> readPasswordRequest(http::Response& response, const http::Request& request) {
  PasswordRequest body;
  json::FieldSet fields;
  fields.field("password", body.password).field("seed", body.seed);
  if (!http::decodeBody(response, request, fields) || !passwordAcceptable(body.password)) return std::nullopt;
  return body;
}

}  // namespace

void RuntimeState::openWallet(http::Request& request, http::Response& response) {
  const auto body = readPasswordRequest(response, request);
  if (!body) return http::writeError(response, 400, "enter the wallet password (at least 10 characters)");
  if (!walletExists()) return http::writeError(response, 409, "there is no wallet on this computer yet");
  if (const Status ready = ensureWalletRPC(); !ready) return http::writeError(response, 503, ready.error().message);
  const auto engine = recordedWallet();

  const auto opened = walletCall("open_wallet", {{"filename", walletFileName}, {"password", body->password}});
  // A wrong password and every other refusal read alike, so the answer reveals nothing more.
  if (!opened) return http::writeError(response, 401, "wallet did not open; check the password");
  markWalletOpen(engine, [](Snapshot&) {});
  pollWallet();
  http::writeSuccess(response, 200);
}

void RuntimeState::createWallet(http::Request& request, http::Response& response) {
  const auto body = readPasswordRequest(response, request);
  if (!body) return http::writeError(response, 400, "choose a wallet password with at least 10 characters");
  if (walletExists()) return http::writeError(response, 409, "a wallet already exists on this computer");
  if (const Status ready = ensureWalletRPC(); !ready) return http::writeError(response, 503, ready.error().message);
  const auto engine = recordedWallet();

  const auto created = walletCall(
      "create_wallet", {{"filename", walletFileName}, {"password", body->password}, {"language", "English"}});
  if (!created) return http::writeError(response, 400, created.error().message);
  // The engine opens what it creates.
  markWalletOpen(engine, [](Snapshot& snapshot) { snapshot.walletExists = true; });

  const std::string words = recoveryWords();
  if (words.empty()) return http::writeError(response, 500, "wallet was created but recovery words could not be read");
  pollWallet();
  http::writeJSON(response, 200, boost::json::object{{"seed", words}});
}

void RuntimeState::showRecoveryWords(http::Request& request, http::Response& response) {
  std::string password;
  json::FieldSet fields;
  fields.field("password", password);
  if (!http::decodeBody(response, request, fields) || !passwordAcceptable(password)) {
    return http::writeError(response, 400, "enter the wallet password (at least 10 characters)");
  }
  if (!wordsAttempts_.begin()) return http::writeError(response, 429, "too many attempts; wait a minute");
  // Only a refusal of the password counts against the limit.
  bool refused = false;
  struct EndAttempt {
    AttemptLimit& limit;
    bool& refused;
    ~EndAttempt() { limit.end(refused); }
  } endAttempt{wordsAttempts_, refused};
  if (!snapshot().walletOpen) return http::writeError(response, 409, "unlock the wallet first");

  if (const Status ready = ensureWalletRPC(); !ready) return http::writeError(response, 503, ready.error().message);
  const auto engine = recordedWallet();
  // Opening the wallet again is the engine's own proof of the password. The engine holds the open
  // wallet's key file locked and refuses to open it a second time, whatever the password, so the
  // wallet is closed (and saved) first; a wrong password leaves it closed, to be unlocked again.
  if (const auto closed = walletCall("close_wallet", {}); !closed) {
    return http::writeError(response, 503, closed.error().message);
  }
  updateSnapshot([](Snapshot& snapshot) { snapshot.walletOpen = false; });
  const auto opened = walletCall("open_wallet", {{"filename", walletFileName}, {"password", password}});
  if (!opened) {
    refused = true;
    return http::writeError(response, 401, opened.error().message);
  }
  markWalletOpen(engine, [](Snapshot&) {});

  const std::string words = recoveryWords();
  if (words.empty()) return http::writeError(response, 500, "recovery words could not be read");
  http::writeJSON(response, 200, boost::json::object{{"seed", words}});
}

std::string RuntimeState::recoveryWords() const {
  // An answer without words is a failure, not a seed of null or an empty one that the page would
  // present as the wallet's words.
  const auto key = walletCall("query_key", {{"key_type", "mnemonic"}});
  return key ? textMember(resultObject(*key), "key") : std::string();
}

void RuntimeState::restoreWallet(http::Request& request, http::Response& response) {
  const auto body = readPasswordRequest(response, request);
  if (!body) {
    return http::writeError(response, 400, "enter all fields and use a wallet password with at least 10 characters");
  }
  const auto seed = normalizeSeedWords(body->seed);
  if (!seed) return http::writeError(response, 400, "enter all 25 recovery words in order");
  if (walletExists()) return http::writeError(response, 409, "a wallet already exists on this computer");
  if (const Status ready = ensureWalletRPC(); !ready) return http::writeError(response, 503, ready.error().message);
  const auto engine = recordedWallet();

  const auto restored = walletCall("restore_deterministic_wallet", {{"restore_height", 0},
                                                                    {"filename", walletFileName},
                                                                    {"seed", *seed},
                                                                    {"seed_offset", ""},
                                                                    {"password", body->password},
                                                                    {"language", "English"},
                                                                    {"autosave_current", true}});
  if (!restored) return http::writeError(response, 400, restored.error().message);
  const std::string address = textMember(resultObject(*restored), "address");
  // The balances follow with the next poll.
  markWalletOpen(engine, [&](Snapshot& snapshot) {
    snapshot.walletExists = true;
    snapshot.address = address;
  });
  http::writeSuccess(response, 200);
}

}  // namespace lanvex
