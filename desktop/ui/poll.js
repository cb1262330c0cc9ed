// The status poll: every two seconds the launcher's record, drawn as the library or as a chain,
// and the silence or refusal that ends the page.
import { drawChain, drawCounts } from "./chain_view.js";
import { byId } from "./dom.js";
import { forgetToken, showNoAccess, showNotRunning } from "./final_screens.js";
import { localiseCounts } from "./format.js";
import { readLoginStart } from "./login_start.js";
import { drawLibrary } from "./library_view.js";
import { forgetNode } from "./node_care.js";
import { readNoticeSettings } from "./notices.js";
import { page } from "./page_state.js";
import { startReleaseNotice } from "./release_notice.js";
import { request } from "./request.js";
import { showToast } from "./toast.js";
import { redrawTrends, refreshTrends } from "./trends.js";

const pollInterval = 2000;
// Polls in a row that find no launcher before the page says it is gone: one lost answer is a
// blip, three are six seconds of silence.
const pollsBeforeGone = 3;

let pollTimer = 0;
let statusRequests = 0;
let refreshBusy = false;
let failedPolls = 0;
let firstStatusDrawn = false;

export function startPolling() {
  refresh();
  pollTimer = setInterval(refresh, pollInterval);
}

export function stopPolling() {
  clearInterval(pollTimer);
}

export const statusRequestsBegun = () => statusRequests;

export async function refresh() {
  // While Quit is on its way its own answer tells how the launcher ended.
  if (refreshBusy || page.stopped || page.quitPending) return;
  refreshBusy = true;
  const number = ++statusRequests;
  try {
    const record = await request("/api/status");
    failedPolls = 0;
    if (!page.stopped) {
      drawStatus(record, number);
      if (!byId("chainApp").hidden) refreshTrends();
    }
  } catch (error) {
    if (!page.stopped && !page.quitPending) pollFailed(error);
  } finally {
    refreshBusy = false;
  }
}

// A refused token is final: a launcher that starts again has a new one. Silence, or an answer
// that is not the launcher's (a proxy's error page, say), counts towards a launcher that is gone.
function pollFailed(error) {
  if (error.status === 401) {
    forgetToken();
    showNoAccess();
  } else if (error.transport || (error.plain && error.status >= 500)) {
    failedPolls += 1;
    if (failedPolls >= pollsBeforeGone) showNotRunning();
  } else {
    // The launcher's own refusal: it is there.
    failedPolls = 0;
    showToast(error.message, true);
  }
}

// The chain the page asked to leave has gone once a record asked for after the manager accepted
// that shows the library, or the manager done with the action: a chain shown from then on is the
// one opened since, whose numbers are true again.
function noteChainLeft(record, number) {
  if (number <= page.stopAcceptedAfter || (record.view === "chain" && record.busy === true)) return;
  page.stopAsked = false;
  page.stopAcceptedAfter = Infinity;
}

function drawStatus(record, number) {
  if (record.mode === "manager") {
    page.managerStatus = record;
    noteChainLeft(record, number);
    const active = record.active;
    if (record.view === "chain" && active && typeof active === "object") drawChain(active, true);
    else {
      forgetNode();
      drawLibrary(record);
    }
  } else {
    page.managerStatus = null;
    drawChain(record, false);
  }
  // A mark on the page's own timeline: how long a visitor waits for the first real status.
  if (!firstStatusDrawn) {
    firstStatusDrawn = true;
    // The token has been taken: only now is the launcher asked for anything else.
    startReleaseNotice();
    performance.mark("lanvex-first-status");
    // Asked once the token has proved good: a refused page asks nothing more.
    readLoginStart();
    readNoticeSettings();
    // After the frame that shows it has been painted.
    requestAnimationFrame(() => setTimeout(drawCountsLocalised, 0));
  }
}

function drawCountsLocalised() {
  localiseCounts();
  // The chain view's elements are gone once the stopped screen is drawn; a hidden chain view is
  // drawn whole again when it is next shown.
  if (!page.stopped) {
    drawCounts(page.status);
    redrawTrends();
  }
  performance.mark("lanvex-counts-localised");
}
