// The Solo mine tab: start and stop, and the power buttons that choose the miner's threads.
import { actOnChain } from "./actions.js";
import { chainLive, drawChain } from "./chain_view.js";
import { byId, markSelected, setText } from "./dom.js";
import { numberOrZero, plural } from "./format.js";
import { page, pending } from "./page_state.js";
import { publisherHost } from "./publisher.js";
import { showToast } from "./toast.js";

let threadsChosen = 1;

export const selectedThreads = () => threadsChosen;

// The mining button and the power buttons act only on a live node, and wait while one of their
// requests is under way.
export function drawMiningControls() {
  const status = page.status;
  const live = chainLive();
  const mining = status.mining === true;
  const ready = status.walletOpen === true && status.synchronized === true && numberOrZero(status.peers) > 0;
  const busy = pending.has("mining");
  const toggle = byId("toggleMining");
  toggle.disabled = busy || !live || !(mining || ready);
  if (mining) setText("toggleMining", "Stop solo mining");
  else if (ready) setText("toggleMining", "Start solo mining · " + plural(threadsChosen, "thread"));
  else setText("toggleMining", "Waiting for node and wallet");
  for (const button of document.querySelectorAll(".power")) button.disabled = busy || !live;
}

// The power button that stands for a thread count: three and more are "Maximum".
export function powerButtonFor(threads) {
  return document.querySelector(".power[data-threads='" + (threads >= 3 ? 4 : threads === 2 ? 2 : 1) + "']");
}

export function selectPower(chosen) {
  for (const button of document.querySelectorAll(".power")) markSelected(button, button === chosen);
  threadsChosen = Number(chosen.dataset.threads);
}

const redraw = () => drawChain(page.status, page.managerStatus !== null);

// The mining button starts or stops; a power button while mining changes the threads of the
// running miner, and otherwise chooses them for the next start.
export function attachMining() {
  byId("finePrint").append(" Phones use this chain’s separate " + publisherHost +
    " pool app and do not hash on the device.");
  byId("toggleMining").addEventListener("click", () => {
    const options = { alert: byId("miningError"), busy: "mining" };
    if (page.status.mining === true) actOnChain("/api/mining/stop", {}, () => showToast("Mining stopped"), options);
    else actOnChain("/api/mining/start", { threads: threadsChosen }, () => showToast("Solo mining started"), options);
  });
  for (const button of document.querySelectorAll(".power")) {
    button.addEventListener("click", async () => {
      const before = document.querySelector(".power.active");
      if (page.status.mining !== true) {
        selectPower(button);
        redraw();
        return;
      }
      if (button === before) return;
      selectPower(button);
      const threads = Number(button.dataset.threads);
      const changed = await actOnChain("/api/mining/threads", { threads }, (result) => {
        const inForce = numberOrZero(result.threads) || threads;
        selectPower(powerButtonFor(inForce));
        showToast("Solo mining now uses " + plural(inForce, "thread"));
      }, { alert: byId("miningError"), busy: "mining" });
      if (!changed && !page.stopped && before) selectPower(before);
    });
  }
}
