// The wallet's History view: transfers newest first, fifty a page, with what each one did, when,
// how settled it is, and the export of all of them as CSV.
import { exactCoins, atomicOrZero } from "./amounts.js";
import { byId, element, setAlert, setShown, setText } from "./dom.js";
import { plural, roughDuration } from "./format.js";
import { page, shownTicker } from "./page_state.js";
import { chainRequest, download } from "./request.js";
import { copyText } from "./toast.js";
import { blockSeconds } from "./trends.js";

// How each kind reads, and whether it brings coins in.
const kinds = {
  received: { name: "Received", incoming: true },
  mined: { name: "Mined", incoming: true },
  incoming: { name: "Incoming", incoming: true, pool: true },
  sent: { name: "Sent", incoming: false },
  pending: { name: "Pending", incoming: false, pool: true },
  failed: { name: "Failed", incoming: false },
};

let shownPage = 1;
// The page the user asked for last; a request under way for another is followed by one for it.
let wantedPage = 1;
let transfersBusy = false;
let drawnSignature = "";
// What the last request was made for: the history is read again only once something that moves
// it has moved (a block, the balances) or another page is asked for, never on every poll, since
// each reading is the engine's whole list.
let askedFor = "";

export async function refreshTransfers(force = false) {
  const status = page.status;
  const wanted = [shownTicker(), status.address, status.height, status.balance, status.unlockedBalance, wantedPage]
    .map(String).join(" ");
  if (transfersBusy || page.stopped || status.walletOpen !== true || (!force && wanted === askedFor)) return;
  transfersBusy = true;
  askedFor = wanted;
  const asked = wantedPage;
  try {
    const record = await chainRequest("/api/wallet/transfers?page=" + asked);
    if (page.stopped || asked !== wantedPage) return;
    setAlert(byId("historyError"), "");
    drawTransfers(record);
  } catch (error) {
    askedFor = "";
    if (!page.stopped) setAlert(byId("historyError"), error.message);
  } finally {
    transfersBusy = false;
    if (asked !== wantedPage) refreshTransfers(true);
  }
}

function showPage(number) {
  wantedPage = number;
  refreshTransfers(true);
}

export function forgetTransfers() {
  shownPage = 1;
  wantedPage = 1;
  drawnSignature = "";
  askedFor = "";
  byId("transferList").replaceChildren();
}

const integerOr = (value, fallback) => (Number.isInteger(value) ? value : fallback);

function drawTransfers(record) {
  const transfers = Array.isArray(record.transfers) ? record.transfers.filter((entry) => entry && typeof entry === "object") : [];
  const pages = Math.max(1, integerOr(record.pages, 1));
  shownPage = Math.min(pages, Math.max(1, integerOr(record.page, 1)));
  wantedPage = shownPage;
  setText("pageInfo", "Page " + shownPage + " of " + pages);
  setShown(byId("pager"), pages > 1);
  byId("newerPage").disabled = shownPage <= 1;
  byId("olderPage").disabled = shownPage >= pages;
  setShown(byId("historyEmpty"), transfers.length === 0);
  const signature = JSON.stringify([shownPage, blockSeconds(), page.status.decimalPlaces, transfers],
    (_key, value) => (typeof value === "bigint" ? value.toString() : value));
  if (signature === drawnSignature) return;
  drawnSignature = signature;
  byId("transferList").replaceChildren(...transfers.map(transferItem));
}

function settledText(entry, kind) {
  if (kind.pool) return "in the pool";
  if (entry.kind === "failed") return "did not go through";
  const confirmations = integerOr(entry.confirmations, 0);
  return plural(confirmations, "confirmation");
}

// "unlocks in about 8 blocks (≈ 16 minutes)", the time left out while the chain's block time is
// not known. Only coins coming in unlock: an engine marks its own payment in the pool locked too,
// for its change, which would read as if the payment itself were to come back.
function unlockText(entry, kind) {
  if (entry.locked !== true || !kind.incoming) return "";
  const blocks = integerOr(entry.unlocksInBlocks, 0);
  if (blocks <= 0) return "locked";
  const seconds = blockSeconds();
  let text = "unlocks in about " + plural(blocks, "block");
  if (seconds !== null) {
    const { amount, unit } = roughDuration(blocks * seconds);
    text += " (≈ " + plural(amount, unit) + ")";
  }
  return text;
}

function timeElement(value) {
  const text = typeof value === "string" ? value : "";
  const when = new Date(text);
  const shown = Number.isNaN(when.getTime()) ? text : when.toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
  const node = element("time", "", shown);
  if (text) node.dateTime = text;
  return node;
}

function transferItem(entry) {
  const kind = Object.hasOwn(kinds, entry.kind) ? kinds[entry.kind] : { name: String(entry.kind || "Transfer"), incoming: true };
  const places = page.status.decimalPlaces;
  const ticker = shownTicker();
  const item = element("li", "transfer kind-" + (Object.hasOwn(kinds, entry.kind) ? entry.kind : "other"));

  const head = element("p", "transfer-head");
  head.append(element("span", "transfer-kind", kind.name),
    element("strong", "transfer-amount", (kind.incoming ? "+" : "−") + exactCoins(entry.amount, places) + " " + ticker));

  const facts = element("p", "transfer-facts note");
  facts.append(timeElement(entry.time), " · " + settledText(entry, kind));
  const label = typeof entry.label === "string" ? entry.label : "";
  if (label) facts.append(" · " + label);
  if (!kind.incoming && atomicOrZero(entry.fee) > 0n) facts.append(" · fee " + exactCoins(entry.fee, places) + " " + ticker);

  item.append(head, facts);
  const unlock = unlockText(entry, kind);
  if (unlock) item.append(element("p", "transfer-unlock", unlock));

  const hash = typeof entry.txHash === "string" ? entry.txHash : "";
  if (hash) {
    const line = element("div", "transfer-id");
    const copy = element("button", "secondary compact", "Copy id");
    copy.type = "button";
    copy.setAttribute("aria-label", "Copy id of the transaction " + hash.slice(0, 8) + "…");
    copy.addEventListener("click", () => copyText(hash, "Transaction id copied"));
    line.append(element("code", "", hash), copy);
    item.append(line);
  }
  return item;
}

// The whole history as a CSV file: fetched with the token like every other request, then saved
// from a local object address, since a plain link cannot carry the token's header.
async function exportCsv() {
  const button = byId("exportCsv");
  button.disabled = true;
  setAlert(byId("historyError"), "");
  try {
    const { blob, fileName } = await download("/api/wallet/transfers.csv");
    const address = URL.createObjectURL(blob);
    const link = element("a");
    link.href = address;
    link.download = fileName || shownTicker() + "-transfers.csv";
    document.body.append(link);
    link.click();
    link.remove();
    // Some browsers start the download after the click returns: the address outlives it a while.
    setTimeout(() => URL.revokeObjectURL(address), 60000);
  } catch (error) {
    if (!page.stopped) setAlert(byId("historyError"), error.message);
  } finally {
    if (!page.stopped) button.disabled = false;
  }
}

export function attachHistory() {
  byId("newerPage").addEventListener("click", () => showPage(shownPage - 1));
  byId("olderPage").addEventListener("click", () => showPage(shownPage + 1));
  byId("exportCsv").addEventListener("click", exportCsv);
}
