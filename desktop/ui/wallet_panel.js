// The Wallet tab: create, restore or unlock the chain's wallet, its balances and address once
// open, the recovery words again, and a different wallet in place of this one.
import { actOnForm } from "./actions.js";
import { byId, clearHiddenAlerts, onSubmit, setShown, setText } from "./dom.js";
import { atomicOrZero, coins } from "./amounts.js";
import { page, pending } from "./page_state.js";
import { attachSeedDialog, showSeedDialog } from "./seed_dialog.js";
import { showToast } from "./toast.js";
import { followWallet } from "./wallet_views.js";

// The restore flow: "" (closed), "confirm" (replacing asks first), "restore" (no wallet yet) or
// "replace".
let restoreStep = "";

export function drawWallet(ticker) {
  const status = page.status;
  const walletOpen = status.walletOpen === true;
  const walletExists = status.walletExists === true;
  setText("balanceTicker", ticker);
  setText("receiveTicker", ticker);
  setText("walletTicker", ticker);
  drawBalances(ticker);
  setText("address", (typeof status.address === "string" && status.address) || "—");
  setShown(byId("walletClosed"), !walletOpen);
  setShown(byId("walletOpen"), walletOpen);
  // A wallet that closes (a lock, another tab) takes the words form with it, and what was typed.
  if (!walletOpen && !byId("wordsForm").hidden) {
    byId("wordsPassword").value = "";
    setShown(byId("wordsForm"), false);
  }
  setShown(byId("openWalletActions"), walletExists);
  setText("walletTitle", walletExists ? "Unlock your wallet" : "Create or restore");
  drawRestore();
  followWallet();
}

// "Locked" rather than a number while the wallet is closed: a 0 would read as coins gone, and the
// last value seen may no longer be true.
function drawBalances(ticker) {
  const status = page.status;
  const places = status.decimalPlaces;
  const open = status.walletOpen === true;
  const locked = status.walletExists === true ? "Locked" : "—";
  setText("balance", open ? coins(status.unlockedBalance, places) : locked);
  setText("totalBalance", open ? coins(status.balance, places) + " " + ticker : locked);
  setText("availableBalance", open ? coins(status.unlockedBalance, places) + " " + ticker : locked);
  // Told on the atomic amounts: two rounded figures can differ by a unit that is not there.
  const waiting = atomicOrZero(status.balance) - atomicOrZero(status.unlockedBalance);
  const pendingText = open && waiting > 0n ? coins(waiting, places) + " " + ticker + " more unlocks as new blocks arrive" : "";
  setText("balancePending", pendingText);
  setText("availablePending", pendingText);
}

// The restore flow follows the wallet, except while its own request may be changing it: a first
// wallet made elsewhere (another tab) ends a restore, and a replace whose wallet is gone (moved
// aside by a replace whose restore then failed) is a plain restore, words, password and message
// kept.
function drawRestore() {
  const walletExists = page.status.walletExists === true;
  if (!pending.has("restoreForm")) {
    if (restoreStep === "restore" && walletExists) leaveRestore();
    else if (restoreStep === "confirm" && !walletExists) restoreStep = "";
    else if (restoreStep === "replace" && !walletExists) restoreStep = "restore";
  }
  setShown(byId("newWalletActions"), !walletExists && restoreStep === "");
  setShown(byId("replaceArea"), walletExists);
  setShown(byId("showReplace"), restoreStep === "");
  setShown(byId("replaceConfirm"), restoreStep === "confirm");
  setShown(byId("restoreForm"), restoreStep === "restore" || restoreStep === "replace");
}

function leaveRestore() {
  restoreStep = "";
  byId("seed").value = "";
  byId("restorePassword").value = "";
}

export function attachWallet() {
  attachSeedDialog();
  onSubmit("newWalletActions", () => actOnForm("newWalletActions", "/api/wallet/create", { password: byId("newPassword").value }, (result) => {
    showSeedDialog(result.seed);
    byId("newPassword").value = "";
  }));
  onSubmit("openWalletActions", () => actOnForm("openWalletActions", "/api/wallet/open", { password: byId("openPassword").value }, () => {
    byId("openPassword").value = "";
    showToast("Wallet unlocked");
  }));
  onSubmit("wordsForm", () => actOnForm("wordsForm", "/api/wallet/words", { password: byId("wordsPassword").value }, (result) => {
    byId("wordsPassword").value = "";
    setShown(byId("wordsForm"), false);
    showSeedDialog(result.seed);
    return false;
  }));
  byId("showWords").addEventListener("click", () => {
    setShown(byId("wordsForm"), true);
    byId("wordsPassword").focus();
  });
  byId("cancelWords").addEventListener("click", () => {
    byId("wordsPassword").value = "";
    setShown(byId("wordsForm"), false);
    clearHiddenAlerts();
  });

  // One form for a first wallet and for one in place of the current wallet; only the route differs.
  onSubmit("restoreForm", () => {
    const path = restoreStep === "replace" ? "/api/wallet/replace" : "/api/wallet/restore";
    actOnForm("restoreForm", path, { password: byId("restorePassword").value, seed: byId("seed").value }, () => {
      leaveRestore();
      drawRestore();
      clearHiddenAlerts();
      showToast("Wallet restored and scanning");
    }).then((done) => {
      if (!done && !page.stopped) drawRestore();
    });
  });
  const goTo = (step, focus) => {
    if (step === "") leaveRestore();
    else restoreStep = step;
    drawRestore();
    clearHiddenAlerts();
    if (focus) byId(focus).focus();
  };
  byId("showRestore").addEventListener("click", () => goTo("restore", "seed"));
  byId("cancelRestore").addEventListener("click", () => goTo("", page.status.walletExists === true ? "showReplace" : "showRestore"));
  byId("showReplace").addEventListener("click", () => goTo("confirm", "confirmReplace"));
  byId("cancelReplace").addEventListener("click", () => goTo("", "showReplace"));
  byId("confirmReplace").addEventListener("click", () => goTo("replace", "seed"));
}
