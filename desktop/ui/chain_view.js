// The chain's dashboard above its tabs: brand, the node's state line, orb and synchronisation
// bar, and the four cards; the panels below draw themselves from the same record.
import { byId, clearHiddenAlerts, setBar, setShown, setText } from "./dom.js";
import { drawEngineUpdate } from "./engine_update.js";
import { count, hashRate, numberOrZero, syncTimeLeft } from "./format.js";
import { drawMiningControls } from "./mining_panel.js";
import { followNodeCare } from "./node_care.js";
import { followNotices } from "./notices.js";
import { page } from "./page_state.js";
import { drawOutlook, trendSamples } from "./trends.js";
import { drawWallet } from "./wallet_panel.js";

// Whether the engines' numbers still describe a running node: not while it needs attention, has
// not answered yet (a hung or dead node reads as starting), or is being stopped by this page.
export function chainLive() {
  const status = page.status;
  const state = typeof status.state === "string" && status.state ? status.state : "Starting local node";
  return !page.stopAsked && state !== "Needs attention" && state !== "Starting local node" && !status.error;
}

export function drawChain(record, showAllChains) {
  page.status = record;
  setShown(byId("chainApp"), true);
  setShown(byId("managerApp"), false);
  setShown(byId("allChains"), showAllChains);

  const ticker = (typeof record.ticker === "string" && record.ticker) || "—";
  const chainName = (typeof record.chainName === "string" && record.chainName) || "Lanvex";
  const error = typeof record.error === "string" ? record.error : "";
  const peers = numberOrZero(record.peers);
  const synchronized = record.synchronized === true;
  const height = numberOrZero(record.height);
  const targetHeight = numberOrZero(record.targetHeight);
  const mining = record.mining === true;
  const live = chainLive();

  document.title = chainName + " Node";
  setText("brandMark", [...ticker][0]);
  setText("brandTicker", ticker);
  setText("seedNodes", Array.isArray(record.seedNodes) ? record.seedNodes.join(", ") : "—");
  setText("state", (typeof record.state === "string" && record.state) || "Starting local node");
  setShown(byId("restartChain"), showAllChains && record.state === "Needs attention" && !page.stopAsked);
  drawEngineUpdate(chainName, showAllChains);

  drawStateDetail();
  byId("orb").className = error ? "orb error" : synchronized ? "orb" : "orb warn";

  drawCounts(record);
  setText("hashrate", live ? hashRate(record.hashRate) : "—");
  setText("miningState", !live ? "—" : mining ? "solo mining" : "not mining");
  if (!live) setShown(byId("rateSpark"), false);
  setText("platform", (typeof record.platform === "string" && record.platform) || "—");
  setText("safety", !live ? "—" : synchronized && peers > 0 ? "Ready: connected and synchronized" : "Locked: needs peers and synchronization");
  // A synchronised node is done whatever its target says: nodes report a target of 0, or one below
  // their own height, once they have caught up.
  let syncPercent = null;
  if (synchronized) syncPercent = 100;
  else if (targetHeight > 0) syncPercent = Math.min(100, (height / targetHeight) * 100);
  setBar("syncBar", syncPercent === null ? 2 : Math.max(2, syncPercent), syncPercent);

  drawWallet(ticker);
  drawMiningControls();
  drawOutlook();
  followNodeCare();
  followNotices();
  clearHiddenAlerts();
}

export function drawCounts(record) {
  const height = numberOrZero(record.height);
  const targetHeight = numberOrZero(record.targetHeight);
  setText("height", height > 0 ? count(height) : "—");
  setText("target", targetHeight > 0 ? "of " + count(targetHeight) : "of —");
  setText("peers", chainLive() ? count(record.peers) : "—");
}

// The status line, with the time left while the node catches up.
export function drawStateDetail() {
  const status = page.status;
  const error = typeof status.error === "string" ? status.error : "";
  const peers = numberOrZero(status.peers);
  let detail = "Downloading and checking blockchain history…";
  if (error) detail = error + (/[.!?…]$/.test(error) ? " " : ". ") + "See the engine logs on the Node tab.";
  else if (peers === 0) detail = "Searching for this chain’s verified seed and network peers…";
  else if (status.synchronized === true) detail = "Verified locally and ready.";
  else if (status.state === "Syncing blockchain") {
    const left = syncTimeLeft(trendSamples());
    if (left) detail += " " + left;
  }
  setText("stateDetail", detail);
}
