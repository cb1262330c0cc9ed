// How long the page keeps going, against status answers that the test gives: where its token
// comes from and where it is kept, a token the launcher refuses, and a launcher that stops
// answering.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { shareBrowserAndLauncher } = require("./support/suite");
const { firstStatusDrawn } = require("./support/browser");
const { chainRecord, waitUntil, withMockedPage } = require("./support/mock_api");

let browser;
let launcher;
shareBrowserAndLauncher((started) => ({ browser, launcher } = started));

const ready = chainRecord({ state: "Node ready", peers: 3, synchronized: true, walletExists: true, walletOpen: true, mining: true });
// The whole body: each child's class and the texts of its own children.
const finalScreen = (page) => page.evaluate(() => [...document.body.children]
  .map((child) => [child.className, ...[...child.children].map((part) => part.textContent)]));
const notRunning = [["closed", "Lanvex is not running", "Start Lanvex again to reopen its dashboard"]];
const noAccess = [["closed", "This tab has no access to Lanvex", "Open Lanvex again to reach its dashboard"]];
// Long enough for a poll that should not come.
const onePoll = 2500;

test("the token is kept for this tab alone, and a page without one or with a refused one says how to get back", async () => {
  await withMockedPage(browser, launcher, { expectedStatuses: [401] }, async (page, api, draw) => {
    await draw(ready);
    assert.equal(page.url(), launcher.origin + "/");
    assert.deepEqual(await page.evaluate(() => [Object.entries(sessionStorage), localStorage.length, document.cookie]),
      [[["lanvex-token", launcher.token]], 0, ""]);

    // A token the launcher refuses (an earlier run's): the notice, once, and no more polls.
    api.status = () => ({ status: 401, body: "unauthorized", contentType: "text/plain" });
    await page.goto(launcher.origin + "/?token=stale");
    await page.waitForSelector(".closed");
    assert.deepEqual(await finalScreen(page), noAccess);
    const asked = api.statusRequests;
    await page.waitForTimeout(onePoll);
    assert.equal(api.statusRequests, asked);
    assert.deepEqual(await page.evaluate(() => window.__toasts), []);
    // The refused token is forgotten, so the tab has none at all now.
    api.status = ready;
    await page.goto(launcher.origin + "/");
    await page.waitForSelector(".closed");
    assert.deepEqual(await finalScreen(page), noAccess);
    await page.waitForTimeout(onePoll);
    assert.equal(api.statusRequests, asked);
  });
});

test("three failed polls in a row cover the page; an answer between them starts the count again", async () => {
  await withMockedPage(browser, launcher, { expectedStatuses: [500, 502], connectionsFail: true }, async (page, api, draw) => {
    const gone = "no answer";
    const proxyError = { status: 502, body: "<html>Bad gateway</html>", contentType: "text/html" };
    // A JSON refusal is the launcher's own answer, and no sign of it having gone.
    const refusal = { status: 500, body: { error: "status not ready" } };
    const answers = [gone, refusal, gone, proxyError, { status: 200, body: ready }, gone, proxyError, gone];
    await draw(ready);
    const first = api.statusRequests;
    api.status = () => answers[api.statusRequests - first - 1] ?? gone;
    await page.waitForSelector(".closed");
    assert.deepEqual(await finalScreen(page), notRunning);
    assert.equal(api.statusRequests - first, answers.length, "the page gave up at the first third failure in a row");
    await page.waitForTimeout(onePoll);
    assert.equal(api.statusRequests - first, answers.length);
    // Only the refusal was worth a toast.
    assert.deepEqual(await page.evaluate(() => window.__toasts.map((toast) => toast.text)), ["status not ready"]);
  });
});

test("a Quit whose answer never comes covers the page: the launcher went without a word", async () => {
  await withMockedPage(browser, launcher, { connectionsFail: true }, async (page, api, draw) => {
    await draw(ready);
    api.answers["/api/shutdown"] = () => "no answer";
    await page.click("#shutdown");
    await page.click("#confirmQuit");
    await page.waitForSelector(".closed");
    assert.deepEqual(await finalScreen(page), notRunning);
  });
});

test("a reload in the tab keeps the dashboard with the kept token", async () => {
  await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
    await draw(ready);
    const tokens = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/status")) tokens.push(request.headers()["x-lanvex-token"]);
    });
    await page.reload();
    await firstStatusDrawn(page);
    assert.equal(await page.isVisible("#chainApp"), true);
    await waitUntil(() => tokens.length > 0);
    assert.deepEqual([...new Set(tokens)], [launcher.token]);
  });
});
