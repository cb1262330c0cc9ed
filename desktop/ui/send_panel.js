// The wallet's Send view: a payment is previewed first, then shown in full for the user to
// check, and sent only with the wallet password. Nothing is sent again by itself.
import { actOnForm } from "./actions.js";
import { groupedAddress } from "./address_text.js";
import { atomicOrZero, exactCoins } from "./amounts.js";
import { byId, clearHiddenAlerts, setAlert, setShown, setText } from "./dom.js";
import { page, pending } from "./page_state.js";
import { showToast } from "./toast.js";
import { showWalletView } from "./wallet_views.js";

// The previewed payment that "Send now" would send, or null.
let draft = null;

const shortId = (hash) => (hash.length > 12 ? hash.slice(0, 8) + "…" : hash);

function showStep(confirming) {
  setShown(byId("sendForm"), !confirming);
  setShown(byId("confirmSendForm"), confirming);
  clearHiddenAlerts();
}

function preview() {
  const payload = { address: byId("sendAddress").value.trim(), priority: Number(byId("sendPriority").value) };
  if (byId("sendAll").checked) payload.all = true;
  else payload.amount = byId("sendAmount").value.trim();
  actOnForm("sendForm", "/api/wallet/transfer/preview", payload, (result) => {
    // A payment is shown for sending only with every figure of it readable.
    const complete = typeof result.draft === "string" && typeof result.address === "string" &&
      ["amount", "fee", "total"].every((key) => typeof result[key] === "bigint");
    if (complete) showConfirmation(result);
    else setAlert(byId("sendForm").querySelector("[role=alert]"), "The wallet service answered a payment that cannot be shown; nothing was sent.");
    return false;
  });
}

function showConfirmation(result) {
  draft = result;
  const places = page.status.decimalPlaces;
  const ticker = typeof page.status.ticker === "string" ? page.status.ticker : "";
  const inCoins = (atomic) => exactCoins(atomic, places) + " " + ticker;
  byId("confirmAddress").replaceChildren(groupedAddress(result.address));
  setText("confirmAmount", inCoins(result.amount));
  setText("confirmFee", inCoins(result.fee));
  setText("confirmTotal", inCoins(result.total));
  setText("confirmAfter", inCoins(atomicOrZero(page.status.unlockedBalance) - atomicOrZero(result.total)));
  const transactions = Number.isInteger(result.transactions) ? result.transactions : 1;
  setText("confirmTransactions", transactions > 1 ? "Sent as " + transactions + " transactions, each with its fee." : "");
  setShown(byId("confirmTransactions"), transactions > 1);
  setShown(byId("feeWarning"), atomicOrZero(result.fee) * 10n > atomicOrZero(result.amount));
  byId("sendPassword").value = "";
  byId("confirmSendForm").querySelector("[type=submit]").disabled = false;
  showStep(true);
  byId("sendPassword").focus();
}

// Back to the form, with what was typed in it.
function leaveConfirmation() {
  draft = null;
  byId("sendPassword").value = "";
  showStep(false);
}

// A send whose answer did not come, or whose engine failed, may still have gone out: it is not
// offered again, and the history tells what happened.
function explainRefusal(error) {
  if (!(error.transport || error.status === 502)) return error.message;
  draft = null;
  byId("confirmSendForm").querySelector("[type=submit]").disabled = true;
  return error.message + " The payment may have reached the network: the history will show it if it did.";
}

function confirm() {
  if (draft === null) return;
  const payload = { draft: typeof draft.draft === "string" ? draft.draft : "", password: byId("sendPassword").value };
  actOnForm("confirmSendForm", "/api/wallet/transfer/confirm", payload, (result) => {
    const hashes = Array.isArray(result.txHashes) ? result.txHashes.filter((hash) => typeof hash === "string") : [];
    leaveConfirmation();
    for (const id of ["sendAddress", "sendAmount"]) byId(id).value = "";
    byId("sendAll").checked = false;
    byId("sendAmount").disabled = false;
    const more = hashes.length > 1 ? " and " + (hashes.length - 1) + " more" : "";
    showToast(hashes.length > 0 ? "Payment sent · " + shortId(hashes[0]) + more : "Payment sent");
    showWalletView("historyView");
  }, { onRefusal: explainRefusal });
}

// A wallet that closes takes a waiting payment and its password with it.
export function forgetPayment() {
  if (draft !== null || !byId("confirmSendForm").hidden) leaveConfirmation();
}

export function attachSend() {
  const form = byId("sendForm");
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    preview();
  });
  byId("sendAll").addEventListener("change", () => {
    byId("sendAmount").disabled = byId("sendAll").checked;
  });
  const confirmation = byId("confirmSendForm");
  confirmation.addEventListener("submit", (event) => {
    event.preventDefault();
    confirm();
  });
  const back = () => {
    if (pending.has("confirmSendForm")) return;
    leaveConfirmation();
    byId("sendAddress").focus();
  };
  byId("backToSend").addEventListener("click", back);
  confirmation.addEventListener("keydown", (event) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    back();
  });
}
