// axe-core over both views, the dialog and the stopped screen (the contexts for axe bypass the
// page's policy only so that axe can be injected), then the landmarks, progress bars and focus
// outlines that axe does not judge.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { shareBrowserAndLauncher } = require("./support/suite");
const { guardedPage, firstStatusDrawn, seriousAccessibilityViolations } = require("./support/browser");
const { catalogChain, chainRecord, managerRecord, mockApi, drawFresh, withMockedPage } = require("./support/mock_api");

let browser;
let launcher;
shareBrowserAndLauncher((started) => ({ browser, launcher } = started));

async function withAxePage(width, body, options = {}) {
  const session = await guardedPage(browser, { origin: launcher.origin, width, bypassCSP: true, ...options });
  try {
    await body(session.page);
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
  }
}

for (const width of [1280, 430]) {
  test(`the chain view, its panels and the dialog at ${width} px`, () => withAxePage(width, async (page) => {
    await page.goto(launcher.url);
    await firstStatusDrawn(page);
    for (const tab of ["wallet", "mine", "node"]) {
      await page.click(`nav button[data-tab=${tab}]`);
      assert.deepEqual(await seriousAccessibilityViolations(page), [], tab);
    }
    await page.click("nav button[data-tab=wallet]");
    await page.click("#showRestore");
    assert.deepEqual(await seriousAccessibilityViolations(page), [], "restore form");
    await page.click("#cancelRestore");

    await page.click("#shutdown");
    await page.waitForSelector("#quitDialog[open]");
    assert.deepEqual(await seriousAccessibilityViolations(page), [], "quit dialog");
    await page.click("#cancelQuit");

    // The dialog, opened with words from a create answer that the test gives.
    await page.route(launcher.origin + "/api/wallet/create", (route) => route.fulfill({
      status: 200, contentType: "application/json", body: JSON.stringify({ seed: "alpha ".repeat(24) + "omega" }),
    }));
    await page.click("#newWalletActions button[type=submit]");
    await page.waitForSelector("#seedDialog[open]");
    assert.deepEqual(await seriousAccessibilityViolations(page), [], "dialog");
  }));

  test(`the library at ${width} px`, () => withAxePage(width, async (page) => {
    const api = await mockApi(page, launcher.origin);
    const chains = [
      catalogChain({ mobileWalletUrl: "https://lanvex.example/pow/abc/mine/", installed: true }),
      catalogChain({ id: "upd", ticker: "UPD", name: "Upd Chain", updateAvailable: true }),
      catalogChain({ id: "zed", ticker: "ZED", available: false }),
    ];
    await drawFresh(page, launcher.url, api, managerRecord({
      busy: true, action: "Installing Abc Chain", downloadedBytes: 1024, totalBytes: 4096, catalogSource: "live", chains,
    }));
    assert.deepEqual(await seriousAccessibilityViolations(page), [], "busy library");
    await drawFresh(page, launcher.url, api, managerRecord({
      catalogSource: "live", catalogError: "Abc Chain could not open: package server returned 404 Not Found", chains,
    }));
    assert.deepEqual(await seriousAccessibilityViolations(page), [], "library with a failure");
    await drawFresh(page, launcher.url, api, managerRecord({ catalogError: "could not load a verified chain catalog: offline" }));
    assert.deepEqual(await seriousAccessibilityViolations(page), [], "empty library");
    await page.click("#quitManager");
    await page.waitForSelector(".closed");
    assert.deepEqual(await seriousAccessibilityViolations(page), [], "stopped screen");
  }));

  test(`a manager's chain with an engine update at ${width} px`, () => withAxePage(width, async (page) => {
    const api = await mockApi(page, launcher.origin);
    await drawFresh(page, launcher.url, api, managerRecord({
      view: "chain", active: chainRecord({ state: "Node ready", peers: 3, synchronized: true }), updateAvailable: true,
    }));
    await page.waitForSelector("#engineUpdate", { state: "visible" });
    assert.deepEqual(await seriousAccessibilityViolations(page), [], "update notice");
  }));
}

test("the replace flow with a refusal beside its form, and the numbered words", () => withAxePage(1280, async (page) => {
  const api = await mockApi(page, launcher.origin);
  await drawFresh(page, launcher.url, api, chainRecord({ state: "Node ready", walletExists: true, walletOpen: true, balance: 5, unlockedBalance: 2 }));
  await page.click("#showReplace");
  assert.deepEqual(await seriousAccessibilityViolations(page), [], "replace question");
  await page.click("#confirmReplace");
  api.answers["/api/wallet/replace"] = { status: 400, body: { error: "the recovery words are not valid" } };
  await page.fill("#restorePassword", "a new password");
  await page.click("#restoreForm button[type=submit]");
  await page.waitForSelector("#restoreForm [role=alert]:visible");
  assert.deepEqual(await seriousAccessibilityViolations(page), [], "refused replace");
  api.answers["/api/wallet/words"] = { status: 200, body: { seed: "alpha ".repeat(24) + "omega" } };
  await page.click("#showWords");
  await page.fill("#wordsPassword", "the wallet password");
  await page.click("#wordsForm button[type=submit]");
  await page.waitForSelector("#seedDialog[open]");
  assert.deepEqual(await seriousAccessibilityViolations(page), [], "numbered words");
}, { expectedStatuses: [400] }));

test("the wallet's Receive, Send and History views and the payment to confirm", () => withAxePage(1280, async (page) => {
  const api = await mockApi(page, launcher.origin);
  const rows = ["1110111", "1000001", "1011101", "0000000", "1011101", "1000001", "1110111"];
  const address = "4" + "a".repeat(94);
  api.answers["/api/wallet/addresses"] = { status: 200, body: { addresses: [
    { index: 0, address, label: "Primary account", used: false, qr: rows },
    { index: 1, address: "8" + "b".repeat(94), label: "Shop", used: true, qr: rows },
  ] } };
  api.answers["/api/wallet/transfers"] = { status: 200, body: { page: 1, pages: 2, transfers: [
    { kind: "mined", amount: 5, fee: 0, height: 9, confirmations: 1, time: "2027-01-02T10:00:00Z", txHash: "c".repeat(64),
      address: "", label: "", locked: true, unlocksInBlocks: 59 },
  ] } };
  api.answers["/api/wallet/transfer/preview"] = { status: 200, body: { draft: "d", address, amount: 10, fee: 5, total: 15, transactions: 1 } };
  await drawFresh(page, launcher.url, api, chainRecord({ state: "Node ready", walletExists: true, walletOpen: true, address }));
  await page.waitForSelector("#primaryQr svg");
  await page.click("#subaddressList button[aria-expanded]");
  assert.deepEqual(await seriousAccessibilityViolations(page), [], "receive");
  await page.click(".wallet-views [data-view=sendView]");
  assert.deepEqual(await seriousAccessibilityViolations(page), [], "send");
  await page.fill("#sendAddress", address);
  await page.fill("#sendAmount", "1");
  await page.click("#sendForm [type=submit]");
  await page.waitForSelector("#confirmSendForm:visible");
  assert.deepEqual(await seriousAccessibilityViolations(page), [], "confirmation");
  await page.click(".wallet-views [data-view=historyView]");
  await page.waitForSelector("#transferList > li");
  assert.deepEqual(await seriousAccessibilityViolations(page), [], "history");
}));

test("the Node tab's disk warning, pruning and limits, refused and unreadable", () => withAxePage(1280, async (page) => {
  const api = await mockApi(page, launcher.origin);
  const gib = 1024 ** 3;
  api.answers["/api/node"] = { status: 200, body: {
    dataBytes: 2 * gib, freeBytes: 3 * gib, diskWarningBytes: 5 * gib, diskStopBytes: gib, prune: false,
    settingsError: "node settings are unreadable; choose them again", firstOpening: true, restarting: true,
  } };
  api.answers["/api/node/settings"] = { status: 409, body: { error: "the node is already restarting; wait for it" } };
  await drawFresh(page, launcher.url, api, chainRecord({ state: "Node ready" }));
  await page.waitForSelector("#diskBanner:visible");
  await page.click("nav button[data-tab=node]");
  await page.waitForSelector("#pruneForm:visible");
  await page.click("#pruneForm [type=submit]");
  await page.fill("#limitUp", "64");
  await page.click("#limitsForm [type=submit]");
  await page.waitForSelector("#limitsForm [role=alert]:visible");
  assert.deepEqual(await seriousAccessibilityViolations(page), [], "offer, warning, refusal");
  await page.click("#pruneDecline");
  await page.click("#pruneNow");
  assert.deepEqual(await seriousAccessibilityViolations(page), [], "prune now");
}, { expectedStatuses: [409] }));

// Read through the browser's accessibility tree, as assistive technology reads it.
const mainLandmarks = (page) => page.getByRole("main").count();
const progressBar = (page, name) => page.getByRole("progressbar", { name, exact: true }).evaluate((bar) =>
  ["aria-valuemin", "aria-valuemax", "aria-valuenow"].map((attribute) => bar.getAttribute(attribute)));

test("one main landmark in every view, even when the stylesheet is missing", async () => {
  for (const stylesheet of [true, false]) {
    const scene = stylesheet ? "with the stylesheet" : "without the stylesheet";
    await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
      if (!stylesheet) {
        await page.route(launcher.origin + "/app.css", (route) => route.fulfill({ status: 200, contentType: "text/css", body: "" }));
      }
      await draw(managerRecord({ chains: [catalogChain()] }));
      assert.equal(await mainLandmarks(page), 1, `library ${scene}`);
      await draw(managerRecord({ view: "chain", active: chainRecord() }));
      assert.equal(await mainLandmarks(page), 1, `chain view ${scene}`);
      await page.click("#shutdown");
      await page.click("#confirmQuit");
      await page.waitForSelector(".closed");
      assert.equal(await mainLandmarks(page), 1, `stopped screen ${scene}`);
    });
  }
});

test("the synchronisation and download bars are progress bars that follow the records", async () => {
  await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
    const sync = () => progressBar(page, "Blockchain synchronisation");
    await draw(chainRecord({ height: 250, targetHeight: 1000, peers: 2 }));
    assert.deepEqual(await sync(), ["0", "100", "25"]);
    // The same page, one poll later.
    api.status = chainRecord({ height: 1000, targetHeight: 0, peers: 2, synchronized: true });
    await page.waitForFunction(() => document.getElementById("stateDetail").textContent === "Verified locally and ready.");
    assert.deepEqual(await sync(), ["0", "100", "100"]);

    const download = () => progressBar(page, "Installing Abc Chain");
    await draw(managerRecord({ busy: true, action: "Installing Abc Chain", downloadedBytes: 1024, totalBytes: 4096, chains: [catalogChain()] }));
    assert.deepEqual(await download(), ["0", "100", "25"]);
    api.status = managerRecord({ busy: true, action: "Installing Abc Chain", downloadedBytes: 3072, totalBytes: 4096, chains: [catalogChain()] });
    await page.waitForFunction(() => document.getElementById("downloadAmount").textContent === "3.0 KB of 4.0 KB");
    assert.deepEqual(await download(), ["0", "100", "75"]);
    // An unknown total makes the bar indeterminate: no value at all.
    api.status = managerRecord({ busy: true, action: "Installing Abc Chain", chains: [catalogChain()] });
    await page.waitForFunction(() => document.getElementById("downloadAmount").textContent === "");
    assert.deepEqual(await download(), ["0", "100", null]);
  });
});

test("the focus outline of the section tabs is whole on narrow screens", async () => {
  await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
    await draw(chainRecord());
    for (const width of [760, 430]) {
      await page.setViewportSize({ width, height: 900 });
      await page.focus("nav .nav[data-tab=wallet]");
      for (const tab of ["wallet", "mine", "node"]) {
        // Where the outline reaches beyond the tab's edge, against the part of the tab row that shows.
        const reach = await page.evaluate(() => {
          const tab = document.activeElement;
          const row = tab.parentElement;
          const style = getComputedStyle(tab);
          const extent = parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth);
          const box = tab.getBoundingClientRect();
          const rowBox = row.getBoundingClientRect();
          const left = rowBox.left + row.clientLeft;
          const top = rowBox.top + row.clientTop;
          return {
            tab: tab.dataset.tab,
            outline: style.outlineStyle,
            cut: box.left - extent < left || box.top - extent < top ||
              box.right + extent > left + row.clientWidth || box.bottom + extent > top + row.clientHeight,
          };
        });
        assert.deepEqual(reach, { tab, outline: "solid", cut: false }, `${width} px`);
        await page.keyboard.press("Tab");
      }
    }
  });
});
