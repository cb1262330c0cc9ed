// The page's actions against API answers that the test gives: what the page posts, and what
// happens when an answer arrives after the page has stopped.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { shareBrowserAndLauncher } = require("./support/suite");
const { waitForToast } = require("./support/browser");
const { chainRecord, managerRecord, waitUntil, withMockedPage } = require("./support/mock_api");

let browser;
let launcher;
shareBrowserAndLauncher((started) => ({ browser, launcher } = started));

const readyToMine = chainRecord({ state: "Node ready", walletExists: true, walletOpen: true, peers: 3, synchronized: true, height: 10, targetHeight: 10 });

test("the mining button posts the thread count of the chosen power, and stops with an empty body", async () => {
  await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
    await draw(readyToMine);
    await page.click("nav button[data-tab=mine]");
    for (const [power, threads] of [["Maximum", 4], ["Balanced", 2], ["Quiet", 1]]) {
      await page.click(`.power:has(strong:text-is("${power}"))`);
      api.posts.length = 0;
      await page.click("#toggleMining");
      await waitUntil(() => api.posts.length === 1);
      assert.deepEqual(api.posts.map((post) => [post.path, JSON.parse(post.body)]), [["/api/mining/start", { threads }]], power);
    }

    await draw({ ...readyToMine, mining: true });
    await page.click("nav button[data-tab=mine]");
    api.posts.length = 0;
    await page.click("#toggleMining");
    await waitUntil(() => api.posts.length === 1);
    assert.deepEqual(api.posts.map((post) => [post.path, post.body]), [["/api/mining/stop", "{}"]]);
    await waitForToast(page, "Mining stopped");
  });
});

test("answers and toast timers that come after Quit change nothing and raise no error", async () => {
  await withMockedPage(browser, launcher, { expectedStatuses: [500] }, async (page, api, draw) => {
    await draw(readyToMine);
    await page.click("nav button[data-tab=mine]");
    // A toast whose hide timer is still pending when the page stops.
    await page.click("#toggleMining");
    await waitForToast(page, "Solo mining started");

    // Two more actions held in flight across the stop: one will succeed and one fail.
    const held = [];
    const hold = () => new Promise((resolve) => { held.push(resolve); });
    api.answers["/api/mining/start"] = hold;
    api.answers["/api/wallet/words"] = hold;
    await page.click("#toggleMining");
    await page.click("nav button[data-tab=wallet]");
    await page.click("#showWords");
    await page.fill("#wordsPassword", "the wallet password");
    await page.press("#wordsPassword", "Enter");
    await waitUntil(() => held.length === 2);
    await page.click("#shutdown");
    await page.click("#confirmQuit");
    await page.waitForSelector(".closed");

    const answered = Promise.all([["/api/mining/start", 200], ["/api/wallet/words", 500]].map(([path, status]) =>
      page.waitForResponse((response) => response.url().endsWith(path) && response.status() === status)));
    held[0]({ status: 200, body: { ok: true } });
    held[1]({ status: 500, body: { error: "the wallet is busy" } });
    await answered;
    // Past the hide time of the toast shown before the stop.
    await page.waitForTimeout(3500);
    assert.equal(await page.evaluate(() => document.body.textContent.trim()), "Lanvex stoppedYou can close this tab.");
  });
});

test("every chain action names the chain the page shows, and the manager's own actions name none", async () => {
  await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
    const showing = (ticker, fields) => managerRecord({ view: "chain", active: chainRecord({ ...fields, ticker }) });
    await draw(showing("ALD", { walletExists: true }));
    await page.fill("#openPassword", "a good password");
    await page.click("#openWalletActions button[type=submit]");
    await waitUntil(() => api.posts.length === 1);

    api.status = showing("ALD", readyToMine);
    await page.click("nav button[data-tab=mine]");
    await page.waitForSelector("#toggleMining:not([disabled])");
    await page.click("#toggleMining");
    await waitUntil(() => api.posts.length === 2);

    // Another chain opened meanwhile (from another tab, say): the next status shows it, and the
    // page names it from then on.
    api.status = showing("BRC", readyToMine);
    await page.waitForFunction(() => document.getElementById("brandTicker").textContent === "BRC");
    await page.click("#toggleMining");
    await page.click("#allChains");
    await waitUntil(() => api.posts.length === 4);
    assert.deepEqual(api.posts.map((post) => [post.path, post.chain]), [
      ["/api/wallet/open", "ALD"], ["/api/mining/start", "ALD"], ["/api/mining/start", "BRC"], ["/api/chain/back", undefined],
    ]);
  });
});
