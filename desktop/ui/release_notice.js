// The notice of a new Lanvex version, from the launcher's check of the publisher's signed release
// file: read at load, every two seconds until the launcher has made its first check, and then
// every ten minutes. The page takes only a version of three numbers and, for the link, only an
// https address on the publisher's host that it has tested itself.
import { byId, setShown, setText } from "./dom.js";
import { page } from "./page_state.js";
import { publisherHost } from "./publisher.js";
import { request } from "./request.js";

const firstCheckInterval = 2000;
const laterInterval = 10 * 60 * 1000;
const versionPattern = /^(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})$/;

// The text must be the parser's own form of the address, so that nothing it drops (a default
// port, a stray character) hides in what the link leads to.
export function notesLinkAllowed(value) {
  let url;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  return url.href === value && url.protocol === "https:" && url.hostname === publisherHost && url.port === "" &&
    url.username === "" && url.password === "" && url.search === "" && url.hash === "";
}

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
  const allowed = notesLinkAllowed(answer.notesUrl);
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
