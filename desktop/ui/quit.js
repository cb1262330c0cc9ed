// Quitting the launcher from the page: the library's Quit at once, the chain view's after it asks.
import { drawChain } from "./chain_view.js";
import { byId } from "./dom.js";
import { showNotRunning, showStoppedScreen } from "./final_screens.js";
import { page } from "./page_state.js";
import { refresh } from "./poll.js";
import { request } from "./request.js";
import { showToast } from "./toast.js";

function quit() {
  page.quitPending = true;
  page.stopAsked = true;
  if (!byId("chainApp").hidden) drawChain(page.status, page.managerStatus !== null);
  request("/api/shutdown", "POST", {}).then(showStoppedScreen, (error) => {
    page.quitPending = false;
    // No answer at all: the launcher went before it could say so.
    if (error.transport) return showNotRunning();
    page.stopAsked = false;
    showToast(error.message, true);
    refresh();
  });
}

// The chain view's Quit asks first: it ends mining and the node. The dialog gives the focus back
// to what opened it, whichever way it closes.
export function attachQuit() {
  byId("quitManager").addEventListener("click", quit);
  const dialog = byId("quitDialog");
  byId("shutdown").addEventListener("click", () => dialog.showModal());
  byId("cancelQuit").addEventListener("click", () => dialog.close());
  byId("confirmQuit").addEventListener("click", () => {
    dialog.close();
    quit();
  });
  // A click on the dialog element itself that lies outside its box landed on the backdrop.
  dialog.addEventListener("click", (event) => {
    if (event.target !== dialog) return;
    const box = dialog.getBoundingClientRect();
    const inside = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
    if (!inside) dialog.close();
  });
  dialog.addEventListener("close", () => {
    if (dialog.isConnected) byId("shutdown").focus();
  });
}
