// What the chain dashboard tells beyond the status record, against the real launcher and the
// simulated engines: the recovery words again, the mining outlook, the half-hour charts, the time
// left to synchronise and the engines' logs.
"use strict";

const assert = require("node:assert/strict");
const { after, before, test } = require("node:test");
const { startLauncher } = require("./support/launcher");
const {
  launchBrowser, guardedPage, firstStatusDrawn, textOf, waitForText, waitForToast, screenshotWidths, patience,
} = require("./support/browser");

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const walletPassword = "correct horse battery";

// The points a sparkline draws, or 0 while it is hidden.
function sparklinePoints(page, id) {
  return page.evaluate((boxId) => {
    const box = document.getElementById(boxId);
    if (box.classList.contains("hidden")) return 0;
    return box.querySelector("polyline").getAttribute("points").trim().split(/\s+/).length;
  }, id);
}

async function waitForSparkline(page, id, points, timeout = patience) {
  const deadline = Date.now() + timeout;
  while ((await sparklinePoints(page, id)) < points) {
    assert.ok(Date.now() < deadline, `#${id} never drew ${points} points`);
    await page.waitForTimeout(200);
  }
}

async function readySession(launcher, options = {}) {
  const session = await guardedPage(browser, { origin: launcher.origin, ...options });
  await session.page.goto(launcher.url);
  await firstStatusDrawn(session.page);
  return session;
}

test("words again, the mining outlook and its chart, and the engines' logs", async () => {
  const launcher = await startLauncher();
  // The one refusal is the wrong password below.
  const session = await readySession(launcher, { expectedStatuses: [401] });
  const { page } = session;
  try {
    await waitForText(page, "state", "Node ready");
    await page.fill("#newPassword", walletPassword);
    await page.click("#newWalletActions button[type=submit]");
    await page.waitForSelector("#seedDialog[open]");
    const created = await textOf(page, "createdSeed");
    assert.equal(created.trim().split(/\s+/).length, 25);
    await page.check("#seedSaved");
    await page.click("#closeSeed");
    await page.waitForSelector("#walletOpen:not(.hidden)");

    // A wrong password: refused beside the form, and the wallet stays open.
    await page.click("#showWords");
    await page.fill("#wordsPassword", "not the right password");
    await page.click("#wordsForm button[type=submit]");
    await page.waitForSelector("#wordsForm [role=alert]:visible");
    assert.equal(await page.textContent("#wordsForm [role=alert]"), "wrong wallet password");
    assert.equal(await page.evaluate(() => document.getElementById("seedDialog").open), false);
    const record = await (await fetch(launcher.origin + "/api/status", { headers: { "X-Lanvex-Token": launcher.token } })).json();
    assert.equal(record.walletOpen, true);
    assert.equal(await page.isVisible("#walletOpen"), true);

    // The right one, in the same form: the same words in the same dialog, with the same gate.
    await page.fill("#wordsPassword", walletPassword);
    await page.click("#wordsForm button[type=submit]");
    await page.waitForSelector("#seedDialog[open]");
    assert.equal(await textOf(page, "createdSeed"), created);
    assert.equal(await page.inputValue("#wordsPassword"), "");
    assert.equal(await page.isVisible("#wordsForm"), false);
    assert.equal(await page.isDisabled("#closeSeed"), true);
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => document.getElementById("seedDialog").open), true);
    await screenshotWidths(page, "words-again");
    await page.check("#seedSaved");
    await page.click("#closeSeed");
    assert.equal(await textOf(page, "createdSeed"), "");

    // Mining: the outlook is the difficulty over the rate, said as a person would.
    await page.click("nav button[data-tab=mine]");
    await waitForText(page, "toggleMining", "Start solo mining · 1 thread");
    await page.click("#toggleMining");
    await waitForToast(page, "Solo mining started");
    await page.waitForFunction(() => /^about one block every \d+ seconds at this rate$/.test(document.getElementById("outlook").textContent),
      null);
    const seconds = Number(/\d+/.exec(await textOf(page, "outlook"))[0]);
    // One simulated thread does 60 hashes a second against a difficulty within a tenth of 1800.
    assert.ok(seconds >= 27 && seconds <= 33, `${seconds} s a block`);
    await waitForSparkline(page, "rateSpark", 3);
    assert.match(await page.getAttribute("#rateSpark svg", "aria-label"),
      /^Hash rate over the last \d+ minutes?: lowest \d+ H\/s, highest \d+ H\/s, now \d+ H\/s$/);
    await screenshotWidths(page, "mining-outlook");

    // Stopped, the outlook tells what the chosen power would find at the rate one thread reached.
    await page.click("#toggleMining");
    await waitForToast(page, "Mining stopped");
    await page.click(".power[data-threads='2']");
    await page.waitForFunction(() => /^2 threads would find about one block every \d+ seconds$/.test(document.getElementById("outlook").textContent),
      null);

    // The Node tab shows what the engines wrote, with a refresh and a copy.
    await page.click("nav button[data-tab=node]");
    await page.waitForFunction(() => document.getElementById("nodeLog").textContent.includes("peers connected"));
    assert.match(await textOf(page, "walletLog"), /created wallet primary/);
    await page.click("#refreshLogs");
    await page.waitForFunction(() => document.getElementById("nodeLog").textContent.includes("mining stopped"));
    await screenshotWidths(page, "engine-logs");
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
    await launcher.stop();
  }
});

test("while the node catches up: the height chart and the time left", async () => {
  // A tenth of real speed: a fresh node takes five minutes to synchronise, far longer than the
  // minute of samples an estimate needs, however slowly this machine runs the polls.
  const launcher = await startLauncher({ env: { LANVEX_SIM_TIME_SCALE: "0.1" } });
  const session = await readySession(launcher);
  const { page } = session;
  try {
    await waitForText(page, "state", "Syncing blockchain");
    assert.equal(await textOf(page, "stateDetail"), "Downloading and checking blockchain history…");
    await waitForSparkline(page, "heightSpark", 3);
    assert.match(await page.getAttribute("#heightSpark svg", "aria-label"), /^Block height over the last \d+ minutes?: from [\d,]+ to [\d,]+$/);
    await page.waitForFunction(() => / about \d+ minutes? left$/.test(document.getElementById("stateDetail").textContent),
      null, { polling: 200 });
    const detail = await textOf(page, "stateDetail");
    assert.match(detail, /^Downloading and checking blockchain history… about [1-5] minutes? left$/);
    await screenshotWidths(page, "syncing-time-left");
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
    await launcher.stop();
  }
});
