// The open wallet's three views, Receive, Send and History: one shows at a time, and the shown
// one follows the wallet as the status moves.
import { byId, clearHiddenAlerts, markSelected, setShown } from "./dom.js";
import { forgetTransfers, refreshTransfers } from "./history_panel.js";
import { page, shownTicker } from "./page_state.js";
import { forgetAddresses, refreshAddresses } from "./receive_panel.js";
import { forgetPayment } from "./send_panel.js";

let shownView = "receiveView";
// The wallet the views hold data of: its chain's ticker while open, else "".
let followed = "";

const viewButtons = () => document.querySelectorAll(".wallet-views button");

export function showWalletView(view) {
  shownView = view;
  for (const button of viewButtons()) markSelected(button, button.dataset.view === view);
  for (const pane of document.querySelectorAll(".wallet-pane")) setShown(pane, pane.id === view);
  clearHiddenAlerts();
  refreshShownView(true);
}

// Brings the shown view up to date while the Wallet tab shows it; `opened` when it has just been
// opened, which asks for the addresses afresh.
export function refreshShownView(opened) {
  if (!byId("wallet").classList.contains("active")) return;
  if (shownView === "receiveView") refreshAddresses(opened);
  else if (shownView === "historyView") refreshTransfers(opened);
}

// Called with every drawn status: a wallet that closed, or a chain that changed, leaves nothing
// of itself behind; an open one has its shown view brought up to date.
export function followWallet() {
  // Another wallet in the same chain (one restored in place of another) is another wallet too.
  const address = typeof page.status.address === "string" ? page.status.address : "";
  const now = page.status.walletOpen === true ? (shownTicker() || "-") + " " + address : "";
  if (now !== followed) {
    forgetAddresses();
    forgetTransfers();
    forgetPayment();
    followed = now;
  }
  if (now) refreshShownView(false);
}

export function attachWalletViews() {
  for (const button of viewButtons()) button.addEventListener("click", () => showWalletView(button.dataset.view));
}
