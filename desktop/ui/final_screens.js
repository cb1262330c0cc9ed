// The screens that end the page, and the token that decides whether it may start: a final
// screen stands in place of the whole page, and nothing polls or changes after it.
import { element } from "./dom.js";
import { page } from "./page_state.js";
import { stopPolling } from "./poll.js";
import { stopToasts } from "./toast.js";

const tokenKey = "lanvex-token";

function showFinalScreen(title, line) {
  page.stopped = true;
  stopPolling();
  stopToasts();
  const closed = element("main", "closed");
  closed.append(element("h1", "", title), element("p", "", line));
  document.body.replaceChildren(closed);
  return false;
}

export const showStoppedScreen = () => showFinalScreen("Lanvex stopped", "You can close this tab.");
export const showNotRunning = () => showFinalScreen("Lanvex is not running", "Start Lanvex again to reopen its dashboard");
export const showNoAccess = () => showFinalScreen("This tab has no access to Lanvex", "Open Lanvex again to reach its dashboard");

// The token lives in this tab alone (a reload or another page in the tab keeps it; other tabs,
// other browsers and later sessions never see it), so never in local storage or a cookie.
export function takeToken() {
  const fromAddress = new URLSearchParams(window.location.search).get("token") || "";
  try {
    if (fromAddress) sessionStorage.setItem(tokenKey, fromAddress);
    return fromAddress || sessionStorage.getItem(tokenKey) || "";
  } catch {
    return fromAddress;
  }
}

export function forgetToken() {
  try {
    sessionStorage.removeItem(tokenKey);
  } catch {
    // Storage that cannot be reached holds no token either.
  }
}
