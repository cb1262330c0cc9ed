// The last half hour, drawn small: the block height while the node catches up, the hash rate,
// and what the rate means at the chain's difficulty.
import { chainLive, drawStateDetail } from "./chain_view.js";
import { byId, setShown, setText } from "./dom.js";
import { blockOutlook, count, hashRate, numberOrZero, plural } from "./format.js";
import { powerButtonFor, selectPower, selectedThreads } from "./mining_panel.js";
import { page, pending, shownTicker } from "./page_state.js";
import { chainRequest } from "./request.js";

let history = emptyHistory("");
let historyBusy = false;

function emptyHistory(ticker) {
  return { ticker, after: 0, samples: [], difficulty: 0, ratePerThread: null, blockSeconds: null };
}

function sampleOf(raw) {
  return {
    n: numberOrZero(raw.n), time: numberOrZero(raw.time), height: numberOrZero(raw.height),
    targetHeight: numberOrZero(raw.targetHeight), hashRate: numberOrZero(raw.hashRate),
  };
}

export const trendSamples = () => history.samples;

// The chain's block time in seconds, as the node last told it, or null.
export const blockSeconds = () => history.blockSeconds;

// Asks for the samples taken since the last one the page holds; a page that follows another
// chain than before starts afresh.
export async function refreshTrends() {
  if (historyBusy || page.stopped) return;
  const ticker = shownTicker();
  if (ticker !== history.ticker) history = emptyHistory(ticker);
  historyBusy = true;
  try {
    const record = await chainRequest("/api/history?after=" + history.after);
    if (page.stopped || history.ticker !== ticker) return;
    // While mining, the power buttons show the threads the node really runs, not the last choice.
    const threads = numberOrZero(record.miningThreads);
    if (page.status.mining === true && threads > 0 && !pending.has("mining")) selectPower(powerButtonFor(threads));
    const fresh = Array.isArray(record.samples) ? record.samples.map(sampleOf) : [];
    const difficulty = numberOrZero(record.difficulty);
    const ratePerThread = typeof record.ratePerThread === "number" ? record.ratePerThread : null;
    const outlookChanged = difficulty !== history.difficulty || ratePerThread !== history.ratePerThread;
    history.difficulty = difficulty;
    history.ratePerThread = ratePerThread;
    history.blockSeconds = typeof record.blockSeconds === "number" && record.blockSeconds > 0 ? record.blockSeconds : null;
    if (fresh.length > 0) {
      // A launcher that started again numbers its samples afresh: what came before is gone.
      if (fresh[0].n <= history.after) history.samples = [];
      history.samples.push(...fresh);
      history.after = fresh[fresh.length - 1].n;
      const oldest = history.samples[history.samples.length - 1].time - 30 * 60 * 1000;
      history.samples = history.samples.filter((sample) => sample.time >= oldest);
      drawTrends();
    } else if (outlookChanged) {
      drawOutlook();
    }
  } catch {
    // The status poll reports what is wrong; the charts wait for the next sample.
  } finally {
    historyBusy = false;
  }
}

// Draws the charts again (in the locale's format, say) when there is anything to draw.
export function redrawTrends() {
  if (history.samples.length > 0) drawTrends();
}

function drawTrends() {
  const samples = history.samples;
  const minutes = samples.length > 1 ? Math.max(1, Math.round((samples[samples.length - 1].time - samples[0].time) / 60000)) : 0;
  const syncing = page.status.state === "Syncing blockchain";
  const heights = samples.map((sample) => sample.height);
  drawSparkline("heightSpark", syncing ? heights : [],
    "Block height over the last " + plural(minutes, "minute") + ": from " + count(heights[0]) + " to " + count(heights[heights.length - 1]));
  const rates = samples.map((sample) => sample.hashRate);
  drawSparkline("rateSpark", chainLive() && rates.some((rate) => rate > 0) ? rates : [],
    "Hash rate over the last " + plural(minutes, "minute") + ": lowest " + hashRate(Math.min(...rates)) +
    ", highest " + hashRate(Math.max(...rates)) + ", now " + hashRate(rates[rates.length - 1]));
  drawStateDetail();
  drawOutlook();
}

// A line through the values, spread across the box in the order taken; hidden with fewer than two.
function drawSparkline(id, values, description) {
  const box = byId(id);
  setShown(box, values.length > 1);
  if (values.length < 2) return;
  const low = Math.min(...values);
  const span = Math.max(...values) - low || 1;
  const points = values.map((value, index) =>
    ((index / (values.length - 1)) * 100).toFixed(2) + "," + (22 - ((value - low) / span) * 20).toFixed(2));
  box.querySelector("polyline").setAttribute("points", points.join(" "));
  box.querySelector("svg").setAttribute("aria-label", description);
}

// The hash-rate card's outlook: while mining, what this rate finds; otherwise what the chosen
// power would find at the rate one thread last reached.
export function drawOutlook() {
  let text = "";
  if (!chainLive()) text = "—";
  else if (page.status.mining === true) {
    const outlook = blockOutlook(history.difficulty, page.status.hashRate);
    if (outlook) text = outlook + " at this rate";
  } else if (history.ratePerThread !== null) {
    const threads = selectedThreads();
    const outlook = blockOutlook(history.difficulty, history.ratePerThread * threads);
    if (outlook) text = plural(threads, "thread") + " would find " + outlook;
  }
  setText("outlook", text);
}
