// The chain dashboard against the real launcher in packaged-chain mode, with the simulated
// engines running at thirty times their speed.
"use strict";

const assert = require("node:assert/strict");
const { after, before, test } = require("node:test");
const fs = require("node:fs");
const path = require("node:path");
const { repositoryRoot, startLauncher } = require("./support/launcher");
const {
  launchBrowser, guardedPage, firstStatusDrawn, textOf, waitForText, waitForToast, screenshotWidths, patience,
} = require("./support/browser");

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Every file of desktop/ui, each served at its name (the page itself at "/").
const pageFiles = fs.readdirSync(path.join(repositoryRoot, "desktop", "ui"))
  .map((name) => (name === "index.html" ? "/" : "/" + name));

test("the page's files are small", async (t) => {
  const launcher = await startLauncher();
  try {
    let total = 0;
    for (const file of pageFiles) {
      const response = await fetch(launcher.origin + file);
      assert.equal(response.status, 200);
      const size = (await response.arrayBuffer()).byteLength;
      t.diagnostic(`${file} ${size} bytes`);
      total += size;
    }
    t.diagnostic(`page size: ${total} bytes (${(total / 1024).toFixed(1)} KiB)`);
    // 64 KiB held until the wallet screens learnt to replace a wallet, tell refusals beside their
    // forms, ask before Quit and cover a page whose launcher is gone; 72 KiB until the script
    // became modules, whose imports and opening lines take some 8 KiB more; 80 KiB until the
    // wallet's Receive, Send and History views, which take some 33 KiB; 112 KiB until the Node
    // tab's disk, pruning and bandwidth, some 11 KiB; 128 KiB until notifications (the button,
    // the amount switch, the reading of the chain's notices), some 7 KiB. The bound still catches
    // a page that grows by accident.
    assert.ok(total < 144 * 1024, `the page weighs ${total} bytes`);
  } finally {
    await launcher.stop();
  }
});

test("a whole session: node to ready, wallet, mining, quit", async (t) => {
  const launcher = await startLauncher();
  const session = await guardedPage(browser, { origin: launcher.origin });
  const { page } = session;
  try {
    await page.goto(launcher.url);
    await firstStatusDrawn(page);
    const firstStatus = await page.evaluate(() => performance.getEntriesByName("lanvex-first-status")[0].startTime);
    t.diagnostic(`navigation to first drawn status: ${firstStatus.toFixed(1)} ms`);

    // The token leaves the address bar and history at once.
    assert.equal(page.url(), launcher.origin + "/");
    assert.equal(await page.evaluate(() => window.location.search), "");
    const { chainName, ticker } = launcher.chain;
    assert.equal(await page.title(), `${chainName} Node`);
    assert.equal(await textOf(page, "brandTicker"), ticker);
    assert.equal(await textOf(page, "brandMark"), ticker[0]);
    assert.equal(await page.isVisible("#managerApp"), false);
    assert.equal(await page.isVisible("#allChains"), false);

    // Headline, detail line and orb follow the node; each state text it passes through is one of the five.
    const states = new Set();
    const known = ["Starting local node", "Finding peers", "Syncing blockchain", "Node ready"];
    const details = new Map([
      ["Searching for this chain’s verified seed and network peers…", "orb warn"],
      ["Downloading and checking blockchain history…", "orb warn"],
      ["Verified locally and ready.", "orb"],
    ]);
    const deadline = Date.now() + 30000;
    for (;;) {
      const view = await page.evaluate(() => ({
        state: document.getElementById("state").textContent,
        detail: document.getElementById("stateDetail").textContent,
        orb: document.getElementById("orb").className,
      }));
      states.add(view.state);
      assert.ok(known.includes(view.state), `unexpected state ${view.state}`);
      assert.equal(view.orb, details.get(view.detail), `orb for ${view.detail}`);
      if (view.state === "Node ready") break;
      assert.ok(Date.now() < deadline, `the node never got ready; states seen: ${[...states]}`);
      await page.waitForTimeout(100);
    }
    assert.equal(await textOf(page, "stateDetail"), "Verified locally and ready.");
    assert.equal(await textOf(page, "safety"), "Ready: connected and synchronized");
    assert.equal(await page.evaluate(() => document.getElementById("syncBar").style.width), "100%");
    assert.match(await textOf(page, "height"), /^[\d,]+$/);
    const token = new URL(launcher.url).searchParams.get("token");
    const record = await (await fetch(launcher.origin + "/api/status", { headers: { "X-Lanvex-Token": token } })).json();
    assert.match(record.platform, /^[a-z0-9]+\/[a-z0-9]+$/);
    assert.equal(await textOf(page, "platform"), record.platform);
    assert.equal(await textOf(page, "seedNodes"), launcher.chain.seedNodes.join(", "));
    assert.equal(await textOf(page, "walletTitle"), "Create or restore");
    assert.equal(await textOf(page, "toggleMining"), "Waiting for node and wallet");
    assert.equal(await page.isDisabled("#toggleMining"), true);

    // Create a wallet: the words show once and leave the page when the dialog closes.
    await page.fill("#newPassword", "correct horse battery");
    await page.click("#newWalletActions button[type=submit]");
    await page.waitForSelector("#seedDialog[open]");
    const words = (await textOf(page, "createdSeed")).trim().split(/\s+/);
    assert.equal(words.length, 25);
    assert.equal(await page.inputValue("#newPassword"), "");
    assert.equal(await page.isDisabled("#closeSeed"), true);
    await page.check("#seedSaved");
    assert.equal(await page.isDisabled("#closeSeed"), false);
    await page.uncheck("#seedSaved");
    assert.equal(await page.isDisabled("#closeSeed"), true);
    await page.check("#seedSaved");
    await screenshotWidths(page, "dialog");
    await page.click("#closeSeed");
    assert.equal(await page.evaluate(() => document.getElementById("seedDialog").open), false);
    assert.equal(await textOf(page, "createdSeed"), "");

    // The wallet panel shows the address and balances.
    await page.waitForSelector("#walletOpen:not(.hidden)");
    assert.equal(await page.isVisible("#walletClosed"), false);
    assert.notEqual(await textOf(page, "address"), "—");
    assert.match(await textOf(page, "totalBalance"), new RegExp(`^\\d+\\.\\d{4} ${ticker}$`));
    assert.match(await textOf(page, "availableBalance"), new RegExp(`^\\d+\\.\\d{4} ${ticker}$`));
    assert.equal(await textOf(page, "receiveTicker"), ticker);
    await screenshotWidths(page, "chain-ready-wallet");

    // A reload keeps the dashboard: the tab kept its token, the address bar stays clean.
    const address = await textOf(page, "address");
    await page.reload();
    await firstStatusDrawn(page);
    assert.equal(page.url(), launcher.origin + "/");
    await page.waitForSelector("#walletOpen:not(.hidden)");
    assert.equal(await textOf(page, "address"), address);

    // The power buttons change the mining button's text at once, before any refresh.
    await page.click("nav button[data-tab=mine]");
    assert.equal(await page.isVisible("#mine"), true);
    assert.equal(await page.isVisible("#wallet"), false);
    assert.deepEqual(await page.$$eval("nav .nav", (buttons) => buttons.map((button) => [button.className, button.ariaPressed])), [
      ["nav", "false"], ["nav active", "true"], ["nav", "false"],
    ]);
    await waitForText(page, "toggleMining", "Start solo mining · 1 thread");
    const textsAfterClicks = await page.evaluate(() => {
      const read = (selector) => {
        document.querySelector(selector).click();
        return document.getElementById("toggleMining").textContent;
      };
      return [read("#maximumPower"), read(".power[data-threads='2']"), read("#maximumPower")];
    });
    assert.deepEqual(textsAfterClicks, [
      "Start solo mining · 4 threads", "Start solo mining · 2 threads", "Start solo mining · 4 threads",
    ]);
    assert.deepEqual(await page.$$eval(".power", (buttons) => buttons.map((button) => [button.dataset.threads, button.className, button.ariaPressed])), [
      ["1", "power", "false"], ["2", "power", "false"], ["4", "power active", "true"],
    ]);

    // Start and stop mining, each with its toast.
    await page.click("#toggleMining");
    await waitForToast(page, "Solo mining started");
    await waitForText(page, "toggleMining", "Stop solo mining");
    await waitForText(page, "miningState", "solo mining");
    await page.waitForFunction(() => document.getElementById("hashrate").textContent !== "0 H/s");
    assert.match(await textOf(page, "hashrate"), /^\d+ H\/s$|^\d+\.\d\d kH\/s$/);
    await screenshotWidths(page, "chain-mining");
    await page.click("#toggleMining");
    await waitForToast(page, "Mining stopped");
    await waitForText(page, "toggleMining", "Start solo mining · 4 threads");
    await waitForText(page, "miningState", "not mining");

    // Quit, once confirmed: the stopped screen replaces the page and the launcher ends cleanly.
    await page.click("#shutdown");
    await page.click("#confirmQuit");
    await page.waitForSelector(".closed");
    assert.equal(await page.evaluate(() => document.body.children.length), 1);
    assert.equal(await page.textContent(".closed h1"), "Lanvex stopped");
    assert.equal(await page.textContent(".closed p"), "You can close this tab.");
    const exit = await launcher.exitedWithin(patience);
    assert.deepEqual(exit, { code: 0, signal: null }, launcher.log());
    // Nothing changes after the stop, although the server is gone.
    await page.waitForTimeout(2500);
    assert.equal(await page.evaluate(() => document.body.textContent.trim()), "Lanvex stoppedYou can close this tab.");

    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
    await launcher.stop();
  }
});

test("without a token, or with one of an earlier run, the page says how to get back and asks nothing", async () => {
  const launcher = await startLauncher();
  const session = await guardedPage(browser, { origin: launcher.origin, expectedStatuses: [401] });
  const { page } = session;
  const asked = [];
  page.on("request", (request) => { if (request.url().includes("/api/")) asked.push(request.url()); });
  try {
    for (const address of [launcher.origin + "/", launcher.origin + "/?token=" + "0".repeat(launcher.token.length)]) {
      await page.goto(address);
      await page.waitForSelector(".closed");
      assert.equal(await page.textContent(".closed h1"), "This tab has no access to Lanvex");
      assert.equal(await page.textContent(".closed p"), "Open Lanvex again to reach its dashboard");
      assert.deepEqual(await page.evaluate(() => window.__toasts), []);
    }
    // Only the refused token's one status request.
    assert.deepEqual(asked, [launcher.origin + "/api/status"]);
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
    await launcher.stop();
  }
});
