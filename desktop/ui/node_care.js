// The node's care on the Node tab: the disk it fills, the warning before that disk runs out
// (shown above the tabs, since a full disk stops the node), a pruned or full blockchain copy, and
// the bandwidth limits. The launcher measures the chain's folder, so its figures are read about
// once a minute, never with every status poll.
import { actOnForm } from "./actions.js";
import { byId, clearHiddenAlerts, onSubmit, setAlert, setShown, setText } from "./dom.js";
import { diskSize, numberOrZero } from "./format.js";
import { page, shownTicker } from "./page_state.js";
import { chainHeaders, request } from "./request.js";
import { showToast } from "./toast.js";

const readInterval = 60000;
// While the figures are still being measured or the node restarts, the answer is soon different.
const soonInterval = 5000;

// The last answer of GET /api/node or of a settings change, for the chain it was read for
// (`chain`), or null.
let node = null;
let chain = null;
// Answers are numbered as their requests leave: one that overtakes a later one is dropped.
let asked = 0;
let taken = 0;
let readTimer = 0;
// The limits the form was last filled with from an answer: what the user typed stays until the
// launcher's own limits change.
let filledLimits = "";
// "Prune now" has been pressed and its confirmation shows.
let pruneAsked = false;

const offerKey = (ticker) => "lanvex-full-copy-kept:" + ticker;

function fullCopyKept(ticker) {
  try {
    return localStorage.getItem(offerKey(ticker)) === "1";
  } catch {
    return false;
  }
}

function keepFullCopy() {
  try {
    localStorage.setItem(offerKey(shownTicker()), "1");
  } catch {
    // Storage that cannot be reached keeps nothing: the offer hides for this page alone.
  }
}

// Called with every drawn chain: a chain shown afresh (or another one, in manager mode) is read at
// once, and from then on on its own timer.
export function followNodeCare() {
  if (chain === shownTicker()) return;
  forgetNode();
  chain = shownTicker();
  readNode();
}

// Out of the chain view (back in the library), nothing of the chain is kept: when it opens again
// it may have restarted on other settings.
export function forgetNode() {
  clearTimeout(readTimer);
  node = null;
  chain = null;
  taken = asked;
  filledLimits = "";
  pruneAsked = false;
  drawNodeCare();
}

export async function readNode() {
  if (page.stopped || chain === null) return;
  clearTimeout(readTimer);
  const number = ++asked;
  try {
    takeAnswer(number, await request("/api/node", "GET", undefined, chainHeaders()));
  } catch (error) {
    // A launcher that is gone is told by the status poll.
    if (!error.transport && number > taken) showToast(error.message, true);
  } finally {
    readLater();
  }
}

function readLater() {
  if (page.stopped || chain === null) return;
  clearTimeout(readTimer);
  readTimer = setTimeout(readNode, node && measured() && node.restarting !== true ? readInterval : soonInterval);
}

function takeAnswer(number, answer) {
  if (page.stopped || number <= taken) return;
  taken = number;
  node = answer;
  if (node.prune === true) pruneAsked = false;
  drawNodeCare();
}

const measured = () => typeof node.dataBytes === "number" && typeof node.freeBytes === "number";
const limitText = (value) => (typeof value === "number" ? String(value) : "");

function drawNodeCare() {
  const known = node !== null;
  setShown(byId("nodeCare"), known);
  drawDisk();
  if (!known) return;
  setShown(byId("nodeRestarting"), node.restarting === true);
  const settingsError = typeof node.settingsError === "string" ? node.settingsError : "";
  setText("settingsError", settingsError);
  setShown(byId("settingsError"), settingsError !== "");

  const pruned = node.prune === true;
  const offered = !pruned && node.firstOpening === true && !fullCopyKept(chain);
  setShown(byId("prunedCopy"), pruned);
  setShown(byId("fullCopy"), !pruned);
  setShown(byId("fullCopyNote"), !offered);
  setShown(byId("pruneNow"), !offered && !pruneAsked);
  setShown(byId("pruneForm"), offered || pruneAsked);
  setText("pruneHeading", offered ? "Save disk space: keep a pruned copy of the blockchain" : "Prune the blockchain copy now?");
  setText("prunePrimary", offered ? "Keep a pruned copy" : "Prune now");
  setText("pruneDecline", offered ? "Keep the full copy" : "Cancel");

  const limits = limitText(node.limitRateUp) + "/" + limitText(node.limitRateDown);
  if (limits !== filledLimits) {
    filledLimits = limits;
    byId("limitUp").value = limitText(node.limitRateUp);
    byId("limitDown").value = limitText(node.limitRateDown);
  }
  clearHiddenAlerts();
}

// The disk line on the Node tab and, under the warning level, the warning above the tabs.
function drawDisk() {
  const known = node !== null && measured();
  setText("diskLine", known ? "Blockchain data " + diskSize(node.dataBytes) + " · " + diskSize(node.freeBytes) + " free" : "Measuring…");
  const low = known && node.freeBytes < numberOrZero(node.diskWarningBytes);
  const warning = low
    ? "The disk is almost full: " + diskSize(node.freeBytes) + " free. The node stops at " + diskSize(node.diskStopBytes) + " to keep its data safe."
    : "";
  setText("diskBanner", warning);
  setShown(byId("diskBanner"), low);
  byId("diskLine").classList.toggle("low", low);
}

// The settings as the launcher holds them, with `change` over them.
function settingsWith(change) {
  const limit = (value) => (typeof value === "number" ? value : null);
  return { prune: node.prune === true, limitRateUp: limit(node.limitRateUp), limitRateDown: limit(node.limitRateDown), ...change };
}

function saveSettings(formId, change, done) {
  const number = ++asked;
  return actOnForm(formId, "/api/node/settings", settingsWith(change), (answer) => {
    takeAnswer(number, answer);
    readLater();
    done(answer.restarting === true);
  });
}

// An empty field is no limit; the field's own check has already refused what is not a whole
// number from 16 to 1 000 000.
const limitOf = (id) => (byId(id).value === "" ? null : Number(byId(id).value));

export function attachNodeCare() {
  onSubmit("limitsForm", () => saveSettings("limitsForm", { limitRateUp: limitOf("limitUp"), limitRateDown: limitOf("limitDown") },
    (restarting) => showToast(restarting ? "Limits saved; the node is restarting" : "Limits saved")));
  onSubmit("pruneForm", () => saveSettings("pruneForm", { prune: true },
    (restarting) => showToast(restarting ? "The node is restarting to prune its copy" : "A pruned copy is kept")));
  byId("pruneNow").addEventListener("click", () => {
    pruneAsked = true;
    drawNodeCare();
    byId("prunePrimary").focus();
  });
  byId("pruneDecline").addEventListener("click", () => {
    if (pruneAsked) pruneAsked = false;
    else keepFullCopy();
    setAlert(byId("pruneForm").querySelector("[role=alert]"), "");
    drawNodeCare();
    byId("pruneNow").focus();
  });
}
