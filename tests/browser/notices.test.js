// The chain's notices as browser notifications: the button that asks the browser only when it is
// pressed, what a refused permission says, the amount switch, and the notices themselves, first
// against answers the test gives (where numbering starts, what a reload shows), then against the
// real launcher, whose miner finds blocks.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { shareBrowserAndLauncher } = require("./support/suite");
const { guardedPage, firstStatusDrawn, screenshotWidths, textOf, waitForText, waitForToast } = require("./support/browser");
const { chainRecord, waitUntil, withMockedPage } = require("./support/mock_api");
const { createWallet, startMining } = require("./support/wallet");

let browser;
let launcher;
shareBrowserAndLauncher((started) => ({ browser, launcher } = started));

// Runs in the page before its own scripts: records every notification the page makes and every
// time it asks for leave. Without `permission` the browser's own permission stands (the test
// grants it through the context); with it, the browser is played: it starts with that permission
// and answers a request with `answer`, which it keeps across a reload as a browser does. `absent`
// plays a browser without notifications.
function captureNotifications({ permission = null, answer = "granted", absent = false } = {}) {
  window.__notifications = [];
  window.__permissionRequests = 0;
  if (absent) {
    delete window.Notification;
    return;
  }
  const Real = window.Notification;
  let played = permission === null ? null : sessionStorage.getItem("played-permission") ?? permission;
  window.Notification = class {
    constructor(title, options = {}) {
      window.__notifications.push({ title, body: options.body, tag: options.tag });
    }
    static get permission() {
      return played === null ? Real.permission : played;
    }
    static requestPermission() {
      window.__permissionRequests += 1;
      if (played === null) return Real.requestPermission();
      played = answer;
      sessionStorage.setItem("played-permission", played);
      return Promise.resolve(played);
    }
  };
}

const notifications = (page) => page.evaluate(() => window.__notifications);
const permissionRequests = (page) => page.evaluate(() => window.__permissionRequests);
const shown = (page, id) => page.$eval("#" + id, (element) => !element.hidden && element.getClientRects().length > 0);
const sectionShown = (page) => page.waitForFunction(() => !document.getElementById("noticeSettings").hidden);
const readyChain = chainRecord({ state: "Node ready", peers: 3, synchronized: true, height: 1200, walletExists: true, walletOpen: true });

// Answers GET /api/notices from `held` ({latest, notices}), recording each `after` asked for.
function noticesFrom(api, held) {
  api.noticeRequests = [];
  api.answers["/api/notices"] = (request) => {
    const after = Number(new URL(request.url()).searchParams.get("after"));
    api.noticeRequests.push({ after, chain: request.headers()["x-lanvex-chain"] });
    return { status: 200, body: { latest: held.latest, notices: held.notices.filter((notice) => notice.id > after) } };
  };
  api.answers["/api/notice-settings"] = { status: 200, body: { showAmounts: false } };
}

const notice = (id, kind, title, body) => ({ id, kind, title, body });

test("the button asks the browser only when pressed, and notices then show once, from the latest on", async () => {
  await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
    await page.context().addInitScript(captureNotifications, { permission: "default", answer: "granted" });
    const held = { latest: 5, notices: [notice(4, "block", "Block found", "Demo Chain: your miner found a block."),
      notice(5, "payment", "Payment received", "Demo Chain: a payment reached your wallet.")] };
    noticesFrom(api, held);
    await draw(readyChain);
    await sectionShown(page);
    assert.equal(await textOf(page, "turnOnNotices"), "Turn on notifications");
    assert.equal(await shown(page, "noticesBlocked"), false);
    // Polls go by, and nothing is asked of the browser or of the launcher's notices.
    const polled = api.statusRequests;
    await waitUntil(() => api.statusRequests >= polled + 3);
    assert.equal(await permissionRequests(page), 0);
    assert.deepEqual(api.noticeRequests, []);
    await screenshotWidths(page, "notifications-off");

    await page.click("#turnOnNotices");
    await waitForText(page, "turnOnNotices", "Notifications are on");
    assert.equal(await permissionRequests(page), 1);
    assert.equal(await page.isDisabled("#turnOnNotices"), true);
    // The first reading only takes the latest: what came before is old.
    await waitUntil(() => api.noticeRequests.length >= 2);
    assert.deepEqual(api.noticeRequests.slice(0, 2), [{ after: 0, chain: "DMO" }, { after: 5, chain: "DMO" }]);
    assert.deepEqual(await notifications(page), []);

    held.notices.push(notice(6, "block", "Block found", "Demo Chain: your miner found a block: 2 DMO"),
      notice(7, "attention", "The node needs attention", "Demo Chain: local node stopped"));
    held.latest = 7;
    await page.waitForFunction(() => window.__notifications.length === 2);
    assert.deepEqual(await notifications(page), [
      { title: "Block found", body: "Demo Chain: your miner found a block: 2 DMO", tag: "DMO:6" },
      { title: "The node needs attention", body: "Demo Chain: local node stopped", tag: "DMO:7" },
    ]);
    await waitUntil(() => api.noticeRequests.some((request) => request.after === 7));
    await screenshotWidths(page, "notifications-on");

    // A reload asks after the last one taken and shows none again.
    const before = api.noticeRequests.length;
    await page.reload();
    await firstStatusDrawn(page);
    await waitUntil(() => api.noticeRequests.length >= before + 2);
    assert.ok(api.noticeRequests.slice(before).every((request) => request.after === 7), JSON.stringify(api.noticeRequests));
    assert.deepEqual(await notifications(page), []);

    // A launcher whose numbers start afresh is followed from its new latest.
    held.latest = 2;
    held.notices = [notice(1, "block", "Block found", "x"), notice(2, "block", "Block found", "y")];
    await waitUntil(() => api.noticeRequests.some((request) => request.after === 2));
    held.notices.push(notice(3, "payment", "Payment received", "Demo Chain: 1.25 DMO received."));
    held.latest = 3;
    await page.waitForFunction(() => window.__notifications.length === 1);
    assert.deepEqual(await notifications(page), [{ title: "Payment received", body: "Demo Chain: 1.25 DMO received.", tag: "DMO:3" }]);
  });
});

test("a refused permission says how to allow it, and a browser without notifications shows no button", async () => {
  await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
    await page.context().addInitScript(captureNotifications, { permission: "default", answer: "denied" });
    noticesFrom(api, { latest: 0, notices: [] });
    await draw(readyChain);
    await sectionShown(page);
    await page.click("#turnOnNotices");
    await page.waitForFunction(() => !document.getElementById("noticesBlocked").hidden);
    assert.match(await textOf(page, "noticesBlocked"), /To allow them, open the site settings .* set Notifications to Allow/);
    assert.equal(await shown(page, "turnOnNotices"), false);
    await screenshotWidths(page, "notifications-blocked");
    assert.deepEqual(api.noticeRequests, []);
  });
  await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
    await page.context().addInitScript(captureNotifications, { absent: true });
    noticesFrom(api, { latest: 0, notices: [] });
    await draw(readyChain);
    await sectionShown(page);
    assert.equal(await shown(page, "turnOnNotices"), false);
    assert.equal(await shown(page, "noticesBlocked"), false);
    // The launcher's own notices (the tray icon's) follow the switch all the same.
    assert.equal(await shown(page, "showAmounts"), true);
  });
});

test("the amount switch shows the launcher's choice and keeps a refused change from showing", async () => {
  await withMockedPage(browser, launcher, { expectedStatuses: [500] }, async (page, api, draw) => {
    noticesFrom(api, { latest: 0, notices: [] });
    let kept = false;
    let refuse = false;
    api.answers["/api/notice-settings"] = (request) => {
      if (request.method() === "GET") return { status: 200, body: { showAmounts: kept } };
      if (refuse) return { status: 500, body: { error: "the notice settings could not be saved: disk full" } };
      kept = JSON.parse(request.postData()).showAmounts;
      return { status: 200, body: { showAmounts: kept } };
    };
    await draw(readyChain);
    await sectionShown(page);
    assert.equal(await page.isChecked("#showAmounts"), false);
    await page.check("#showAmounts");
    await waitForToast(page, "Notifications will show amounts");
    assert.equal(kept, true);
    refuse = true;
    await page.click("#showAmounts");
    await waitForToast(page, "the notice settings could not be saved: disk full");
    await page.waitForFunction(() => !document.getElementById("showAmounts").disabled);
    assert.equal(await page.isChecked("#showAmounts"), true);
    refuse = false;
    await page.reload();
    await firstStatusDrawn(page);
    await sectionShown(page);
    assert.equal(await page.isChecked("#showAmounts"), true);
  });
});

test("the real launcher's found block is one notification, none again after a reload, and the switch adds the amount", async () => {
  const session = await guardedPage(browser, { origin: launcher.origin });
  try {
    const { page, context } = session;
    await context.grantPermissions(["notifications"], { origin: launcher.origin });
    await context.addInitScript(captureNotifications);
    const noticeAnswers = [];
    page.on("response", (response) => {
      if (new URL(response.url()).pathname === "/api/notices") noticeAnswers.push(response.status());
    });
    await page.goto(launcher.url);
    await firstStatusDrawn(page);
    await waitForText(page, "state", "Node ready");
    await sectionShown(page);
    assert.equal(await textOf(page, "turnOnNotices"), "Notifications are on");
    await createWallet(page);
    const chainName = launcher.chain.chainName;

    // No network blocks meanwhile: each block is the miner's.
    launcher.setFaults("LANVEX_SIM_NODE_BLOCK_SECONDS=1000000\n");
    await startMining(page);
    await page.waitForFunction(() => window.__notifications.length >= 1);
    await page.click("#toggleMining");
    await waitForToast(page, "Mining stopped");
    // Once the miner has stopped, every block it found is one notification, taken by the page.
    const taken = () => page.evaluate((ticker) => Number(localStorage.getItem("lanvex-notices-taken:" + ticker)),
      launcher.chain.ticker);
    const minedBlocks = () => page.evaluate(async (token) => {
      const answer = await (await fetch("/api/wallet/transfers?page=1", { headers: { "X-Lanvex-Token": token } })).json();
      return answer.transfers.filter((transfer) => transfer.kind === "mined").length;
    }, launcher.token);
    const mined = await minedBlocks();
    assert.ok(mined >= 1);
    await page.waitForFunction(([ticker, count]) => Number(localStorage.getItem("lanvex-notices-taken:" + ticker)) === count,
      [launcher.chain.ticker, mined]);
    const shownNow = await notifications(page);
    assert.equal(shownNow.length, mined);
    assert.equal(new Set(shownNow.map((shownNotice) => shownNotice.tag)).size, mined);
    for (const shownNotice of shownNow) {
      assert.equal(shownNotice.title, "Block found");
      assert.equal(shownNotice.body, chainName + ": your miner found a block.");
    }

    const answered = noticeAnswers.length;
    await page.reload();
    await firstStatusDrawn(page);
    await waitUntil(() => noticeAnswers.length >= answered + 2);
    assert.deepEqual(await notifications(page), []);

    await sectionShown(page);
    await page.check("#showAmounts");
    await waitForToast(page, "Notifications will show amounts");
    await startMining(page);
    await page.waitForFunction(() => window.__notifications.length >= 1);
    await page.click("#toggleMining");
    await waitForToast(page, "Mining stopped");
    const [withAmount] = await notifications(page);
    assert.equal(withAmount.title, "Block found");
    assert.match(withAmount.body, new RegExp("^" + chainName + ": your miner found a block: \\d+(\\.\\d+)? " + launcher.chain.ticker + "$"));
    assert.equal(withAmount.tag, launcher.chain.ticker + ":" + (mined + 1));
    assert.equal(await taken() > mined, true);
    await screenshotWidths(page, "notifications-mining");
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
  }
});
