// The chain's one wallet as the dashboard uses it: open, create, restore or replace it, show its
// recovery words, receive at its addresses, send from it and list what it sent and received. It
// speaks to the wallet engine only through the running chain's link. Passwords and recovery words
// pass through between the page and the engine only; they are never logged or kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "http/http_message.h"
#include "wallet/attempt_limit.h"
#include "wallet/transfer_draft.h"
#include "wallet/transfer_history.h"
#include "wallet/wallet_link.h"

namespace lanvex {

// What the wallet's answers need to know of its chain.
struct WalletChain {
  std::string name;
  std::string ticker;
  int decimalPlaces = 0;
};

// The open wallet's primary address and the transfers that came in to it, in blocks and in the
// pool, as one reading of one wallet.
struct IncomingTransfers {
  std::string address;
  std::vector<TransferEntry> entries;
};

class ChainWallet {
 public:
  // A wallet kept in `walletDirectory`, whose wrong passwords are counted in `attemptsFile`.
  ChainWallet(WalletLink& link, std::filesystem::path walletDirectory, const std::filesystem::path& attemptsFile,
              WalletChain chain);

  // True when the wallet's key file is present (links followed).
  bool exists() const;

  // Dashboard actions: each answers the request. Those that judge a password count the wrong ones
  // against one limit, five a minute, whichever action was given them.
  void openWallet(http::Request& request, http::Response& response);
  void createWallet(http::Request& request, http::Response& response);
  void restoreWallet(http::Request& request, http::Response& response);
  // Moves the wallet's files aside into wallet/replaced-<time>/ and restores another wallet from
  // its recovery words in their place.
  void replaceWallet(http::Request& request, http::Response& response);
  // Answers the open wallet's recovery words once the engine has proved the password.
  void showRecoveryWords(http::Request& request, http::Response& response);

  // The primary address and every subaddress of the first account, each with its QR code.
  void listAddresses(http::Request& request, http::Response& response);
  // A new subaddress with the label given.
  void createAddress(http::Request& request, http::Response& response);

  // Has the engine build a payment without sending it, and keeps it as the chain's one draft.
  void previewTransfer(http::Request& request, http::Response& response);
  // Sends the draft once the password is proved; a draft is sent once at most, never again.
  void confirmTransfer(http::Request& request, http::Response& response);

  // A page of the wallet's transfers, newest first, and all of them as a CSV download.
  void listTransfers(http::Request& request, http::Response& response);
  void exportTransfers(http::Request& request, http::Response& response);
  // What came in to the open wallet, read without a word to the page; nothing while no wallet is
  // open or when the engine gives no usable answer.
  std::optional<IncomingTransfers> readIncomingTransfers();

 private:
  // Every transfer the engine knows, newest first; on failure the refusal is already answered.
  std::optional<std::vector<TransferEntry>> readTransfers(http::Response& response);
  // The restoration from the 25 words, as restore and replace both ask for it.
  WalletReply restoreFromWords(const std::string& seed, const std::string& password);
  // Proves the password of the open wallet without closing it, under the attempt limit; on any
  // other outcome than a proof the refusal is already answered.
  bool provePassword(const std::string& password, http::Response& response);
  // False, with 409 "unlock the wallet first" answered, while no wallet is open.
  bool requireOpenWallet(http::Response& response) const;
  // False, with 503 and the reason answered, unless a wallet engine runs and answers.
  bool requireWalletEngine(http::Response& response);
  // Answers a call that failed: 503 when no answer came, 409 "unlock the wallet first" when the
  // engine refused because no wallet is open after all, else 502 with the engine's message.
  void answerFailedCall(const WalletReply& reply, http::Response& response);
  // After a refusal of the engine's: whether a wallet is still open, asked of the engine; false,
  // with 409 "unlock the wallet first" answered, when none is.
  bool stillOpenAfterRefusal(http::Response& response);

  WalletLink& link_;
  std::filesystem::path walletDirectory_;
  AttemptLimit passwordAttempts_;
  WalletChain chain_;
  TransferDraftStore drafts_;
};

}  // namespace lanvex
