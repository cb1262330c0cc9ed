// What the page's modules share about the launcher it shows: the token, the records drawn last,
// the actions under way, and how near the page is to its end.
export const page = {
  token: "",
  // The last manager record, or null for a packaged chain.
  managerStatus: null,
  // The chain record drawn last.
  status: {},
  // A final screen has replaced the page: nothing draws or polls after it.
  stopped: false,
  // The page itself has asked the shown chain to stop (Quit, All chains, Restart, Update now):
  // what it shows is about to end.
  stopAsked: false,
  // How many status requests had begun when the manager accepted the page's request to leave the
  // shown chain; a record asked for after that tells when the chain has gone.
  stopAcceptedAfter: Infinity,
  quitPending: false,
};

// Actions under way, by the form id (or "mining") whose buttons wait for them.
export const pending = new Set();

// The ticker of the chain the page shows, which every chain request names.
export function shownTicker() {
  return typeof page.status.ticker === "string" ? page.status.ticker : "";
}
