// The chain's notices as the browser's notifications: "Block found", "Payment received" and "The
// node needs attention", which the launcher makes (never this page). The browser is asked for
// leave only when the user presses "Turn on notifications". While the page has it, each status
// poll of a chain asks the launcher for the notices after the last one this browser took for that
// chain, kept in local storage, so a reload or a second tab shows none again; a page that has
// taken none yet starts from the launcher's latest and shows nothing old. The launcher's switch
// "Show amounts in notifications" is the same for every chain and both dashboards.
import { byId, setShown, setText } from "./dom.js";
import { launcherSwitch } from "./launcher_switch.js";
import { page, shownTicker } from "./page_state.js";
import { chainRequest } from "./request.js";

const takenKey = (ticker) => "lanvex-notices-taken:" + ticker;

// A browser without notifications has no button; the switch stays, for the launcher's own notices
// (the tray icon's on Windows).
const browserNotifies = () => typeof window.Notification === "function";
const permission = () => (browserNotifies() ? window.Notification.permission : "unsupported");

let asking = false;
let reading = false;

function takenFor(ticker) {
  try {
    const text = localStorage.getItem(takenKey(ticker));
    return text !== null && /^\d{1,15}$/.test(text) ? Number(text) : null;
  } catch {
    return null;
  }
}

function keepTaken(ticker, id) {
  try {
    localStorage.setItem(takenKey(ticker), String(id));
  } catch {
    // Storage out of reach keeps nothing: this page starts from the latest at each load.
  }
}

function drawPermission() {
  const state = permission();
  const button = byId("turnOnNotices");
  setShown(button, state === "default" || state === "granted");
  setText("turnOnNotices", state === "granted" ? "Notifications are on" : "Turn on notifications");
  button.disabled = state === "granted" || asking;
  setShown(byId("noticesBlocked"), state === "denied");
}

async function askPermission() {
  if (!browserNotifies() || asking) return;
  asking = true;
  drawPermission();
  try {
    await window.Notification.requestPermission();
  } catch {
    // A browser that refuses to ask leaves the permission as it was.
  } finally {
    asking = false;
    drawPermission();
  }
  if (permission() === "granted") followNotices();
}

function show(ticker, notice) {
  if (!Number.isInteger(notice?.id) || typeof notice.title !== "string" || typeof notice.body !== "string") return;
  try {
    // The tag makes a second tab's notification of the same notice take the place of this one's.
    new window.Notification(notice.title, { body: notice.body, tag: ticker + ":" + notice.id });
  } catch {
    // A browser that lets no page make notifications (some need a service worker) shows none.
  }
}

// Called with every drawn chain: reads the notices once the answer before is in.
export async function followNotices() {
  drawPermission();
  const ticker = shownTicker();
  if (permission() !== "granted" || reading || page.stopped || ticker === "") return;
  reading = true;
  try {
    const taken = takenFor(ticker);
    const answer = await chainRequest("/api/notices?after=" + (taken ?? 0));
    const latest = answer.latest;
    if (page.stopped || ticker !== shownTicker() || !Number.isInteger(latest)) return;
    // Kept before any is shown: a reload meanwhile shows none twice. A latest below what was
    // taken is a launcher that has numbered afresh (its memory was lost): it is taken from there.
    keepTaken(ticker, latest);
    if (taken === null || latest < taken) return;
    const notices = Array.isArray(answer.notices) ? answer.notices : [];
    for (const notice of notices) {
      if (notice && notice.id > taken && notice.id <= latest) show(ticker, notice);
    }
  } catch {
    // The status poll tells a launcher that is gone; the next poll asks again.
  } finally {
    reading = false;
  }
}

const amountSwitch = launcherSwitch({
  boxId: "showAmounts",
  sectionId: "noticeSettings",
  path: "/api/notice-settings",
  member: "showAmounts",
  told: (on) => (on ? "Notifications will show amounts" : "Notifications will not show amounts"),
});

export function attachNotices() {
  byId("turnOnNotices").addEventListener("click", askPermission);
  amountSwitch.attach();
  drawPermission();
}

export const readNoticeSettings = amountSwitch.read;
