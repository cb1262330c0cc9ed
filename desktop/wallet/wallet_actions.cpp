// The wallet's own actions: open, create, restore or replace the chain's one wallet, and show its
// recovery words again; and the password check that never closes the wallet, which sending uses too.
#include <optional>
#include <string>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "http/request_body.h"
#include "http/responses.h"
#include "platform/file_status.h"
#include "rpc/engine_answer.h"
#include "util/strict_json.h"
#include "wallet/chain_wallet.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_rules.h"

namespace lanvex {

namespace {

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

// A restoration's body with its 25 words joined by single spaces, or nothing with the refusal
// answered.
std::optional<PasswordRequest> readRestoreRequest(http::Response& response, const http::Request& request) {
  auto body = readPasswordRequest(response, request);
  if (!body) {
    http::writeError(response, 400, "enter all fields and use a wallet password with at least 10 characters");
    return std::nullopt;
  }
  auto seed = normalizeSeedWords(body->seed);
  if (!seed) {
    http::writeError(response, 400, "enter all 25 recovery words in order");
    return std::nullopt;
  }
  body->seed = std::move(*seed);
  return body;
}

const char* const tooManyAttempts = "too many attempts; wait a minute";

// The recovery words in an answer to "query_key", or empty. An answer without words is a failure,
// not a seed of null or an empty one that the page would present as the wallet's words.
std::string wordsOf(const Result<boost::json::object>& key) {
  return key ? textMember(resultObject(*key), "key") : std::string();
}

}  // namespace

ChainWallet::ChainWallet(WalletLink& link, std::filesystem::path walletDirectory,
                         const std::filesystem::path& attemptsFile, WalletChain chain)
    : link_(link),
      walletDirectory_(std::move(walletDirectory)),
      passwordAttempts_(5, std::chrono::minutes(1), attemptsFile),
      chain_(std::move(chain)) {}

bool ChainWallet::exists() const { return entryExists(walletDirectory_ / (std::string(walletFileName) + ".keys")); }

bool ChainWallet::requireOpenWallet(http::Response& response) const {
  if (link_.walletStatus().open) return true;
  http::writeError(response, 409, "unlock the wallet first");
  return false;
}

bool ChainWallet::requireWalletEngine(http::Response& response) {
  const Status ready = link_.ensureWalletEngine();
  if (!ready) http::writeError(response, 503, ready.error().message);
  return static_cast<bool>(ready);
}

bool ChainWallet::stillOpenAfterRefusal(http::Response& response) {
  link_.learnWhetherWalletOpen();
  return requireOpenWallet(response);
}

void ChainWallet::answerFailedCall(const WalletReply& reply, http::Response& response) {
  if (!reply.refused) return http::writeError(response, 503, reply.answer.error().message);
  if (!stillOpenAfterRefusal(response)) return;
  http::writeError(response, 502, reply.answer.error().message);
}

void ChainWallet::openWallet(http::Request& request, http::Response& response) {
  const auto body = readPasswordRequest(response, request);
  if (!body) return http::writeError(response, 400, "enter the wallet password (at least 10 characters)");
  if (!exists()) return http::writeError(response, 409, "there is no wallet on this computer yet");
  PasswordTry attempt(passwordAttempts_);
  if (!attempt) return http::writeError(response, 429, tooManyAttempts);
  if (!requireWalletEngine(response)) return;
  const auto engine = link_.walletEngine();

  const auto opened = link_.askWallet("open_wallet", {{"filename", walletFileName}, {"password", body->password}});
  if (!opened.answer) {
    if (!opened.refused) {
      // No answer is no wrong guess; the engine may have opened the wallet all the same.
      link_.learnWhetherWalletOpen();
      return http::writeError(response, 503, opened.answer.error().message);
    }
    attempt.wrong();
    // A wrong password and every other refusal read alike, so the answer reveals nothing more.
    return http::writeError(response, 401, "wallet did not open; check the password");
  }
  link_.markWalletOpen(engine, {});
  link_.refreshWalletBalances();
  http::writeSuccess(response, 200);
}

void ChainWallet::createWallet(http::Request& request, http::Response& response) {
  const auto body = readPasswordRequest(response, request);
  if (!body) return http::writeError(response, 400, "choose a wallet password with at least 10 characters");
  if (exists()) return http::writeError(response, 409, "a wallet already exists on this computer");
  if (!requireWalletEngine(response)) return;
  const auto engine = link_.walletEngine();

  const auto created = link_.askWallet(
      "create_wallet", {{"filename", walletFileName}, {"password", body->password}, {"language", "English"}});
  if (!created.answer) {
    if (!created.refused) link_.learnWhetherWalletOpen();
    return http::writeError(response, 400, created.answer.error().message);
  }
  // The engine opens what it creates.
  link_.markWalletOpen(engine, {.exists = true});

  // The one call after a stop: the words are shown this once, and an engine that has just created
  // the wallet tells them at once.
  const std::string words = wordsOf(link_.askWalletWhileStopping("query_key", {{"key_type", "mnemonic"}}).answer);
  if (words.empty()) return http::writeError(response, 500, "wallet was created but recovery words could not be read");
  link_.refreshWalletBalances();
  http::writeJSON(response, 200, boost::json::object{{"seed", words}});
}

bool ChainWallet::provePassword(const std::string& password, http::Response& response) {
  PasswordTry attempt(passwordAttempts_);
  if (!attempt) {
    http::writeError(response, 429, tooManyAttempts);
    return false;
  }
  if (!requireWalletEngine(response)) return false;
  // Engines of this family check the old password of a change before anything else, and a change
  // to the same text leaves the wallet as it was, open: a proof of the password that never closes
  // the wallet, whatever the answer.
  const auto proved = link_.askWallet("change_wallet_password", {{"old_password", password}, {"new_password", password}});
  if (proved.answer) return true;
  if (!proved.refused) {
    link_.learnWhetherWalletOpen();
    http::writeError(response, 503, proved.answer.error().message);
    return false;
  }
  attempt.wrong();
  http::writeError(response, 401, "wrong wallet password");
  return false;
}

void ChainWallet::showRecoveryWords(http::Request& request, http::Response& response) {
  std::string password;
  json::FieldSet fields;
  fields.field("password", password);
  if (!http::decodeBody(response, request, fields) || !passwordAcceptable(password)) {
    return http::writeError(response, 400, "enter the wallet password (at least 10 characters)");
  }
  if (!requireOpenWallet(response) || !provePassword(password, response)) return;
  const std::string words = wordsOf(link_.askWallet("query_key", {{"key_type", "mnemonic"}}).answer);
  if (words.empty()) return http::writeError(response, 500, "recovery words could not be read");
  http::writeJSON(response, 200, boost::json::object{{"seed", words}});
}

WalletReply ChainWallet::restoreFromWords(const std::string& seed, const std::string& password) {
  const auto engine = link_.walletEngine();
  auto restored = link_.askWallet("restore_deterministic_wallet", {{"restore_height", 0},
                                                                  {"filename", walletFileName},
                                                                  {"seed", seed},
                                                                  {"seed_offset", ""},
                                                                  {"password", password},
                                                                  {"language", "English"},
                                                                  {"autosave_current", true}});
  if (!restored.answer) {
    if (!restored.refused) link_.learnWhetherWalletOpen();
    return restored;
  }
  // The balances follow with the next poll.
  link_.markWalletOpen(engine, {.exists = true, .address = textMember(resultObject(*restored.answer), "address")});
  return restored;
}

void ChainWallet::restoreWallet(http::Request& request, http::Response& response) {
  const auto body = readRestoreRequest(response, request);
  if (!body) return;
  if (exists()) return http::writeError(response, 409, "a wallet already exists on this computer");
  if (!requireWalletEngine(response)) return;
  if (const auto restored = restoreFromWords(body->seed, body->password); !restored.answer) {
    return http::writeError(response, 400, restored.answer.error().message);
  }
  http::writeSuccess(response, 200);
}

void ChainWallet::replaceWallet(http::Request& request, http::Response& response) {
  const auto body = readRestoreRequest(response, request);
  if (!body) return;
  if (!exists()) return http::writeError(response, 409, "there is no wallet on this computer yet");
  // The node's miner pays the open wallet's address; it would go on paying the wallet set aside.
  if (link_.walletStatus().mining) return http::writeError(response, 409, "stop solo mining first");
  if (!requireWalletEngine(response)) return;

  // The engine holds the open wallet's files and saves them as it closes it; only then may they
  // move. A refused close is fine when no wallet was open, and a reason to stop when one still is.
  if (const auto closed = link_.askWallet("close_wallet", {}); !closed.answer) {
    const auto open = link_.askWallet("get_address", {});
    if (!closed.refused || !open.refused) {
      link_.learnWhetherWalletOpen();
      return http::writeError(response, 503, "the wallet could not be closed: " + closed.answer.error().message);
    }
  }
  link_.changeWalletStatus({.closed = true});
  drafts_.forget();
  const auto aside = moveWalletAside(walletDirectory_, walletFileName, std::chrono::system_clock::now());
  if (!aside) return http::writeError(response, 500, "the wallet's files could not be set aside: " + aside.error().message);

  const auto restored = restoreFromWords(body->seed, body->password);
  if (!restored.answer) {
    // Only an engine that refused the words has written nothing: then the wallet set aside comes
    // back, locked, unless something stands at its names. An engine that did not answer may still
    // be restoring, and what it writes must not land on the old files.
    if (restored.refused) (void)moveWalletBack(*aside, walletDirectory_);
    link_.changeWalletStatus({.exists = exists()});
    return http::writeError(response, 400, restored.answer.error().message);
  }
  http::writeSuccess(response, 200);
}

}  // namespace lanvex
