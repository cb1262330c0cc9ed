// axe-core over both views, the dialog and the stopped screen; the contexts here bypass the
// page's policy only so that axe can be injected.
"use strict";

const assert = require("node:assert/strict");
const { after, before, test } = require("node:test");
const { startLauncher } = require("./support/launcher");
const { launchBrowser, guardedPage, firstStatusDrawn, seriousAccessibilityViolations } = require("./support/browser");
const { catalogChain, managerRecord, mockApi, drawFresh } = require("./support/mock_api");

let browser;
let launcher;
before(async () => {
  browser = await launchBrowser();
  launcher = await startLauncher();
});
after(async () => {
  await browser?.close();
  await launcher?.stop();
});

async function withAxePage(width, body) {
  const session = await guardedPage(browser, { origin: launcher.origin, width, bypassCSP: true });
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
      catalogChain({ id: "zed", ticker: "ZED", available: false }),
    ];
    await drawFresh(page, launcher.url, api, managerRecord({
      busy: true, action: "Installing Abc Chain", downloadedBytes: 1024, totalBytes: 4096, catalogSource: "live", chains,
    }));
    assert.deepEqual(await seriousAccessibilityViolations(page), [], "busy library");
    await drawFresh(page, launcher.url, api, managerRecord({ catalogError: "could not load a verified chain catalog: offline" }));
    assert.deepEqual(await seriousAccessibilityViolations(page), [], "empty library");
    await page.click("#quitManager");
    await page.waitForSelector(".closed");
    assert.deepEqual(await seriousAccessibilityViolations(page), [], "stopped screen");
  }));
}
