// The wallet screens and the truth about the engines against the real launcher and the simulated
// engines: a restore by Enter, a replace that keeps the old wallet's files, a node killed under a
// mining page (a packaged chain's launcher ends with it, a manager keeps the chain to restart), a
// launcher that quits under a second tab, and a power change that reaches the node. The manager's
// test runs a publisher on the test build's port, so not beside the launcher's own manager tests.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, before, test } = require("node:test");
const { enginesOf, startLauncher } = require("./support/launcher");
const { ManagerWorld } = require("./support/manager");
const { launchBrowser, guardedPage, firstStatusDrawn, waitForText, waitForToast, patience } = require("./support/browser");
const { createWallet, startMining, walletPassword } = require("./support/wallet");

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// A launcher with a page on its dashboard, its node ready; `body` gets both and the session.
async function withLauncher(options, body) {
  const launcher = await startLauncher();
  const session = await guardedPage(browser, { origin: launcher.origin, ...options });
  try {
    await session.page.goto(launcher.url);
    await firstStatusDrawn(session.page);
    await waitForText(session.page, "state", "Node ready");
    await body(launcher, session.page, session);
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
    await launcher.stop();
  }
}

// The paths of the API requests the page sends from now on.
function recordApiPosts(page) {
  const posts = [];
  page.on("request", (request) => {
    if (request.method() === "POST") posts.push(new URL(request.url()).pathname);
  });
  return posts;
}

test("a restore by Enter gives the restored wallet, and a replace keeps the old wallet's files aside", async () => {
  let first;
  await withLauncher({}, async (launcher, page) => { first = await createWallet(page); });

  // Replace: a second wallet's files move aside for the first one's words.
  await withLauncher({}, async (launcher, page) => {
    const second = await createWallet(page);
    assert.notEqual(second.address, first.address);
    const walletDirectory = path.join(launcher.directory, "data", "wallet");
    const secondKeys = fs.readFileSync(path.join(walletDirectory, "primary.keys"));
    await page.click("#showReplace");
    await page.click("#confirmReplace");
    await page.fill("#seed", first.words.join(" "));
    await page.fill("#restorePassword", walletPassword);
    await page.press("#restorePassword", "Enter");
    await waitForToast(page, "Wallet restored and scanning");
    await waitForText(page, "address", first.address);
    const aside = fs.readdirSync(walletDirectory).filter((name) => /^replaced-\d{8}T\d{6}Z$/.test(name));
    assert.equal(aside.length, 1, fs.readdirSync(walletDirectory).join(", "));
    assert.deepEqual(fs.readFileSync(path.join(walletDirectory, aside[0], "primary.keys")), secondKeys);
    assert.equal(await page.isVisible("#restoreForm"), false);
  });

  // Restore on a fresh computer, Enter pressed in the restore form's own password field.
  await withLauncher({}, async (launcher, page) => {
    const posts = recordApiPosts(page);
    await page.click("#showRestore");
    await page.fill("#seed", first.words.join(" "));
    await page.fill("#restorePassword", walletPassword);
    await page.press("#restorePassword", "Enter");
    await waitForToast(page, "Wallet restored and scanning");
    await page.waitForSelector("#walletOpen:not(.hidden)");
    await waitForText(page, "address", first.address);
    assert.deepEqual(posts, ["/api/wallet/restore"]);
    assert.equal(await page.evaluate(() => document.getElementById("seedDialog").open), false);
  });
});

function killNode(launcher) {
  const nodes = enginesOf(launcher).filter((engine) => engine.node);
  assert.equal(nodes.length, 1, JSON.stringify(enginesOf(launcher)));
  process.kill(nodes[0].pid, "SIGKILL");
}

test("a packaged chain whose node is killed ends with its launcher, and the page says so", async () => {
  await withLauncher({ connectionsFail: true }, async (launcher, page) => {
    await createWallet(page);
    await startMining(page);
    killNode(launcher);
    await page.waitForSelector(".closed");
    assert.equal(await page.textContent(".closed h1"), "Lanvex is not running");
  });
});

test("a manager's chain whose node is killed shows none of its live numbers, and Restart brings it back", async () => {
  const world = await ManagerWorld.create();
  try {
    world.publishCatalogue([await world.packChain({ ticker: "ALD", name: "Alder Chain" })], 1);
    const launcher = await world.startManager();
    const session = await guardedPage(browser, { origin: launcher.origin });
    const { page } = session;
    try {
      await page.goto(launcher.url);
      await firstStatusDrawn(page);
      await page.getByRole("button", { name: "Install & open: Alder Chain", exact: true }).click();
      await page.waitForSelector("#chainApp", { state: "visible" });
      await waitForText(page, "state", "Node ready");
      await createWallet(page);
      await startMining(page);

      killNode(launcher);
      await waitForText(page, "state", "Needs attention");
      await page.waitForFunction(() => document.getElementById("stateDetail").textContent.endsWith(" See the engine logs on the Node tab."));
      const shown = await page.evaluate(() => ["peers", "hashrate", "miningState", "outlook", "safety"]
        .map((id) => document.getElementById(id).textContent));
      assert.deepEqual(shown, ["—", "—", "—", "—", "—"]);
      assert.deepEqual(await page.$$eval("#toggleMining, .power", (buttons) => buttons.map((button) => button.disabled)),
        [true, true, true, true]);

      await page.click("#restartChain");
      await page.waitForSelector("#managerApp", { state: "visible" });
      await page.waitForSelector("#chainApp", { state: "visible" });
      await waitForText(page, "state", "Node ready");
      assert.equal(enginesOf(launcher).filter((engine) => engine.node).length, 1);
      assert.deepEqual(session.problems, []);
    } finally {
      await session.close();
    }
  } finally {
    await world.close();
  }
});

test("a launcher that quits from one tab brings the notice to another", async () => {
  await withLauncher({}, async (launcher, page) => {
    const other = await guardedPage(browser, { origin: launcher.origin, connectionsFail: true });
    try {
      await other.page.goto(launcher.url);
      await firstStatusDrawn(other.page);
      await page.click("#shutdown");
      await page.click("#confirmQuit");
      await page.waitForSelector(".closed");
      assert.equal(await page.textContent(".closed h1"), "Lanvex stopped");
      assert.deepEqual(await launcher.exitedWithin(patience), { code: 0, signal: null }, launcher.log());

      await other.page.waitForSelector(".closed");
      assert.equal(await other.page.textContent(".closed h1"), "Lanvex is not running");
      assert.equal(await other.page.textContent(".closed p"), "Start Lanvex again to reopen its dashboard");
      assert.deepEqual(other.problems, []);
    } finally {
      await other.close();
    }
  });
});

// The threads the launcher allows on this machine: it leaves two processors free, and uses at
// most four.
function threadCeiling() {
  const processors = os.availableParallelism();
  return processors <= 2 ? 1 : Math.min(processors - 2, 4);
}

test("a power button while mining restarts the node's miner with the new thread count", async (t) => {
  await withLauncher({}, async (launcher, page) => {
    await createWallet(page);
    await page.click("nav button[data-tab=mine]");
    await waitForText(page, "toggleMining", "Start solo mining · 1 thread");
    await page.click("#toggleMining");
    await waitForToast(page, "Solo mining started");
    await waitForText(page, "toggleMining", "Stop solo mining");

    const inForce = Math.min(2, threadCeiling());
    t.diagnostic(`${os.availableParallelism()} processors: Balanced runs ${inForce} thread(s)`);
    await page.click(".power[data-threads='2']");
    await waitForToast(page, `Solo mining now uses ${inForce} thread${inForce === 1 ? "" : "s"}`);
    const nodeLog = fs.readFileSync(path.join(launcher.directory, "data", "node.log"), "utf8");
    const starts = nodeLog.match(/mining started with \d+ threads/g);
    assert.deepEqual(starts, ["mining started with 1 threads", `mining started with ${inForce} threads`]);
    assert.match(nodeLog, /mining stopped/);

    const history = await (await fetch(launcher.origin + "/api/history?after=0", {
      headers: { "X-Lanvex-Token": launcher.token, "X-Lanvex-Chain": launcher.chain.ticker },
    })).json();
    assert.equal(history.miningThreads, inForce);
    // The button of the count in force stays lit after a reload.
    await page.reload();
    await firstStatusDrawn(page);
    await page.click("nav button[data-tab=mine]");
    const lit = inForce === 2 ? "2" : "1";
    await page.waitForSelector(`.power[data-threads='${lit}'][aria-pressed=true]`);
  });
});
