// The dashboard's wallet actions: open, create, restore or replace the chain's one wallet, and show
// its recovery words again. The password and the recovery words pass through between the page and
// the wallet engine only; they are never logged or kept. Every action that judges a password
// counts the wrong ones against one limit of the wallet's.
#include <optional>
#include <string>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "chain/engine_answer.h"
#include "chain/runtime_state.h"
#include "chain/wallet_files.h"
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

// Claims one try of a password against the wallet's limit, and ends it when it goes; only a
// password the engine refused counts as a wrong one.
class PasswordTry {
 public:
  explicit PasswordTry(AttemptLimit& limit) : limit_(limit), claimed_(limit.begin()) {}
  ~PasswordTry() {
    if (claimed_) limit_.end(wrong_);
  }
  PasswordTry(const PasswordTry&) = delete;
  PasswordTry& operator=(const PasswordTry&) = delete;
  explicit operator bool() const { return claimed_; }
  void wrong() { wrong_ = true; }

 private:
  AttemptLimit& limit_;
  bool claimed_;
  bool wrong_ = false;
};

const char* const tooManyAttempts = "too many attempts; wait a minute";

// The recovery words in an answer to "query_key", or empty. An answer without words is a failure,
// not a seed of null or an empty one that the page would present as the wallet's words.
std::string wordsOf(const Result<boost::json::object>& key) {
  return key ? textMember(resultObject(*key), "key") : std::string();
}

}  // namespace

void RuntimeState::openWallet(http::Request& request, http::Response& response) {
  const auto body = readPasswordRequest(response, request);
  if (!body) return http::writeError(response, 400, "enter the wallet password (at least 10 characters)");
  if (!walletExists()) return http::writeError(response, 409, "there is no wallet on this computer yet");
  PasswordTry attempt(*passwordAttempts_);
  if (!attempt) return http::writeError(response, 429, tooManyAttempts);
  if (const Status ready = ensureWalletRPC(); !ready) return http::writeError(response, 503, ready.error().message);
  const auto engine = recordedWallet();

  const auto opened = walletAsk("open_wallet", {{"filename", walletFileName}, {"password", body->password}});
  if (!opened.answer) {
    if (!opened.refused) {
      // No answer is no wrong guess; the engine may have opened the wallet all the same.
      learnWhetherWalletOpen();
      return http::writeError(response, 503, opened.answer.error().message);
    }
    attempt.wrong();
    // A wrong password and every other refusal read alike, so the answer reveals nothing more.
    return http::writeError(response, 401, "wallet did not open; check the password");
  }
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

  const auto created = walletAsk(
      "create_wallet", {{"filename", walletFileName}, {"password", body->password}, {"language", "English"}});
  if (!created.answer) {
    if (!created.refused) learnWhetherWalletOpen();
    return http::writeError(response, 400, created.answer.error().message);
  }
  // The engine opens what it creates.
  markWalletOpen(engine, [](Snapshot& snapshot) { snapshot.walletExists = true; });

  // The one call after a stop: the words are shown this once, and an engine that has just created
  // the wallet tells them at once.
  const std::string words = wordsOf(postToWallet("query_key", {{"key_type", "mnemonic"}}).answer);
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
  if (!snapshot().walletOpen) return http::writeError(response, 409, "unlock the wallet first");
  PasswordTry attempt(*passwordAttempts_);
  if (!attempt) return http::writeError(response, 429, tooManyAttempts);
  if (const Status ready = ensureWalletRPC(); !ready) return http::writeError(response, 503, ready.error().message);

  // Engines of this family check the old password of a change before anything else, and a change
  // to the same text leaves the wallet as it was, open: a proof of the password that never closes
  // the wallet, whatever the answer.
  const auto proved = walletAsk("change_wallet_password", {{"old_password", password}, {"new_password", password}});
  if (!proved.answer) {
    if (!proved.refused) {
      learnWhetherWalletOpen();
      return http::writeError(response, 503, proved.answer.error().message);
    }
    attempt.wrong();
    return http::writeError(response, 401, "wrong wallet password");
  }

  const std::string words = wordsOf(walletCall("query_key", {{"key_type", "mnemonic"}}));
  if (words.empty()) return http::writeError(response, 500, "recovery words could not be read");
  http::writeJSON(response, 200, boost::json::object{{"seed", words}});
}

void RuntimeState::learnWhetherWalletOpen() {
  const auto engine = recordedWallet();
  const auto address = walletAsk("get_address", {});
  if (address.answer) {
    const std::string text = textMember(resultObject(*address.answer), "address");
    markWalletOpen(engine, [&](Snapshot& snapshot) { snapshot.address = text; });
  } else if (address.refused) {
    updateSnapshot([](Snapshot& snapshot) { snapshot.walletOpen = false; });
  }
}

RuntimeState::WalletReply RuntimeState::restoreFromWords(const std::string& seed, const std::string& password) {
  const auto engine = recordedWallet();
  auto restored = walletAsk("restore_deterministic_wallet", {{"restore_height", 0},
                                                             {"filename", walletFileName},
                                                             {"seed", seed},
                                                             {"seed_offset", ""},
                                                             {"password", password},
                                                             {"language", "English"},
                                                             {"autosave_current", true}});
  if (!restored.answer) {
    if (!restored.refused) learnWhetherWalletOpen();
    return restored;
  }
  const std::string address = textMember(resultObject(*restored.answer), "address");
  // The balances follow with the next poll.
  markWalletOpen(engine, [&](Snapshot& snapshot) {
    snapshot.walletExists = true;
    snapshot.address = address;
  });
  return restored;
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
  if (const auto restored = restoreFromWords(*seed, body->password); !restored.answer) {
    return http::writeError(response, 400, restored.answer.error().message);
  }
  http::writeSuccess(response, 200);
}

void RuntimeState::replaceWallet(http::Request& request, http::Response& response) {
  const auto body = readPasswordRequest(response, request);
  if (!body) {
    return http::writeError(response, 400, "enter all fields and use a wallet password with at least 10 characters");
  }
  const auto seed = normalizeSeedWords(body->seed);
  if (!seed) return http::writeError(response, 400, "enter all 25 recovery words in order");
  if (!walletExists()) return http::writeError(response, 409, "there is no wallet on this computer yet");
  // The node's miner pays the open wallet's address; it would go on paying the wallet set aside.
  if (snapshot().mining) return http::writeError(response, 409, "stop solo mining first");
  if (const Status ready = ensureWalletRPC(); !ready) return http::writeError(response, 503, ready.error().message);

  // The engine holds the open wallet's files and saves them as it closes it; only then may they
  // move. A refused close is fine when no wallet was open, and a reason to stop when one still is.
  if (const auto closed = walletAsk("close_wallet", {}); !closed.answer) {
    const auto open = walletAsk("get_address", {});
    if (!closed.refused || !open.refused) {
      learnWhetherWalletOpen();
      return http::writeError(response, 503, "the wallet could not be closed: " + closed.answer.error().message);
    }
  }
  updateSnapshot([](Snapshot& snapshot) {
    snapshot.walletOpen = false;
    snapshot.address.clear();
    snapshot.balance = 0;
    snapshot.unlockedBalance = 0;
  });
  const auto aside = moveWalletAside(root_ / "wallet", walletFileName, std::chrono::system_clock::now());
  if (!aside) return http::writeError(response, 500, "the wallet's files could not be set aside: " + aside.error().message);

  const auto restored = restoreFromWords(*seed, body->password);
  if (!restored.answer) {
    // Only an engine that refused the words has written nothing: then the wallet set aside comes
    // back, locked, unless something stands at its names. An engine that did not answer may still
    // be restoring, and what it writes must not land on the old files.
    if (restored.refused) (void)moveWalletBack(*aside, root_ / "wallet");
    updateSnapshot([this](Snapshot& snapshot) { snapshot.walletExists = walletExists(); });
    return http::writeError(response, 400, restored.answer.error().message);
  }
  http::writeSuccess(response, 200);
}

}  // namespace lanvex
