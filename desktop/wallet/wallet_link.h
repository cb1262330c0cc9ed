// What the wallet's dashboard actions need of the running chain: its one way of calling the wallet
// engine, the engine's start, and the wallet's part of the status record the dashboard shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "rpc/digest_client.h"
#include "util/result.h"

namespace lanvex {

// A wallet engine's answer, telling the engine's own refusal (an answer holding a JSON-RPC error
// object) from a call that got no usable answer (a time-out, a closed or refused connection, an
// HTTP error, a body that is no JSON), after which the engine may or may not have done what it was
// asked.
struct WalletReply {
  Result<boost::json::object> answer;
  bool refused = false;
};

// The wallet's part of the status record, as the actions read it.
struct WalletStatus {
  bool open = false;
  bool mining = false;
  std::string address;  // the open wallet's primary address
};

// A change to the wallet's part of the status record.
struct WalletStatusChange {
  std::optional<bool> exists;
  std::optional<std::string> address;
  // The wallet is no longer open: its address and balances are forgotten with it.
  bool closed = false;
};

// Which wallet engine process answered: the status may only call a wallet open while the engine
// that opened it still runs.
using WalletEngineMark = std::shared_ptr<const void>;

class WalletLink {
 public:
  virtual ~WalletLink() = default;

  // One JSON-RPC call to the wallet engine, its answer cut at `answerLimit` bytes; none begins
  // once the chain is stopping.
  virtual WalletReply askWallet(const std::string& method, const boost::json::object& params,
                                std::size_t answerLimit = DigestClient::defaultAnswerLimit) = 0;
  // The same call even once the chain is stopping: for the one answer an action must still read
  // after the engine did what it was asked, such as the words of a wallet it has just created.
  virtual WalletReply askWalletWhileStopping(const std::string& method, const boost::json::object& params) = 0;
  // Makes sure a wallet engine runs and answers; the message explains why not.
  virtual Status ensureWalletEngine() = 0;
  // The wallet engine process running now, or none.
  virtual WalletEngineMark walletEngine() const = 0;

  virtual WalletStatus walletStatus() const = 0;
  virtual void changeWalletStatus(const WalletStatusChange& change) = 0;
  // Applies the change and marks the wallet open, but only while `answered` is still the running
  // wallet engine: an engine that ended took the open wallet with it.
  virtual void markWalletOpen(const WalletEngineMark& answered, const WalletStatusChange& change) = 0;
  // Asks the engine whether a wallet is open, after a call that may or may not have opened or
  // closed one; the status follows the answer, and stays as it was without one.
  virtual void learnWhetherWalletOpen() = 0;
  // Reads the open wallet's balances into the status now.
  virtual void refreshWalletBalances() = 0;
};

}  // namespace lanvex
