// The running chain as the wallet's link: its calls to the wallet engine, and the wallet's part
// of the status record.
#include "chain/runtime_state.h"
#include "rpc/engine_answer.h"

namespace lanvex {

WalletReply RuntimeState::askWallet(const std::string& method, const boost::json::object& params,
                                    std::size_t answerLimit) {
  return walletAsk(method, params, answerLimit);
}

WalletReply RuntimeState::askWalletWhileStopping(const std::string& method, const boost::json::object& params) {
  return postToWallet(method, params);
}

WalletStatus RuntimeState::walletStatus() const {
  std::shared_lock lock(mu_);
  return {snapshot_.walletOpen, snapshot_.mining, snapshot_.address};
}

namespace {

void applyChange(Snapshot& snapshot, const WalletStatusChange& change) {
  if (change.exists) snapshot.walletExists = *change.exists;
  if (change.address) snapshot.address = *change.address;
  if (change.closed) {
    snapshot.walletOpen = false;
    snapshot.address.clear();
    snapshot.balance = 0;
    snapshot.unlockedBalance = 0;
  }
}

}  // namespace

void RuntimeState::changeWalletStatus(const WalletStatusChange& change) {
  updateSnapshot([&](Snapshot& snapshot) { applyChange(snapshot, change); });
}

void RuntimeState::markWalletOpen(const WalletEngineMark& answered, const WalletStatusChange& change) {
  std::unique_lock lock(mu_);
  applyChange(snapshot_, change);
  if (answered && wallet_ == answered && !wallet_->exited()) snapshot_.walletOpen = true;
}

void RuntimeState::learnWhetherWalletOpen() {
  const auto engine = recordedWallet();
  const auto address = walletAsk("get_address", {});
  if (address.answer) {
    markWalletOpen(engine, {.address = textMember(resultObject(*address.answer), "address")});
  } else if (address.refused) {
    updateSnapshot([](Snapshot& snapshot) { snapshot.walletOpen = false; });
  }
}

std::optional<IncomingTransfers> RuntimeState::readIncomingTransfers() {
  // A wallet action may leave another wallet open; what is read must be of one wallet.
  const std::shared_lock reading(walletReadings_, std::try_to_lock);
  if (!reading) return std::nullopt;
  return chainWallet_->readIncomingTransfers();
}

}  // namespace lanvex
