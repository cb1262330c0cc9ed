// The notice of a new Lanvex version, from the launcher's check of the publisher's signed release
// file: read at load, every two seconds until the launcher has made its first check, and then
// every ten minutes. The page takes only a version of three numbers and, for the link, only an
// https address on the publisher's host that it has tested itself: the launcher's check is not
// relied on, since the link leaves the local app.
import { byId, setShown, setText } from "./dom.js";
import { page } from "./page_state.js";
import { isPublisherAddress } from "./publisher.js";
import { request } from "./request.js";

const firstCheckInterval = 2000;
const laterInterval = 10 * 60 * 1000;
const versionPattern = /^(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})$/;

function drawNotice(answer) {
  const notice = byId("releaseNotice");
  const version = typeof answer.launcherVersion === "string" ? answer.launcherVersion : "";
  if (page.stopped || !notice) return;
  if (!versionPattern.test(version)) {
    setShown(notice, false);
    return;
  }
  setText("releaseText", "Lanvex " + version + " is available");
  const link = byId("releaseNotes");
  const allowed = typeof answer.notesUrl === "string" && isPublisherAddress(answer.notesUrl);
  if (allowed) link.href = answer.notesUrl;
  else link.removeAttribute("href");
  setShown(link, allowed);
  setShown(notice, true);
}

async function readNotice() {
  if (page.stopped) return;
  let answer = null;
  try {
    answer = await request("/api/release");
  } catch {
    // The status poll tells of a launcher that is gone; what was shown stays.
  }
  if (answer) drawNotice(answer);
  setTimeout(readNotice, answer && answer.checked !== true ? firstCheckInterval : laterInterval);
}

export function startReleaseNotice() {
  readNotice();
}
