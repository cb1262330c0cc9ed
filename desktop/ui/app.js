// The dashboard page's entry: takes the token, starts the status poll, and wires the views.
import { act } from "./actions.js";
import { drawChain } from "./chain_view.js";
import { byId, markSelected, setAlert } from "./dom.js";
import { showNoAccess, takeToken } from "./final_screens.js";
import { attachHistory } from "./history_panel.js";
import { attachLoginStart } from "./login_start.js";
import { attachMining } from "./mining_panel.js";
import { attachNodeCare, readNode } from "./node_care.js";
import { attachNodePanel, refreshLogs } from "./node_panel.js";
import { attachNotices } from "./notices.js";
import { page } from "./page_state.js";
import { startPolling, statusRequestsBegun } from "./poll.js";
import { attachQuit } from "./quit.js";
import { attachReceive } from "./receive_panel.js";
import { attachSend } from "./send_panel.js";
import { attachWallet } from "./wallet_panel.js";
import { attachWalletViews, refreshShownView } from "./wallet_views.js";

// Leaving the chain stops it: its numbers are not shown as true meanwhile.
async function stopping(path, payload) {
  page.stopAsked = true;
  drawChain(page.status, true);
  const accepted = () => {
    page.stopAcceptedAfter = statusRequestsBegun();
  };
  if (!(await act(path, payload, accepted)) && !page.stopped) {
    page.stopAsked = false;
    drawChain(page.status, true);
  }
}

function attachTabs() {
  const navButtons = document.querySelectorAll(".sections .nav");
  for (const button of navButtons) {
    button.addEventListener("click", () => {
      for (const other of navButtons) markSelected(other, false);
      for (const panel of document.querySelectorAll(".panel")) panel.classList.remove("active");
      markSelected(button, true);
      byId(button.dataset.tab).classList.add("active");
      // Messages belong to the forms of the panel just left.
      for (const alert of document.querySelectorAll(".form-error")) setAlert(alert, "");
      if (button.dataset.tab === "node") {
        refreshLogs();
        readNode();
      }
      if (button.dataset.tab === "wallet") refreshShownView(true);
    });
  }
}

function attachHandlers() {
  byId("refreshCatalog").addEventListener("click", () => act("/api/catalog/refresh", {}));
  byId("allChains").addEventListener("click", () => stopping("/api/chain/back", {}));
  // Opening the open chain again restarts it, and installs its engines' newer version when there is one.
  const reopen = () => stopping("/api/chain/open", { ticker: String(page.status.ticker || "") });
  byId("restartChain").addEventListener("click", reopen);
  byId("updateEngines").addEventListener("click", reopen);
  attachTabs();
  attachQuit();
  attachMining();
  attachWallet();
  attachWalletViews();
  attachReceive();
  attachSend();
  attachHistory();
  attachNodePanel();
  attachNodeCare();
  attachLoginStart();
  attachNotices();
}

function start() {
  page.token = takeToken();
  window.history.replaceState(null, "", "/");
  // Without a token every request would be refused: nothing to poll for.
  if (page.token === "") {
    showNoAccess();
    return;
  }
  // The first status is on its way while the rest of the page is set up.
  startPolling();
  attachHandlers();
}

start();
