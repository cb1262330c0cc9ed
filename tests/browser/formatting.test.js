// Formatting and the chain view's drawing rules, checked in the browser from chain status
// records that the test serves in place of the launcher's.
"use strict";

const assert = require("node:assert/strict");
const { after, before, test } = require("node:test");
const { publisherHost, startLauncher } = require("./support/launcher");
const { launchBrowser, guardedPage, screenshotWidths, textOf } = require("./support/browser");
const { catalogChain, chainRecord, managerRecord, mockApi, drawFresh, waitUntil } = require("./support/mock_api");

let browser;
let launcher;
let session;
let api;
before(async () => {
  browser = await launchBrowser();
  launcher = await startLauncher();
  // Every answer here comes from the test.
  session = await guardedPage(browser, { origin: launcher.origin });
  api = await mockApi(session.page, launcher.origin);
});
after(async () => {
  await session?.close();
  await browser?.close();
  await launcher?.stop();
});

const draw = (record) => drawFresh(session.page, launcher.url, api, record);

// Reads the given elements' texts (ids) or, for `id.width`, their style widths.
function read(fields) {
  return session.page.evaluate((names) => Object.fromEntries(names.map((name) => {
    const [id, property] = name.split(".");
    const element = document.getElementById(id);
    if (property === "width") return [name, element.style.width];
    if (property === "class") return [name, element.className];
    if (property === "disabled") return [name, element.disabled];
    if (property === "shown") return [name, !element.classList.contains("hidden")];
    if (property === "value") return [name, element.getAttribute("aria-valuenow")];
    return [name, element.textContent];
  })), fields);
}

async function checkTable(cases) {
  for (const [name, fields, expected] of cases) {
    await draw(chainRecord(fields));
    assert.deepEqual(await read(Object.keys(expected)), expected, name);
  }
  assert.deepEqual(session.problems, []);
}

const openWallet = { walletExists: true, walletOpen: true };

test("coins follow the chain's decimal places", () => checkTable([
  ["12 places", { ...openWallet, decimalPlaces: 12, unlockedBalance: 1234567890123, balance: 2e12, ticker: "ABC" },
    { balance: "1.2346", availableBalance: "1.2346 ABC", totalBalance: "2.0000 ABC" }],
  ["2 places", { ...openWallet, decimalPlaces: 2, unlockedBalance: 12345 }, { balance: "123.45" }],
  ["0 places", { ...openWallet, decimalPlaces: 0, unlockedBalance: 5 }, { balance: "5" }],
  ["30 places count as 18", { ...openWallet, decimalPlaces: 30, unlockedBalance: 1234567890123456789012 }, { balance: "1234.5679" }],
  ["negative places count as 0", { ...openWallet, decimalPlaces: -3, unlockedBalance: 7 }, { balance: "7" }],
  ["places that are not a number count as 0", { ...openWallet, decimalPlaces: "12", unlockedBalance: 42 }, { balance: "42" }],
]));

test("a closed wallet shows no number, and an open one says what is still locked", () => checkTable([
  ["locked, with balances from before", { walletExists: true, walletOpen: false, balance: 5e12, unlockedBalance: 3e12 },
    { balance: "Locked", totalBalance: "Locked", availableBalance: "Locked", balancePending: "", availablePending: "" }],
  ["no wallet yet", { walletExists: false, walletOpen: false, balance: 0, unlockedBalance: 0 },
    { balance: "—", balancePending: "" }],
  ["all of it spendable", { ...openWallet, balance: 2e12, unlockedBalance: 2e12 },
    { balance: "2.0000", balancePending: "", availablePending: "" }],
  ["some of it waiting", { ...openWallet, ticker: "ABC", balance: 6e12, unlockedBalance: 2e12 },
    { balance: "2.0000", totalBalance: "6.0000 ABC", balancePending: "4.0000 ABC more unlocks as new blocks arrive",
      availablePending: "4.0000 ABC more unlocks as new blocks arrive" }],
  // The shown figures, 2.0000 − 1.0001, would make 0.9999; what waits is 0.99998.
  ["a difference below the shown places", { ...openWallet, ticker: "ABC", balance: 2000040000000, unlockedBalance: 1000060000000 },
    { balance: "1.0001", totalBalance: "2.0000 ABC", balancePending: "1.0000 ABC more unlocks as new blocks arrive" }],
  ["nothing unlocked yet", { ...openWallet, ticker: "ABC", balance: 4e12, unlockedBalance: 0 },
    { balance: "0.0000", balancePending: "4.0000 ABC more unlocks as new blocks arrive" }],
]));

test("hash rates, counts, heights and the synchronisation bar", () => checkTable([
  ["999 H/s", { hashRate: 999 }, { hashrate: "999 H/s" }],
  ["1.00 kH/s", { hashRate: 1000 }, { hashrate: "1.00 kH/s" }],
  ["2.50 MH/s", { hashRate: 2500000 }, { hashrate: "2.50 MH/s" }],
  ["fractional H/s", { hashRate: 59.6 }, { hashrate: "60 H/s" }],
  ["height 1 of 1000", { height: 1, targetHeight: 1000 },
    { "syncBar.width": "2%", "syncProgress.value": "0", height: "1", target: "of 1,000" }],
  ["height 999 of 1000", { height: 999, targetHeight: 1000 }, { "syncBar.width": "99.9%", "syncProgress.value": "99" }],
  ["height 500 of 1000", { height: 500, targetHeight: 1000 }, { "syncBar.width": "50%", "syncProgress.value": "50" }],
  ["above the target", { height: 1200, targetHeight: 1000 }, { "syncBar.width": "100%", "syncProgress.value": "100" }],
  ["target 0", { height: 1234567, targetHeight: 0, peers: 12345 },
    { "syncBar.width": "2%", "syncProgress.value": null, height: "1,234,567", target: "of —", peers: "12,345" }],
  // A synchronised node is done, whatever its target says.
  ["synchronized with target 0", { height: 1234, targetHeight: 0, peers: 3, synchronized: true },
    { "syncBar.width": "100%", "syncProgress.value": "100", target: "of —" }],
  ["synchronized below its own height", { height: 1234, targetHeight: 1000, peers: 3, synchronized: true },
    { "syncBar.width": "100%", "syncProgress.value": "100" }],
  ["synchronized short of a stale target", { height: 10, targetHeight: 1000, peers: 3, synchronized: true },
    { "syncBar.width": "100%", "syncProgress.value": "100" }],
  ["height 0", { height: 0, targetHeight: 0 }, { height: "—", target: "of —", peers: "0" }],
]));

test("headline, detail line, orb and safety follow the node", () => checkTable([
  ["finding peers", { state: "Finding peers" },
    { state: "Finding peers", stateDetail: "Searching for this chain’s verified seed and network peers…", "orb.class": "orb warn",
      safety: "Locked: needs peers and synchronization" }],
  ["no peers although synchronized", { state: "Finding peers", peers: 0, synchronized: true },
    { stateDetail: "Searching for this chain’s verified seed and network peers…", "orb.class": "orb",
      safety: "Locked: needs peers and synchronization" }],
  ["syncing", { state: "Syncing blockchain", peers: 3, synchronized: false },
    { state: "Syncing blockchain", stateDetail: "Downloading and checking blockchain history…", "orb.class": "orb warn" }],
  ["ready", { state: "Node ready", peers: 3, synchronized: true },
    { stateDetail: "Verified locally and ready.", "orb.class": "orb", safety: "Ready: connected and synchronized" }],
  ["an error wins, and points to the logs", { state: "Needs attention", error: "node engine stopped", peers: 3, synchronized: true },
    { state: "Needs attention", stateDetail: "node engine stopped. See the engine logs on the Node tab.", "orb.class": "orb error" }],
  ["an error that ends its own sentence", { state: "Needs attention", error: "The wallet engine crashed." },
    { stateDetail: "The wallet engine crashed. See the engine logs on the Node tab." }],
]));

// The numbers the last poll of a running node left behind, and what they read once it is not.
test("a node that is not running shows none of its live numbers and cannot be told to mine", async () => {
  const mining = { walletExists: true, walletOpen: true, mining: true, hashRate: 60, peers: 10, synchronized: true, height: 500, targetHeight: 500 };
  const gone = { peers: "—", hashrate: "—", miningState: "—", outlook: "—", safety: "—", height: "500", "toggleMining.disabled": true };
  const cases = [
    ["needs attention", { ...mining, state: "Needs attention", error: "local node stopped" }, gone],
    ["starting, or no longer answering", { ...mining, state: "Starting local node" }, gone],
    ["no state yet", { ...mining, state: "" }, gone],
    ["running", { ...mining, state: "Node ready" },
      { peers: "10", hashrate: "60 H/s", miningState: "solo mining", outlook: "about one block every 30 seconds at this rate",
        safety: "Ready: connected and synchronized", height: "500", "toggleMining.disabled": false }],
  ];
  const powerDisabled = () => session.page.$$eval(".power", (buttons) => buttons.map((button) => button.disabled));
  for (const [name, fields, expected] of cases) {
    await drawWithHistory(chainRecord(fields), { difficulty: 1800, samples: climbing({ minutes: 2, hashRate: 60 }) });
    assert.deepEqual(await read(Object.keys(expected)), expected, name);
    const running = fields.state === "Node ready";
    assert.deepEqual(await powerDisabled(), [!running, !running, !running], name);
    assert.equal(await session.page.isVisible("#rateSpark"), running, name);
    // A packaged chain has no library to restart from.
    assert.equal(await session.page.isVisible("#restartChain"), false, name);
  }
  assert.deepEqual(session.problems, []);
});

// Samples a minute apart (or `step` seconds), climbing `perSecond` blocks a second to `height`.
function climbing({ minutes = 5, step = 60, perSecond = 100, height = 100000, targetHeight = 200000, hashRate = 0 } = {}) {
  const count = Math.round((minutes * 60) / step) + 1;
  return Array.from({ length: count }, (_, index) => {
    const back = (count - 1 - index) * step;
    return { n: index + 1, time: 1.7e12 - back * 1000, height: height - back * perSecond, targetHeight, peers: 3, hashRate };
  });
}

// Draws the record with the history the page reads after it, and waits until the page has read it.
async function drawWithHistory(record, history) {
  api.history = { difficulty: 0, ratePerThread: null, samples: [], ...history };
  const asked = api.historyRequests.length;
  await draw(record);
  await waitUntil(() => api.historyRequests.length > asked);
  await session.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
}

test("the outlook: difficulty over the rate, or what the chosen power would find", async () => {
  const mining = { mining: true, walletOpen: true, peers: 3, synchronized: true };
  const cases = [
    ["30 s", { ...mining, hashRate: 60 }, { difficulty: 1800 }, "about one block every 30 seconds at this rate"],
    ["89 s", { ...mining, hashRate: 1 }, { difficulty: 89 }, "about one block every 89 seconds at this rate"],
    ["89 minutes", { ...mining, hashRate: 1000 }, { difficulty: 89 * 60 * 1000 }, "about one block every 89 minutes at this rate"],
    ["91 minutes", { ...mining, hashRate: 1000 }, { difficulty: 91 * 60 * 1000 }, "about one block every 2 hours at this rate"],
    ["47 hours", { ...mining, hashRate: 100 }, { difficulty: 47 * 3600 * 100 }, "about one block every 47 hours at this rate"],
    ["2 days", { ...mining, hashRate: 100 }, { difficulty: 48 * 3600 * 100 }, "about one block every 2 days at this rate"],
    ["3 years", { ...mining, hashRate: 2500 }, { difficulty: 2500 * 3 * 365.25 * 86400 }, "about one block every 3 years at this rate"],
    ["no difficulty yet", { ...mining, hashRate: 60 }, {}, ""],
    ["no rate yet", { ...mining, hashRate: 0 }, { difficulty: 1800 }, ""],
    ["not mining, never measured", { walletOpen: true }, { difficulty: 1800 }, ""],
    ["not mining, one thread", { walletOpen: true }, { difficulty: 1800, ratePerThread: 60 }, "1 thread would find about one block every 30 seconds"],
  ];
  for (const [name, fields, history, expected] of cases) {
    await drawWithHistory(chainRecord(fields), history);
    assert.equal(await textOf(session.page, "outlook"), expected, name);
  }
  // The chosen power counts its threads at once.
  const choose = (selector) => session.page.evaluate((power) => document.querySelector(power).click(), selector);
  await choose("#maximumPower");
  assert.equal(await textOf(session.page, "outlook"), "4 threads would find about one block every 8 seconds");
  await choose(".power[data-threads='1']");
  assert.deepEqual(session.problems, []);
});

test("the time left to synchronise, from the last five minutes of samples", async () => {
  const syncing = { state: "Syncing blockchain", peers: 3, synchronized: false };
  const base = "Downloading and checking blockchain history…";
  const cases = [
    ["under a minute of samples", climbing({ minutes: 0.5, step: 2 }), base],
    ["a minute of samples", climbing({ minutes: 1, step: 2, targetHeight: 130000 }), base + " about 5 minutes left"],
    ["89 minutes", climbing({ targetHeight: 100000 + 89 * 6000 }), base + " about 89 minutes left"],
    ["91 minutes", climbing({ targetHeight: 100000 + 91 * 6000 }), base + " about 2 hours left"],
    ["47 hours", climbing({ targetHeight: 100000 + 47 * 360000 }), base + " about 47 hours left"],
    ["49 hours", climbing({ targetHeight: 100000 + 49 * 360000 }), base + " about 2 days left"],
    ["standing still", climbing({ perSecond: 0 }), base],
    ["at the target", climbing({ targetHeight: 100000 }), base],
    // Ten minutes of history: only the last five count, at 100 blocks a second, not the average.
    ["a faster last five minutes", [...climbing({ minutes: 4, perSecond: 10, height: 70000 }).map((sample) => ({ ...sample, time: sample.time - 360000 })),
      ...climbing({ perSecond: 100, targetHeight: 160000 })], base + " about 10 minutes left"],
  ];
  for (const [name, samples, expected] of cases) {
    await drawWithHistory(chainRecord(syncing), { samples: samples.map((sample, index) => ({ ...sample, n: index + 1 })) });
    assert.equal(await textOf(session.page, "stateDetail"), expected, name);
  }
  // Only while syncing: a ready node says so whatever the samples.
  await drawWithHistory(chainRecord({ state: "Node ready", peers: 3, synchronized: true }), { samples: climbing({ targetHeight: 130000 }) });
  assert.equal(await textOf(session.page, "stateDetail"), "Verified locally and ready.");
  assert.deepEqual(session.problems, []);
});

test("sparklines: one point per sample, a text alternative, the height only while syncing", async () => {
  const { page } = session;
  const points = (id) => page.evaluate((boxId) => {
    const box = document.getElementById(boxId);
    return box.classList.contains("hidden") ? null : box.querySelector("polyline").getAttribute("points").split(" ").length;
  }, id);
  const label = (id) => page.getAttribute(`#${id} svg`, "aria-label");

  const samples = climbing({ minutes: 12, hashRate: 120 }).map((sample, index) => ({ ...sample, hashRate: index === 0 ? 0 : 120 }));
  await drawWithHistory(chainRecord({ state: "Syncing blockchain", peers: 3, mining: true, hashRate: 120 }), { samples });
  assert.equal(await points("heightSpark"), 13);
  assert.equal(await label("heightSpark"), "Block height over the last 12 minutes: from 28,000 to 100,000");
  assert.equal(await points("rateSpark"), 13);
  assert.equal(await label("rateSpark"), "Hash rate over the last 12 minutes: lowest 0 H/s, highest 120 H/s, now 120 H/s");

  // Ready, and never mined: neither chart is drawn.
  await drawWithHistory(chainRecord({ state: "Node ready", peers: 3, synchronized: true }), { samples: climbing() });
  assert.equal(await points("heightSpark"), null);
  assert.equal(await points("rateSpark"), null);
  // A single sample draws no line.
  await drawWithHistory(chainRecord({ state: "Syncing blockchain", peers: 3 }), { samples: climbing({ minutes: 0 }) });
  assert.equal(await points("heightSpark"), null);

  // Later requests ask only for the samples after the last one held, naming the chain shown.
  const before = api.historyRequests.length;
  await waitUntil(() => api.historyRequests.length > before);
  assert.deepEqual(api.historyRequests.at(-1), { query: "?after=1", chain: "DMO" });
  assert.deepEqual(session.problems, []);
});

test("names, wallet forms and the mining button", () => checkTable([
  ["no ticker or name", { ticker: "", chainName: "", seedNodes: null, platform: "" },
    { brandTicker: "—", brandMark: "—", balanceTicker: "—", receiveTicker: "—", seedNodes: "—", platform: "—", address: "—",
      "allChains.shown": false }],
  ["names and peers", { ticker: "XMR2", chainName: "Other", seedNodes: ["a.example:1", "b.example:1"], address: "ADDR" },
    { brandTicker: "XMR2", brandMark: "X", seedNodes: "a.example:1, b.example:1", platform: "windows/amd64", address: "ADDR" }],
  ["no wallet yet", { walletExists: false },
    { walletTitle: "Create or restore", "newWalletActions.shown": true, "openWalletActions.shown": false,
      "walletClosed.shown": true, "walletOpen.shown": false, "replaceArea.shown": false }],
  ["a locked wallet", { walletExists: true },
    { walletTitle: "Unlock your wallet", "newWalletActions.shown": false, "openWalletActions.shown": true, "replaceArea.shown": true }],
  ["an open wallet, node not ready", { walletExists: true, walletOpen: true, peers: 2, synchronized: false },
    { "walletClosed.shown": false, "walletOpen.shown": true, "replaceArea.shown": true, toggleMining: "Waiting for node and wallet", "toggleMining.disabled": true }],
  ["ready to mine", { walletExists: true, walletOpen: true, peers: 2, synchronized: true },
    { toggleMining: "Start solo mining · 1 thread", "toggleMining.disabled": false, miningState: "not mining" }],
  ["mining though no longer synchronized", { walletOpen: true, mining: true, peers: 2, synchronized: false },
    { toggleMining: "Stop solo mining", "toggleMining.disabled": false, miningState: "solo mining" }],
]));

test("the fine print names the publisher's pool app", async () => {
  await draw(chainRecord());
  const text = await session.page.textContent("#finePrint");
  assert.ok(text.startsWith("This desktop app mines directly from your own full node. "), text);
  assert.ok(text.includes(` ${publisherHost()} pool app`), text);
  await screenshotWidths(session.page, "chain-starting");
});

test("byte sizes in the download amount", async () => {
  const cases = [
    [1023, 1024, "1023 B of 1.0 KB"],
    [1572864, 5 * 1024 ** 3, "1.5 MB of 5.0 GB"],
    [0, 1536, "0 B of 1.5 KB"],
  ];
  for (const [downloadedBytes, totalBytes, expected] of cases) {
    await draw(managerRecord({ busy: true, action: "Installing", downloadedBytes, totalBytes }));
    assert.equal(await session.page.textContent("#downloadAmount"), expected);
  }
  assert.deepEqual(session.problems, []);
});

test("the recovery words stay until they are confirmed, whatever keys are pressed", async () => {
  const { page } = session;
  const words = "alpha ".repeat(24) + "omega";
  api.answers["/api/wallet/create"] = { status: 200, body: { seed: words } };
  const dialogIs = async (open, text, name) => {
    await page.waitForFunction(([shouldBeOpen, expected]) => document.getElementById("seedDialog").open === shouldBeOpen &&
      document.getElementById("createdSeed").textContent === expected, [open, text], {}).catch(async () => {
      const state = await page.evaluate(() => [document.getElementById("seedDialog").open, document.getElementById("createdSeed").textContent]);
      throw new Error(`${name}: the dialog is ${state[0] ? "open" : "closed"} with ${JSON.stringify(state[1])}`);
    });
  };
  const cases = [
    // Chromium lets a second Escape through although the first one's cancel was refused.
    ["Escape once", ["Escape"], true],
    ["Escape twice", ["Escape", "Escape"], true],
    ["Escape three times", ["Escape", "Escape", "Escape"], true],
    ["ticked, unticked, Escape twice", ["tick", "untick", "Escape", "Escape"], true],
    ["Escape twice with the focus outside the dialog", ["blur", "Escape", "Escape"], true],
    ["ticked, then Escape", ["tick", "Escape"], false],
  ];
  for (const [name, steps, staysOpen] of cases) {
    await draw(chainRecord());
    await page.click("#newWalletActions button[type=submit]");
    await page.waitForSelector("#seedDialog[open]");
    for (const step of steps) {
      if (step === "tick") await page.check("#seedSaved");
      else if (step === "untick") await page.uncheck("#seedSaved");
      else if (step === "blur") await page.evaluate(() => document.activeElement.blur());
      else await page.keyboard.press(step);
    }
    await dialogIs(staysOpen, staysOpen ? words : "", name);
    if (staysOpen) assert.equal(await page.isDisabled("#closeSeed"), true, name);
  }
  assert.deepEqual(session.problems, []);
  api.posts.length = 0;
});

test("Copy takes the whole address, however the box cuts it", async () => {
  const { page } = session;
  const address = "LVX" + "0123456789abcdef".repeat(6);
  await draw(chainRecord({ walletOpen: true, address }));
  await session.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: launcher.origin });
  await page.click("#copyAddress");
  await page.waitForFunction(() => window.__toasts.some((toast) => toast.text === "Address copied" && !toast.error));
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), address);
  const cut = await page.$eval("#address", (element) => element.scrollWidth > element.clientWidth);
  assert.equal(cut, true, "the address is long enough to be cut");

  await session.context.clearPermissions();
  await page.evaluate(() => { window.__toasts.length = 0; });
  await page.evaluate(() => Object.defineProperty(navigator, "clipboard", {
    value: { writeText: () => Promise.reject(new DOMException("denied", "NotAllowedError")) },
  }));
  await page.click("#copyAddress");
  await page.waitForFunction(() => window.__toasts.some((toast) => toast.text === "Could not access the clipboard" && toast.error));
  assert.deepEqual(session.problems, []);
});

test("reduced motion, keyboard focus and the narrow layouts", async () => {
  const { page } = session;
  await draw(chainRecord());
  const style = (selector, property) => page.$eval(selector, (element, name) => getComputedStyle(element)[name], property);

  await page.emulateMedia({ reducedMotion: "no-preference" });
  assert.equal(await style("#orb .core", "animationName"), "pulse");
  assert.equal(await style("#orb .core", "animationDuration"), "2.4s");
  assert.equal(await style("#toast", "transitionDuration"), "0.2s, 0.2s");
  await page.emulateMedia({ reducedMotion: "reduce" });
  assert.equal(await style("#orb .core", "animationName"), "none");
  assert.equal(await style("#toast", "transitionDuration"), "0s");

  await page.focus("#newPassword");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.textContent), "Create new wallet");
  assert.deepEqual(
    [await style(":focus", "outlineStyle"), await style(":focus", "outlineWidth"), await style(":focus", "outlineColor"), await style(":focus", "outlineOffset")],
    ["solid", "2px", "rgb(215, 229, 255)", "3px"],
  );

  const layout = async () => ({
    orb: await style("#orb", "width"),
    metricColumns: (await style(".metrics", "gridTemplateColumns")).split(" ").length,
    badge: await style(".badge", "display"),
    powerColumns: (await style(".power-row", "gridTemplateColumns")).split(" ").length,
  });
  for (const [width, expected] of [
    [1280, { orb: "96px", metricColumns: 4, badge: "flex", powerColumns: 3 }],
    [760, { orb: "64px", metricColumns: 2, badge: "none", powerColumns: 1 }],
  ]) {
    await page.setViewportSize({ width, height: 900 });
    await page.click("nav button[data-tab=mine]");
    assert.deepEqual(await layout(), expected, `${width} px`);
    await page.click("nav button[data-tab=wallet]");
  }
  await draw(managerRecord({ chains: [catalogChain()] }));
  await page.setViewportSize({ width: 430, height: 900 });
  assert.equal(await style(".intro h1", "fontSize"), "41px");
  assert.equal(await style(".spine", "width"), "45px");
  await page.setViewportSize({ width: 1280, height: 900 });
  assert.equal(await style(".spine", "width"), "70px");
  assert.deepEqual(session.problems, []);
});
