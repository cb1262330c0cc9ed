"use strict";

// The build writes its publisher host into this line when it embeds the page (cmake/embed_files.cmake).
const publisherHost = "lanvex.example";

const pollInterval = 2000;
const toastDuration = 3200;
// Polls in a row that find no launcher before the page says it is gone: one lost answer is a
// blip, three are six seconds of silence.
const pollsBeforeGone = 3;
const tokenKey = "lanvex-token";

let token = "";
let managerStatus = null;
let status = {};
let selectedThreads = 1;
let shelfSignature = "";
let refreshBusy = false;
let toastTimer = 0;
let pollTimer = 0;
let pageStopped = false;
let firstStatusDrawn = false;
let numberFormat = null;
let history = emptyHistory("");
let historyBusy = false;
let logsBusy = false;
let failedPolls = 0;
// The page itself has asked the shown chain to stop (Quit, All chains, Restart): what it shows is
// about to end.
let stopAsked = false;
let quitPending = false;
// The wallet panel's restore flow: "" (closed), "confirm" (replacing asks first), "restore" (no
// wallet yet) or "replace".
let restoreStep = "";
// Actions under way, by the form id (or "mining") whose buttons wait for them.
const pending = new Set();

const byId = (id) => document.getElementById(id);

function setText(id, text) {
  const element = byId(id);
  if (element.textContent !== text) element.textContent = text;
}

// The attribute as well as the class: a hidden view must leave the accessibility tree (one main
// landmark) even when the stylesheet is missing.
function setShown(element, shown) {
  element.classList.toggle("hidden", !shown);
  element.hidden = !shown;
}

// A bar's fill width, and the same progress for assistive technology on the bar itself; a
// percent of null marks progress that is not known, where the fill only holds a placeholder.
function setBar(fillId, width, percent) {
  const fill = byId(fillId);
  fill.style.width = width + "%";
  const value = percent === null ? null : String(Math.floor(percent));
  if (fill.parentElement.getAttribute("aria-valuenow") === value) return;
  if (value === null) fill.parentElement.removeAttribute("aria-valuenow");
  else fill.parentElement.setAttribute("aria-valuenow", value);
}

function numberOrZero(value) {
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
}

// ---- Formatting ----

function coins(atomic) {
  const raw = status.decimalPlaces;
  const places = Math.min(18, Math.max(0, typeof raw === "number" && Number.isFinite(raw) ? Math.trunc(raw) : 0));
  return (numberOrZero(atomic) / 10 ** places).toFixed(Math.min(4, places));
}

// Counts in the browser's locale format. Making that formatter takes tens to hundreds of
// milliseconds the first time, so the first status is drawn with plain digits and the counts
// are drawn again once the formatter exists (`localiseCounts`).
function count(value) {
  const number = numberOrZero(value);
  return numberFormat ? numberFormat.format(number) : String(number);
}

function localiseCounts() {
  numberFormat = new Intl.NumberFormat();
  // The chain view's elements are gone once the stopped screen is drawn; a hidden chain view is
  // drawn whole again when it is next shown.
  if (!pageStopped) {
    drawCounts(status);
    if (history.samples.length > 0) drawHistory();
  }
  performance.mark("lanvex-counts-localised");
}

function hashRate(value) {
  const rate = numberOrZero(value);
  if (rate >= 1e6) return (rate / 1e6).toFixed(2) + " MH/s";
  if (rate >= 1e3) return (rate / 1e3).toFixed(2) + " kH/s";
  return rate.toFixed(0) + " H/s";
}

// A span of time as a person would say it: whole seconds under a minute and a half (or minutes
// from the start, without `seconds`), minutes under an hour and a half, hours under two days,
// days under a year, then years. Answers the count and its unit, singular.
function roughDuration(span, { seconds = true } = {}) {
  const units = [["minute", 60, 90 * 60], ["hour", 3600, 48 * 3600], ["day", 86400, 365 * 86400]];
  if (seconds) units.unshift(["second", 1, 90]);
  for (const [unit, size, below] of units) {
    if (span < below) return { amount: Math.max(1, Math.round(span / size)), unit };
  }
  return { amount: Math.max(1, Math.round(span / (365.25 * 86400))), unit: "year" };
}

function plural(amount, unit) {
  return count(amount) + " " + unit + (amount === 1 ? "" : "s");
}

// "about one block every 3 days": at the chain's difficulty a block takes, on average,
// difficulty ÷ hash rate seconds. Empty when either is unknown.
function blockOutlook(difficulty, rate) {
  const hashes = numberOrZero(difficulty);
  const perSecond = numberOrZero(rate);
  if (hashes <= 0 || perSecond <= 0) return "";
  const { amount, unit } = roughDuration(hashes / perSecond);
  return "about one block every " + (amount === 1 ? unit : plural(amount, unit));
}

// "about 12 minutes left" from the height gained over the last five minutes of samples; empty
// before a minute of samples, while the height stands still, or with nothing left to fetch.
function syncTimeLeft(samples) {
  if (samples.length < 2) return "";
  const newest = samples[samples.length - 1];
  const first = samples.find((sample) => sample.time >= newest.time - 5 * 60 * 1000);
  const seconds = (newest.time - first.time) / 1000;
  const total = (newest.time - samples[0].time) / 1000;
  const perSecond = seconds > 0 ? (newest.height - first.height) / seconds : 0;
  const remaining = newest.targetHeight - newest.height;
  if (total < 60 || !(perSecond > 0) || remaining <= 0) return "";
  const { amount, unit } = roughDuration(remaining / perSecond, { seconds: false });
  return "about " + plural(amount, unit) + " left";
}

function byteSize(value) {
  const bytes = numberOrZero(value);
  if (bytes >= 1024 ** 3) return (bytes / 1024 ** 3).toFixed(1) + " GB";
  if (bytes >= 1024 ** 2) return (bytes / 1024 ** 2).toFixed(1) + " MB";
  if (bytes >= 1024) return (bytes / 1024).toFixed(1) + " KB";
  return String(bytes) + " B";
}

function friendlyPlatform(key) {
  const [system = "", architecture = ""] = String(key || "").split("-");
  const systems = { darwin: "Mac", windows: "Windows", linux: "Linux" };
  const architectures = { amd64: "64-bit", arm64: "Apple silicon" };
  const systemName = Object.hasOwn(systems, system) ? systems[system] : system;
  const architectureName = Object.hasOwn(architectures, architecture) ? architectures[architecture] : architecture;
  return (systemName + " " + architectureName).trim();
}

function accentClass(ticker) {
  let sum = 0;
  for (const character of String(ticker || "")) sum += character.charCodeAt(0);
  return "accent-" + (sum % 5);
}

// Accepts only the publisher's own pool page for this ticker; the catalogue's own check is not
// relied on, since a link here leaves the local app. The URL parser mends many spellings (spaces
// and tabs, backslashes, missing slashes, dot segments, letter case, a default port) into an
// address that would pass, so the text itself must be that one address, and the parsed form must
// agree with it.
function mobileLinkAllowed(value, ticker) {
  const expected = "https://" + publisherHost + "/pow/" + String(ticker || "").toLowerCase() + "/mine/";
  if (value !== expected) return false;
  let url;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  return url.href === expected && url.protocol === "https:" && url.hostname === publisherHost && url.port === "" &&
    url.username === "" && url.password === "" && url.search === "" && url.hash === "";
}

// ---- Requests ----

// A failure carries what the poll needs to tell a gone launcher from a refusal: `transport` when
// no answer came at all, `status` and `plain` (the body was not JSON) otherwise.
async function request(path, method = "GET", payload = undefined, extraHeaders = {}) {
  const init = { method, headers: { "Content-Type": "application/json", "X-Lanvex-Token": token, ...extraHeaders } };
  if (method === "POST") init.body = JSON.stringify(payload === undefined ? {} : payload);
  let response;
  try {
    response = await fetch(path, init);
  } catch {
    throw Object.assign(new Error("Lanvex did not answer; is it still running?"), { transport: true });
  }
  let body = null;
  try {
    body = JSON.parse(await response.text());
  } catch {
    body = null;
  }
  const json = body !== null && typeof body === "object";
  if (!json) body = {};
  if (!response.ok) {
    const message = typeof body.error === "string" && body.error !== "" ? body.error : "Request failed (" + response.status + ")";
    throw Object.assign(new Error(message), { status: response.status, plain: !json });
  }
  return body;
}

function showToast(message, isError = false) {
  // After the stop the toast is gone with the rest of the page, and nothing more may show.
  if (pageStopped) return;
  const toast = byId("toast");
  toast.textContent = message;
  toast.className = isError ? "toast show error" : "toast show";
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { toast.className = "toast"; }, toastDuration);
}

async function refresh() {
  // While Quit is on its way its own answer tells how the launcher ended.
  if (refreshBusy || pageStopped || quitPending) return;
  refreshBusy = true;
  try {
    const record = await request("/api/status");
    failedPolls = 0;
    if (!pageStopped) {
      drawStatus(record);
      if (!byId("chainApp").hidden) refreshHistory();
    }
  } catch (error) {
    if (!pageStopped && !quitPending) pollFailed(error);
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

// Posts one action; the follow-up answers false when the page must not refresh afterwards. A
// refusal shows in `alert`, the element beside the form it came from, or else as a toast; `busy`
// names the form (or "mining") whose buttons wait for the answer. Answers whether it succeeded.
// An answer that arrives after the page has stopped finds none of the elements its follow-up
// would touch, so it is dropped.
async function act(path, payload, followUp, { headers = {}, alert = null, busy = "" } = {}) {
  if (alert) setAlert(alert, "");
  setPending(busy, true);
  try {
    const result = await request(path, "POST", payload, headers);
    if (pageStopped) return false;
    setPending(busy, false);
    const refreshWanted = followUp ? followUp(result) !== false : true;
    if (refreshWanted) refresh();
    return true;
  } catch (error) {
    if (pageStopped) return false;
    setPending(busy, false);
    if (alert) setAlert(alert, error.message);
    else showToast(error.message, true);
    return false;
  }
}

// Posts one of the shown chain's actions, naming that chain: the manager refuses the action when
// another chain has been opened since, from another tab say, instead of running it there.
function actOnChain(path, payload, followUp, options = {}) {
  return act(path, payload, followUp, { ...options, headers: { "X-Lanvex-Chain": typeof status.ticker === "string" ? status.ticker : "" } });
}

// A wallet form's action: its refusal beside it, its submit button held while it runs.
function actOnForm(formId, path, payload, followUp) {
  return actOnChain(path, payload, followUp, { alert: byId(formId).querySelector("[role=alert]"), busy: formId });
}

function setPending(key, on) {
  if (!key || pageStopped) return;
  if (on) pending.add(key);
  else pending.delete(key);
  if (key === "mining") drawMiningControls();
  else byId(key).querySelector("[type=submit]").disabled = on;
}

function setAlert(alert, message) {
  if (alert.textContent !== message) alert.textContent = message;
  setShown(alert, message !== "");
}

// A message beside a form lasts until the form is left: once it is hidden, so is the message.
function clearHiddenAlerts() {
  for (const alert of document.querySelectorAll(".form-error")) {
    if (alert.textContent !== "" && alert.parentElement.closest("[hidden]")) setAlert(alert, "");
  }
}

// ---- Drawing ----

function drawStatus(record) {
  if (record.mode === "manager") {
    managerStatus = record;
    const active = record.active;
    if (record.view === "chain" && active && typeof active === "object") drawChain(active, true);
    else drawLibrary(record);
  } else {
    managerStatus = null;
    drawChain(record, false);
  }
  // A mark on the page's own timeline: how long a visitor waits for the first real status.
  if (!firstStatusDrawn) {
    firstStatusDrawn = true;
    performance.mark("lanvex-first-status");
    // After the frame that shows it has been painted.
    requestAnimationFrame(() => setTimeout(localiseCounts, 0));
  }
}

function drawCounts(record) {
  const height = numberOrZero(record.height);
  const targetHeight = numberOrZero(record.targetHeight);
  setText("height", height > 0 ? count(height) : "—");
  setText("target", targetHeight > 0 ? "of " + count(targetHeight) : "of —");
  setText("peers", chainLive() ? count(record.peers) : "—");
}

function drawLibrary(record) {
  setShown(byId("managerApp"), true);
  setShown(byId("chainApp"), false);
  document.title = "Lanvex · Choose a chain";

  const chains = Array.isArray(record.chains) ? record.chains : [];
  const busy = record.busy === true;
  const signature = JSON.stringify(chains.map((chain) => [chain.id, chain.installed, chain.available, record.busy]));
  if (signature !== shelfSignature) {
    const fragment = document.createDocumentFragment();
    for (const chain of chains) fragment.append(chainCard(chain, busy));
    byId("chainShelf").replaceChildren(fragment);
    shelfSignature = signature;
  }

  const catalogError = typeof record.catalogError === "string" ? record.catalogError : "";
  const catalogSource = typeof record.catalogSource === "string" ? record.catalogSource : "";
  setShown(byId("catalogEmpty"), !(chains.length > 0 || busy));
  setText("catalogError", catalogError || "No launch-ready chains are in the signed catalogue yet.");
  // The manager reports its last failed action here, a chain that could not be installed or
  // opened as well as a catalogue check; with cards on the shelf the empty panel stays hidden,
  // so the reason shows above them.
  const libraryError = chains.length > 0 ? catalogError : "";
  setText("libraryError", libraryError);
  setShown(byId("libraryError"), libraryError !== "");

  let trust = "Checking the signed chain catalogue…";
  if (catalogError && chains.length > 0) {
    trust = "Using the " + (catalogSource || "verified cached") + " catalogue · live check needs attention";
  } else if (catalogError) {
    trust = "A verified catalogue could not be loaded";
  } else if (catalogSource) {
    trust = "Signed catalogue verified · " + catalogSource;
  }
  setText("catalogTrust", trust);

  setShown(byId("installProgress"), busy);
  setText("managerAction", (typeof record.action === "string" && record.action) || "Working securely");
  const total = numberOrZero(record.totalBytes);
  const done = numberOrZero(record.downloadedBytes);
  if (total > 0) {
    const percent = Math.min(100, (done / total) * 100);
    setText("downloadAmount", byteSize(done) + " of " + byteSize(total));
    setBar("downloadBar", percent, percent);
  } else {
    setText("downloadAmount", "");
    setBar("downloadBar", 8, null);
  }
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function chainCard(chain, busy) {
  const ticker = String(chain.ticker || "");
  const platform = friendlyPlatform(chain.platform);
  const installed = chain.installed === true;
  const available = chain.available === true;

  const card = element("article", "chain-card " + accentClass(ticker));
  const spine = element("div", "spine");
  spine.setAttribute("aria-hidden", "true");
  spine.append(element("span", "", ticker));

  const body = element("div", "card-body");
  const identity = element("p", "identity");
  const label = installed ? "Installed" : available ? "Ready for " + platform : "Not built for " + platform;
  identity.append(element("span", "card-ticker", ticker), element("span", available ? "availability ready" : "availability", label));
  const description = typeof chain.description === "string" && chain.description ? chain.description
    : "An independent proof-of-work privacy network.";
  body.append(identity, element("h2", "", String(chain.name || "")), element("p", "description", description));

  const actions = element("div", "card-actions");
  const openText = installed ? "Open chain" : available ? "Install & open" : "Coming soon";
  const open = element("button", "primary open-chain", openText);
  open.type = "button";
  // Every card has the same button words; a screen reader moving from button to button also
  // needs the chain. The visible words come first, so voice control still finds the button.
  open.setAttribute("aria-label", openText + ": " + (String(chain.name || "") || ticker));
  open.disabled = busy || !available;
  open.addEventListener("click", () => act("/api/chain/open", { ticker }));
  actions.append(open);
  if (mobileLinkAllowed(chain.mobileWalletUrl, ticker)) {
    const link = element("a", "secondary mobile-link", "Mobile wallet & pool");
    link.href = chain.mobileWalletUrl;
    link.target = "_blank";
    link.rel = "noopener noreferrer";
    actions.append(link);
  }
  card.append(spine, body, actions);
  return card;
}

// Whether the engines' numbers still describe a running node: not while it needs attention, has
// not answered yet (a hung or dead node reads as starting), or is being stopped by this page.
function chainLive() {
  const state = typeof status.state === "string" && status.state ? status.state : "Starting local node";
  return !stopAsked && state !== "Needs attention" && state !== "Starting local node" && !status.error;
}

function drawChain(record, showAllChains) {
  status = record;
  setShown(byId("chainApp"), true);
  setShown(byId("managerApp"), false);
  setShown(byId("allChains"), showAllChains);

  const ticker = (typeof record.ticker === "string" && record.ticker) || "—";
  const chainName = (typeof record.chainName === "string" && record.chainName) || "Lanvex";
  const error = typeof record.error === "string" ? record.error : "";
  const peers = numberOrZero(record.peers);
  const synchronized = record.synchronized === true;
  const height = numberOrZero(record.height);
  const targetHeight = numberOrZero(record.targetHeight);
  const mining = record.mining === true;
  const walletOpen = record.walletOpen === true;
  const walletExists = record.walletExists === true;
  const live = chainLive();

  document.title = chainName + " Node";
  setText("brandMark", [...ticker][0]);
  setText("brandTicker", ticker);
  setText("balanceTicker", ticker);
  setText("receiveTicker", ticker);
  setText("seedNodes", Array.isArray(record.seedNodes) ? record.seedNodes.join(", ") : "—");
  setText("state", (typeof record.state === "string" && record.state) || "Starting local node");
  setShown(byId("restartChain"), showAllChains && record.state === "Needs attention" && !stopAsked);

  drawStateDetail();
  byId("orb").className = error ? "orb error" : synchronized ? "orb" : "orb warn";

  drawCounts(record);
  setText("hashrate", live ? hashRate(record.hashRate) : "—");
  setText("miningState", !live ? "—" : mining ? "solo mining" : "not mining");
  if (!live) setShown(byId("rateSpark"), false);
  drawBalances(ticker);
  setText("address", (typeof record.address === "string" && record.address) || "—");
  setText("platform", (typeof record.platform === "string" && record.platform) || "—");
  setText("safety", !live ? "—" : synchronized && peers > 0 ? "Ready: connected and synchronized" : "Locked: needs peers and synchronization");
  // A synchronised node is done whatever its target says: nodes report a target of 0, or one below
  // their own height, once they have caught up.
  let syncPercent = null;
  if (synchronized) syncPercent = 100;
  else if (targetHeight > 0) syncPercent = Math.min(100, (height / targetHeight) * 100);
  setBar("syncBar", syncPercent === null ? 2 : Math.max(2, syncPercent), syncPercent);

  setShown(byId("walletClosed"), !walletOpen);
  setShown(byId("walletOpen"), walletOpen);
  // A wallet that closes (a lock, another tab) takes the words form with it, and what was typed.
  if (!walletOpen && !byId("wordsForm").hidden) {
    byId("wordsPassword").value = "";
    setShown(byId("wordsForm"), false);
  }
  setShown(byId("openWalletActions"), walletExists);
  setText("walletTitle", walletExists ? "Unlock your wallet" : "Create or restore");
  drawRestore();
  drawMiningControls();
  drawOutlook();
  clearHiddenAlerts();
}

// "Locked" rather than a number while the wallet is closed: a 0 would read as coins gone, and the
// last value seen may no longer be true.
function drawBalances(ticker) {
  const open = status.walletOpen === true;
  const locked = status.walletExists === true ? "Locked" : "—";
  setText("balance", open ? coins(status.unlockedBalance) : locked);
  setText("totalBalance", open ? coins(status.balance) + " " + ticker : locked);
  setText("availableBalance", open ? coins(status.unlockedBalance) + " " + ticker : locked);
  // Told on the atomic amounts: two rounded figures can differ by a unit that is not there.
  const waiting = numberOrZero(status.balance) - numberOrZero(status.unlockedBalance);
  const pendingText = open && waiting > 0 ? coins(waiting) + " " + ticker + " more unlocks as new blocks arrive" : "";
  setText("balancePending", pendingText);
  setText("availablePending", pendingText);
}

// The restore flow follows the wallet, except while its own request may be changing it: a first
// wallet made elsewhere (another tab) ends a restore, and a replace whose wallet is gone (moved
// aside by a replace whose restore then failed) is a plain restore, words, password and message
// kept.
function drawRestore() {
  const walletExists = status.walletExists === true;
  if (!pending.has("restoreForm")) {
    if (restoreStep === "restore" && walletExists) leaveRestore();
    else if (restoreStep === "confirm" && !walletExists) restoreStep = "";
    else if (restoreStep === "replace" && !walletExists) restoreStep = "restore";
  }
  setShown(byId("newWalletActions"), !walletExists && restoreStep === "");
  setShown(byId("replaceArea"), walletExists);
  setShown(byId("showReplace"), restoreStep === "");
  setShown(byId("replaceConfirm"), restoreStep === "confirm");
  setShown(byId("restoreForm"), restoreStep === "restore" || restoreStep === "replace");
}

function leaveRestore() {
  restoreStep = "";
  byId("seed").value = "";
  byId("restorePassword").value = "";
}

// The mining button and the power buttons act only on a live node, and wait while one of their
// requests is under way.
function drawMiningControls() {
  const live = chainLive();
  const mining = status.mining === true;
  const ready = status.walletOpen === true && status.synchronized === true && numberOrZero(status.peers) > 0;
  const busy = pending.has("mining");
  const toggle = byId("toggleMining");
  toggle.disabled = busy || !live || !(mining || ready);
  if (mining) setText("toggleMining", "Stop solo mining");
  else if (ready) setText("toggleMining", "Start solo mining · " + plural(selectedThreads, "thread"));
  else setText("toggleMining", "Waiting for node and wallet");
  for (const button of document.querySelectorAll(".power")) button.disabled = busy || !live;
}

// The power button that stands for a thread count: three and more are "Maximum".
function powerButtonFor(threads) {
  return document.querySelector(".power[data-threads='" + (threads >= 3 ? 4 : threads === 2 ? 2 : 1) + "']");
}

// Selection shows as the class `active` and is told to assistive technology as well.
function markSelected(button, selected) {
  button.classList.toggle("active", selected);
  button.setAttribute("aria-pressed", String(selected));
}

function selectPower(chosen) {
  for (const button of document.querySelectorAll(".power")) markSelected(button, button === chosen);
  selectedThreads = Number(chosen.dataset.threads);
}

// ---- History: the last half hour, drawn small ----

function emptyHistory(ticker) {
  return { ticker, after: 0, samples: [], difficulty: 0, ratePerThread: null };
}

function sampleOf(raw) {
  return {
    n: numberOrZero(raw.n), time: numberOrZero(raw.time), height: numberOrZero(raw.height),
    targetHeight: numberOrZero(raw.targetHeight), hashRate: numberOrZero(raw.hashRate),
  };
}

// Asks for the samples taken since the last one the page holds; a page that follows another
// chain than before starts afresh.
async function refreshHistory() {
  if (historyBusy || pageStopped) return;
  const ticker = typeof status.ticker === "string" ? status.ticker : "";
  if (ticker !== history.ticker) history = emptyHistory(ticker);
  historyBusy = true;
  try {
    const record = await request("/api/history?after=" + history.after, "GET", undefined, { "X-Lanvex-Chain": ticker });
    if (pageStopped || history.ticker !== ticker) return;
    // While mining, the power buttons show the threads the node really runs, not the last choice.
    const threads = numberOrZero(record.miningThreads);
    if (status.mining === true && threads > 0 && !pending.has("mining")) selectPower(powerButtonFor(threads));
    const fresh = Array.isArray(record.samples) ? record.samples.map(sampleOf) : [];
    const difficulty = numberOrZero(record.difficulty);
    const ratePerThread = typeof record.ratePerThread === "number" ? record.ratePerThread : null;
    const outlookChanged = difficulty !== history.difficulty || ratePerThread !== history.ratePerThread;
    history.difficulty = difficulty;
    history.ratePerThread = ratePerThread;
    if (fresh.length > 0) {
      // A launcher that started again numbers its samples afresh: what came before is gone.
      if (fresh[0].n <= history.after) history.samples = [];
      history.samples.push(...fresh);
      history.after = fresh[fresh.length - 1].n;
      const oldest = history.samples[history.samples.length - 1].time - 30 * 60 * 1000;
      history.samples = history.samples.filter((sample) => sample.time >= oldest);
      drawHistory();
    } else if (outlookChanged) {
      drawOutlook();
    }
  } catch {
    // The status poll reports what is wrong; the charts wait for the next sample.
  } finally {
    historyBusy = false;
  }
}

function drawHistory() {
  const samples = history.samples;
  const minutes = samples.length > 1 ? Math.max(1, Math.round((samples[samples.length - 1].time - samples[0].time) / 60000)) : 0;
  const syncing = status.state === "Syncing blockchain";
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
function drawOutlook() {
  let text = "";
  if (!chainLive()) text = "—";
  else if (status.mining === true) {
    const outlook = blockOutlook(history.difficulty, status.hashRate);
    if (outlook) text = outlook + " at this rate";
  } else if (history.ratePerThread !== null) {
    const outlook = blockOutlook(history.difficulty, history.ratePerThread * selectedThreads);
    if (outlook) text = plural(selectedThreads, "thread") + " would find " + outlook;
  }
  setText("outlook", text);
}

// The status line, with the time left while the node catches up.
function drawStateDetail() {
  const error = typeof status.error === "string" ? status.error : "";
  const peers = numberOrZero(status.peers);
  let detail = "Downloading and checking blockchain history…";
  if (error) detail = error + (/[.!?…]$/.test(error) ? " " : ". ") + "See the engine logs on the Node tab.";
  else if (peers === 0) detail = "Searching for this chain’s verified seed and network peers…";
  else if (status.synchronized === true) detail = "Verified locally and ready.";
  else if (status.state === "Syncing blockchain") {
    const left = syncTimeLeft(history.samples);
    if (left) detail += " " + left;
  }
  setText("stateDetail", detail);
}

// ---- Engine logs ----

async function refreshLogs() {
  if (logsBusy || pageStopped) return;
  logsBusy = true;
  try {
    const logs = await request("/api/logs", "GET", undefined, { "X-Lanvex-Chain": typeof status.ticker === "string" ? status.ticker : "" });
    if (pageStopped) return;
    setText("nodeLog", typeof logs.node === "string" && logs.node ? logs.node : "(empty)");
    setText("walletLog", typeof logs.wallet === "string" && logs.wallet ? logs.wallet : "(empty)");
    for (const id of ["nodeLog", "walletLog"]) byId(id).scrollTop = byId(id).scrollHeight;
  } catch (error) {
    showToast(error.message, true);
  } finally {
    logsBusy = false;
  }
}

// The recovery words, numbered in a grid, in the dialog that lets go only once the user says they
// are saved. A space between two items keeps the words apart in the text a copy takes.
function showSeedDialog(words) {
  const list = byId("createdSeed");
  list.replaceChildren();
  for (const word of (typeof words === "string" ? words : "").trim().split(/\s+/).filter(Boolean)) {
    if (list.firstChild) list.append(" ");
    list.append(element("li", "", word));
  }
  byId("seedSaved").checked = false;
  byId("closeSeed").disabled = true;
  byId("seedDialog").showModal();
}

// A final screen in place of the whole page: nothing polls or changes after it.
function showFinalScreen(title, line) {
  pageStopped = true;
  clearInterval(pollTimer);
  clearTimeout(toastTimer);
  const closed = element("main", "closed");
  closed.append(element("h1", "", title), element("p", "", line));
  document.body.replaceChildren(closed);
  return false;
}

const showStoppedScreen = () => showFinalScreen("Lanvex stopped", "You can close this tab.");
const showNotRunning = () => showFinalScreen("Lanvex is not running", "Start Lanvex again to reopen its dashboard");
const showNoAccess = () => showFinalScreen("This tab has no access to Lanvex", "Open Lanvex again to reach its dashboard");

// The token lives in this tab alone (a reload or another page in the tab keeps it; other tabs,
// other browsers and later sessions never see it), so never in local storage or a cookie.
function takeToken() {
  const fromAddress = new URLSearchParams(window.location.search).get("token") || "";
  try {
    if (fromAddress) sessionStorage.setItem(tokenKey, fromAddress);
    return fromAddress || sessionStorage.getItem(tokenKey) || "";
  } catch {
    return fromAddress;
  }
}

function forgetToken() {
  try {
    sessionStorage.removeItem(tokenKey);
  } catch {
    // Storage that cannot be reached holds no token either.
  }
}

// ---- Events ----

async function copyText(text, doneMessage) {
  try {
    await navigator.clipboard.writeText(text);
    showToast(doneMessage);
  } catch {
    showToast("Could not access the clipboard", true);
  }
}

function onSubmit(formId, handler) {
  byId(formId).addEventListener("submit", (event) => {
    event.preventDefault();
    handler();
  });
}

function quit() {
  quitPending = true;
  stopAsked = true;
  if (!byId("chainApp").hidden) drawChain(status, managerStatus !== null);
  request("/api/shutdown", "POST", {}).then(showStoppedScreen, (error) => {
    quitPending = false;
    // No answer at all: the launcher went before it could say so.
    if (error.transport) return showNotRunning();
    stopAsked = false;
    showToast(error.message, true);
    refresh();
  });
}

// The chain view's Quit asks first: it ends mining and the node. The dialog gives the focus back
// to what opened it, whichever way it closes.
function attachQuitDialog() {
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

// The mining button starts or stops; a power button while mining changes the threads of the
// running miner, and otherwise chooses them for the next start.
function attachMining() {
  byId("toggleMining").addEventListener("click", () => {
    const options = { alert: byId("miningError"), busy: "mining" };
    if (status.mining === true) actOnChain("/api/mining/stop", {}, () => showToast("Mining stopped"), options);
    else actOnChain("/api/mining/start", { threads: selectedThreads }, () => showToast("Solo mining started"), options);
  });
  for (const button of document.querySelectorAll(".power")) {
    button.addEventListener("click", async () => {
      const before = document.querySelector(".power.active");
      if (status.mining !== true) {
        selectPower(button);
        drawChain(status, managerStatus !== null);
        return;
      }
      if (button === before) return;
      selectPower(button);
      const threads = Number(button.dataset.threads);
      const changed = await actOnChain("/api/mining/threads", { threads }, (result) => {
        const inForce = numberOrZero(result.threads) || threads;
        selectPower(powerButtonFor(inForce));
        showToast("Solo mining now uses " + plural(inForce, "thread"));
      }, { alert: byId("miningError"), busy: "mining" });
      if (!changed && !pageStopped && before) selectPower(before);
    });
  }
}

function attachWallet() {
  onSubmit("newWalletActions", () => actOnForm("newWalletActions", "/api/wallet/create", { password: byId("newPassword").value }, (result) => {
    showSeedDialog(result.seed);
    byId("newPassword").value = "";
  }));
  onSubmit("openWalletActions", () => actOnForm("openWalletActions", "/api/wallet/open", { password: byId("openPassword").value }, () => {
    byId("openPassword").value = "";
    showToast("Wallet unlocked");
  }));
  onSubmit("wordsForm", () => actOnForm("wordsForm", "/api/wallet/words", { password: byId("wordsPassword").value }, (result) => {
    byId("wordsPassword").value = "";
    setShown(byId("wordsForm"), false);
    showSeedDialog(result.seed);
    return false;
  }));
  byId("showWords").addEventListener("click", () => {
    setShown(byId("wordsForm"), true);
    byId("wordsPassword").focus();
  });
  byId("cancelWords").addEventListener("click", () => {
    byId("wordsPassword").value = "";
    setShown(byId("wordsForm"), false);
    clearHiddenAlerts();
  });

  // One form for a first wallet and for one in place of the current wallet; only the route differs.
  onSubmit("restoreForm", () => {
    const path = restoreStep === "replace" ? "/api/wallet/replace" : "/api/wallet/restore";
    actOnForm("restoreForm", path, { password: byId("restorePassword").value, seed: byId("seed").value }, () => {
      leaveRestore();
      drawRestore();
      clearHiddenAlerts();
      showToast("Wallet restored and scanning");
    }).then((done) => {
      if (!done && !pageStopped) drawRestore();
    });
  });
  const goTo = (step, focus) => {
    if (step === "") leaveRestore();
    else restoreStep = step;
    drawRestore();
    clearHiddenAlerts();
    if (focus) byId(focus).focus();
  };
  byId("showRestore").addEventListener("click", () => goTo("restore", "seed"));
  byId("cancelRestore").addEventListener("click", () => goTo("", status.walletExists === true ? "showReplace" : "showRestore"));
  byId("showReplace").addEventListener("click", () => goTo("confirm", "confirmReplace"));
  byId("cancelReplace").addEventListener("click", () => goTo("", "showReplace"));
  byId("confirmReplace").addEventListener("click", () => goTo("replace", "seed"));
}

function attachSeedDialog() {
  const dialog = byId("seedDialog");
  byId("seedSaved").addEventListener("change", () => { byId("closeSeed").disabled = !byId("seedSaved").checked; });
  byId("closeSeed").addEventListener("click", () => {
    byId("createdSeed").replaceChildren();
    dialog.close();
  });
  // Escape cannot skip the confirmation. Refusing `cancel` is not enough: Chromium lets a second
  // Escape close the dialog anyway. Escape is therefore stopped before it becomes a cancel, and a
  // dialog that still closes unconfirmed (Escape from outside it, other close requests) opens
  // again with its words.
  const unconfirmed = () => !byId("seedSaved").checked;
  dialog.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && unconfirmed()) event.preventDefault();
  });
  dialog.addEventListener("cancel", (event) => {
    if (unconfirmed()) event.preventDefault();
  });
  dialog.addEventListener("close", () => {
    if (!unconfirmed()) byId("createdSeed").replaceChildren();
    else if (dialog.isConnected) dialog.showModal();
  });
}

function attachHandlers() {
  byId("quitManager").addEventListener("click", quit);
  byId("refreshCatalog").addEventListener("click", () => act("/api/catalog/refresh", {}));
  // Leaving the chain stops it: its numbers are not shown as true meanwhile.
  const stopping = async (path, payload) => {
    stopAsked = true;
    drawChain(status, true);
    if (!(await act(path, payload)) && !pageStopped) {
      stopAsked = false;
      drawChain(status, true);
    }
  };
  byId("allChains").addEventListener("click", () => stopping("/api/chain/back", {}));
  byId("restartChain").addEventListener("click", () => stopping("/api/chain/open", { ticker: String(status.ticker || "") }));

  const navButtons = document.querySelectorAll(".sections .nav");
  for (const button of navButtons) {
    button.addEventListener("click", () => {
      for (const other of navButtons) markSelected(other, false);
      for (const panel of document.querySelectorAll(".panel")) panel.classList.remove("active");
      markSelected(button, true);
      byId(button.dataset.tab).classList.add("active");
      // Messages belong to the forms of the panel just left.
      for (const alert of document.querySelectorAll(".form-error")) setAlert(alert, "");
      if (button.dataset.tab === "node") refreshLogs();
    });
  }

  attachQuitDialog();
  attachMining();
  attachWallet();
  attachSeedDialog();

  byId("refreshLogs").addEventListener("click", refreshLogs);
  byId("copyLogs").addEventListener("click", () =>
    copyText("node.log\n" + byId("nodeLog").textContent + "\n\nwallet.log\n" + byId("walletLog").textContent, "Logs copied"));
  byId("copyAddress").addEventListener("click", () => copyText(String(status.address || ""), "Address copied"));
}

function start() {
  token = takeToken();
  window.history.replaceState(null, "", "/");
  // Without a token every request would be refused: nothing to poll for.
  if (token === "") {
    showNoAccess();
    return;
  }
  // The first status is on its way while the rest of the page is set up.
  refresh();
  pollTimer = setInterval(refresh, pollInterval);
  byId("finePrint").append(" Phones use this chain’s separate " + publisherHost +
    " pool app and do not hash on the device.");
  attachHandlers();
}

start();
