"use strict";

// The build writes its publisher host into this line when it embeds the page (cmake/embed_files.cmake).
const publisherHost = "lanvex.example";

const pollInterval = 2000;
const toastDuration = 3200;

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

async function request(path, method = "GET", payload = undefined, extraHeaders = {}) {
  const init = { method, headers: { "Content-Type": "application/json", "X-Lanvex-Token": token, ...extraHeaders } };
  if (method === "POST") init.body = JSON.stringify(payload === undefined ? {} : payload);
  const response = await fetch(path, init);
  let body = {};
  try {
    body = JSON.parse(await response.text());
  } catch {
    body = {};
  }
  if (body === null || typeof body !== "object") body = {};
  if (!response.ok) {
    throw new Error(typeof body.error === "string" && body.error !== "" ? body.error : "Request failed (" + response.status + ")");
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
  if (refreshBusy || pageStopped) return;
  refreshBusy = true;
  try {
    const record = await request("/api/status");
    if (!pageStopped) {
      drawStatus(record);
      if (!byId("chainApp").hidden) refreshHistory();
    }
  } catch (error) {
    if (!pageStopped) showToast(error.message, true);
  } finally {
    refreshBusy = false;
  }
}

// Posts one action; the follow-up answers false when the page must not refresh afterwards. An
// answer that arrives after the stopped screen is drawn finds none of the elements its follow-up
// would touch, so it is dropped.
async function act(path, payload, followUp, extraHeaders = {}) {
  try {
    const result = await request(path, "POST", payload, extraHeaders);
    if (pageStopped) return;
    const refreshWanted = followUp ? followUp(result) !== false : true;
    if (refreshWanted) refresh();
  } catch (error) {
    showToast(error.message, true);
  }
}

// Posts one of the shown chain's actions, naming that chain: the manager refuses the action when
// another chain has been opened since, from another tab say, instead of running it there.
function actOnChain(path, payload, followUp) {
  act(path, payload, followUp, { "X-Lanvex-Chain": typeof status.ticker === "string" ? status.ticker : "" });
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
  setText("peers", count(record.peers));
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

  document.title = chainName + " Node";
  setText("brandMark", [...ticker][0]);
  setText("brandTicker", ticker);
  setText("balanceTicker", ticker);
  setText("receiveTicker", ticker);
  setText("seedNodes", Array.isArray(record.seedNodes) ? record.seedNodes.join(", ") : "—");
  setText("state", (typeof record.state === "string" && record.state) || "Starting local node");

  drawStateDetail();
  byId("orb").className = error ? "orb error" : synchronized ? "orb" : "orb warn";

  drawCounts(record);
  setText("hashrate", hashRate(record.hashRate));
  setText("miningState", mining ? "solo mining" : "not mining");
  setText("balance", coins(record.unlockedBalance));
  setText("totalBalance", coins(record.balance) + " " + ticker);
  setText("availableBalance", coins(record.unlockedBalance) + " " + ticker);
  setText("address", (typeof record.address === "string" && record.address) || "—");
  setText("platform", (typeof record.platform === "string" && record.platform) || "—");
  setText("safety", synchronized && peers > 0 ? "Ready: connected and synchronized" : "Locked: needs peers and synchronization");
  // A synchronised node is done whatever its target says: nodes report a target of 0, or one below
  // their own height, once they have caught up.
  let syncPercent = null;
  if (synchronized) syncPercent = 100;
  else if (targetHeight > 0) syncPercent = Math.min(100, (height / targetHeight) * 100);
  setBar("syncBar", syncPercent === null ? 2 : Math.max(2, syncPercent), syncPercent);

  setShown(byId("walletClosed"), !walletOpen);
  setShown(byId("walletOpen"), walletOpen);
  // A wrong password for the words closes the wallet; what was typed goes with it.
  if (!walletOpen && !byId("wordsForm").hidden) {
    byId("wordsPassword").value = "";
    setShown(byId("wordsForm"), false);
  }
  setShown(byId("newWalletActions"), !walletExists);
  setShown(byId("openWalletActions"), walletExists);
  setText("walletTitle", walletExists ? "Unlock your wallet" : "Create or restore");

  const ready = walletOpen && synchronized && peers > 0;
  const toggle = byId("toggleMining");
  toggle.disabled = !(mining || ready);
  if (mining) toggle.textContent = "Stop solo mining";
  else if (ready) toggle.textContent = "Start solo mining · " + selectedThreads + " thread" + (selectedThreads === 1 ? "" : "s");
  else toggle.textContent = "Waiting for node and wallet";
  drawOutlook();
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
  drawSparkline("rateSpark", rates.some((rate) => rate > 0) ? rates : [],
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
  if (status.mining === true) {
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
  if (error) detail = error;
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

// The recovery words, in the dialog that lets go only once the user says they are saved.
function showSeedDialog(words) {
  byId("createdSeed").textContent = typeof words === "string" ? words : "";
  byId("seedSaved").checked = false;
  byId("closeSeed").disabled = true;
  byId("seedDialog").showModal();
}

function showStoppedScreen() {
  pageStopped = true;
  clearInterval(pollTimer);
  clearTimeout(toastTimer);
  const closed = element("main", "closed");
  closed.append(element("h1", "", "Lanvex stopped"), element("p", "", "You can close this tab."));
  document.body.replaceChildren(closed);
  return false;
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

// Selection shows as the class `active` and is told to assistive technology as well.
function markSelected(button, selected) {
  button.classList.toggle("active", selected);
  button.setAttribute("aria-pressed", String(selected));
}

function attachHandlers() {
  byId("quitManager").addEventListener("click", () => act("/api/shutdown", {}, showStoppedScreen));
  byId("shutdown").addEventListener("click", () => act("/api/shutdown", {}, showStoppedScreen));
  byId("refreshCatalog").addEventListener("click", () => act("/api/catalog/refresh", {}));
  byId("allChains").addEventListener("click", () => act("/api/chain/back", {}));

  const navButtons = document.querySelectorAll(".sections .nav");
  for (const button of navButtons) {
    button.addEventListener("click", () => {
      for (const other of navButtons) markSelected(other, false);
      for (const panel of document.querySelectorAll(".panel")) panel.classList.remove("active");
      markSelected(button, true);
      byId(button.dataset.tab).classList.add("active");
      if (button.dataset.tab === "node") refreshLogs();
    });
  }

  const powerButtons = document.querySelectorAll(".power");
  for (const button of powerButtons) {
    button.addEventListener("click", () => {
      for (const other of powerButtons) markSelected(other, other === button);
      selectedThreads = Number(button.dataset.threads);
      drawChain(status, managerStatus !== null);
    });
  }

  onSubmit("newWalletActions", () => actOnChain("/api/wallet/create", { password: byId("newPassword").value }, (result) => {
    showSeedDialog(result.seed);
    byId("newPassword").value = "";
  }));
  onSubmit("wordsForm", () => actOnChain("/api/wallet/words", { password: byId("wordsPassword").value }, (result) => {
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
  });
  onSubmit("openWalletActions", () => actOnChain("/api/wallet/open", { password: byId("openPassword").value }, () => {
    byId("openPassword").value = "";
    showToast("Wallet unlocked");
  }));
  onSubmit("restoreForm", () => actOnChain("/api/wallet/restore", { password: byId("newPassword").value, seed: byId("seed").value }, () => {
    byId("newPassword").value = "";
    byId("seed").value = "";
    showToast("Wallet restored and scanning");
  }));
  byId("showRestore").addEventListener("click", () => setShown(byId("restoreForm"), true));
  byId("cancelRestore").addEventListener("click", () => setShown(byId("restoreForm"), false));

  const dialog = byId("seedDialog");
  byId("seedSaved").addEventListener("change", () => { byId("closeSeed").disabled = !byId("seedSaved").checked; });
  byId("closeSeed").addEventListener("click", () => {
    byId("createdSeed").textContent = "";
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
    if (!unconfirmed()) byId("createdSeed").textContent = "";
    else if (dialog.isConnected) dialog.showModal();
  });

  byId("refreshLogs").addEventListener("click", refreshLogs);
  byId("copyLogs").addEventListener("click", () =>
    copyText("node.log\n" + byId("nodeLog").textContent + "\n\nwallet.log\n" + byId("walletLog").textContent, "Logs copied"));
  byId("copyAddress").addEventListener("click", () => copyText(String(status.address || ""), "Address copied"));

  byId("toggleMining").addEventListener("click", () => {
    const wasMining = status.mining === true;
    if (wasMining) actOnChain("/api/mining/stop", {}, () => showToast("Mining stopped"));
    else actOnChain("/api/mining/start", { threads: selectedThreads }, () => showToast("Solo mining started"));
  });
}

function start() {
  token = new URLSearchParams(window.location.search).get("token") || "";
  // The first status is on its way while the rest of the page is set up.
  refresh();
  pollTimer = setInterval(refresh, pollInterval);
  window.history.replaceState(null, "", "/");
  byId("finePrint").append(" Phones use this chain’s separate " + publisherHost +
    " pool app and do not hash on the device.");
  attachHandlers();
  if (token === "") showToast("This dashboard was not opened by the local Lanvex app.", true);
}

start();
