// The Node tab's engine logs: the last lines of both engines' logs, refreshed and copied on request.
import { byId, setText } from "./dom.js";
import { page } from "./page_state.js";
import { chainRequest } from "./request.js";
import { copyText, showToast } from "./toast.js";

let logsBusy = false;

export async function refreshLogs() {
  if (logsBusy || page.stopped) return;
  logsBusy = true;
  try {
    const logs = await chainRequest("/api/logs");
    if (page.stopped) return;
    setText("nodeLog", typeof logs.node === "string" && logs.node ? logs.node : "(empty)");
    setText("walletLog", typeof logs.wallet === "string" && logs.wallet ? logs.wallet : "(empty)");
    for (const id of ["nodeLog", "walletLog"]) byId(id).scrollTop = byId(id).scrollHeight;
  } catch (error) {
    showToast(error.message, true);
  } finally {
    logsBusy = false;
  }
}

export function attachNodePanel() {
  byId("refreshLogs").addEventListener("click", refreshLogs);
  byId("copyLogs").addEventListener("click", () =>
    copyText("node.log\n" + byId("nodeLog").textContent + "\n\nwallet.log\n" + byId("walletLog").textContent, "Logs copied"));
}
