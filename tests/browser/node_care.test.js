// The Node tab's care of the node: the disk line and the warning before the disk runs out, the
// pruned copy offered at a first opening or chosen later, and the bandwidth limits. First against
// answers the test gives (figures, cadence, refusals), then against the real launcher: the node's
// command line after each choice, a damaged settings file, and a disk that is really small.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { test } = require("node:test");
const { shareBrowserAndLauncher } = require("./support/suite");
const { enginesOf, startLauncher } = require("./support/launcher");
const { ManagerWorld } = require("./support/manager");
const { guardedPage, firstStatusDrawn, screenshotWidths, textOf, waitForText, waitForToast } = require("./support/browser");
const { chainRecord, managerRecord, waitUntil, withMockedPage } = require("./support/mock_api");

let browser;
let launcher;
shareBrowserAndLauncher((started) => ({ browser, launcher } = started));

const MiB = 1024 ** 2;
const GiB = 1024 ** 3;
const readyChain = chainRecord({ state: "Node ready", peers: 3, synchronized: true, height: 1200, targetHeight: 1200 });

// An answer of GET /api/node, its members in the launcher's order.
function nodeAnswer(fields = {}) {
  const { dataBytes, freeBytes, ...rest } = fields;
  return {
    ...(dataBytes === undefined ? {} : { dataBytes }),
    ...(freeBytes === undefined ? {} : { freeBytes }),
    diskWarningBytes: 5 * GiB, diskStopBytes: GiB, prune: false, firstOpening: false, restarting: false, ...rest,
  };
}

const shown = (page, id) => page.$eval("#" + id, (element) => !element.hidden && element.getClientRects().length > 0);
const alertOf = (page, selector) => page.$eval(selector, (alert) => (alert.hidden ? null : alert.textContent));
const settingsPosts = (api) => api.posts.filter((post) => post.path === "/api/node/settings").map((post) => JSON.parse(post.body));
const openNodeTab = (page) => page.click("nav button[data-tab=node]");

test("the disk line and the warning above the tabs", async () => {
  await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
    const cases = [
      ["not measured yet", {}, "Measuring…", null],
      ["gigabytes", { dataBytes: Math.round(12.4 * GiB), freeBytes: 180 * GiB }, "Blockchain data 12.4 GB · 180 GB free", null],
      ["megabytes below a gigabyte", { dataBytes: 500 * MiB, freeBytes: Math.round(1023.94 * MiB) },
        "Blockchain data 500 MB · 1023.9 MB free",
        "The disk is almost full: 1023.9 MB free. The node stops at 1 GB to keep its data safe."],
      ["a nearly empty folder, and megabytes that round to a gigabyte", { dataBytes: 0, freeBytes: Math.round(1023.96 * MiB) },
        "Blockchain data 0 MB · 1 GB free", "The disk is almost full: 1 GB free. The node stops at 1 GB to keep its data safe."],
      ["just under the warning", { dataBytes: 2 * GiB, freeBytes: Math.round(3.1 * GiB) }, "Blockchain data 2 GB · 3.1 GB free",
        "The disk is almost full: 3.1 GB free. The node stops at 1 GB to keep its data safe."],
      ["at the warning", { dataBytes: 2 * GiB, freeBytes: 5 * GiB }, "Blockchain data 2 GB · 5 GB free", null],
      ["levels of the launcher's own", { dataBytes: GiB, freeBytes: 9 * GiB, diskWarningBytes: 10 * GiB, diskStopBytes: 2 * GiB },
        "Blockchain data 1 GB · 9 GB free", "The disk is almost full: 9 GB free. The node stops at 2 GB to keep its data safe."],
    ];
    for (const [name, fields, line, warning] of cases) {
      api.answers["/api/node"] = { status: 200, body: nodeAnswer(fields) };
      await draw(readyChain);
      await page.waitForFunction(() => !document.getElementById("nodeCare").hidden);
      // The warning shows on the Wallet tab, where the dashboard opens.
      assert.equal(await textOf(page, "diskLine"), line, name);
      assert.equal(await alertOf(page, "#diskBanner"), warning, name);
      assert.equal(await shown(page, "diskBanner"), warning !== null, name);
      if (name === "just under the warning") await screenshotWidths(page, "node-low-disk-banner");
    }
  });
});

// Stops the page's clock a moment ahead of its time; a busy machine may take longer than that
// moment between reading the time and stopping, and is then given another.
async function pauseSoon(page) {
  for (;;) {
    try {
      await page.clock.pauseAt(await page.evaluate(() => Date.now() + 100));
      return;
    } catch (error) {
      if (!String(error.message).includes("past")) throw error;
    }
  }
}

// The page's clock moves on in small steps, so that the page has real time to take each answer
// (it sets its next timer only once an answer is in). advanceFor moves it by `span`;
// advanceUntil until `condition` holds, answering how much of the page's time that took.
const clockStep = 250;

async function advanceFor(page, span) {
  for (let elapsed = 0; elapsed < span; elapsed += clockStep) await page.clock.runFor(clockStep);
}

async function advanceUntil(page, condition, limit = 180000) {
  let elapsed = 0;
  while (!(await condition())) {
    if (elapsed >= limit) throw new Error("condition never held in " + limit + " ms of the page's time: " + condition);
    await page.clock.runFor(clockStep);
    elapsed += clockStep;
  }
  return elapsed;
}

test("the figures are read when a chain shows, when the Node tab opens and then about once a minute", async () => {
  await withMockedPage(browser, launcher, {}, async (page, api) => {
    let reads = 0;
    let answer = nodeAnswer();
    api.answers["/api/node"] = () => {
      reads += 1;
      return { status: 200, body: answer };
    };
    api.status = readyChain;
    // The page's time stands still but where the test moves it.
    await page.clock.install();
    await page.goto(launcher.url);
    await pauseSoon(page);
    await waitUntil(() => reads === 1);
    // Not yet measured: asked again soon, not sooner.
    assert.ok((await advanceUntil(page, () => reads === 2)) >= 5000);
    answer = nodeAnswer({ dataBytes: GiB, freeBytes: 100 * GiB });
    assert.ok((await advanceUntil(page, () => reads === 3)) >= 5000);
    await waitForText(page, "diskLine", "Blockchain data 1 GB · 100 GB free");

    // Measured: the status polls of the next 50 seconds ask nothing more.
    const polls = api.statusRequests;
    await advanceFor(page, 50000);
    assert.ok(api.statusRequests - polls >= 10);
    assert.equal(reads, 3);
    await openNodeTab(page);
    await waitUntil(() => reads === 4);
    // And then once a minute.
    assert.ok((await advanceUntil(page, () => reads === 5)) >= 60000);

    // A chain that was left for the library and opened again may have restarted meanwhile.
    api.status = managerRecord({ view: "chain", active: readyChain });
    await advanceUntil(page, () => page.isVisible("#allChains"));
    assert.equal(reads, 5);
    api.status = managerRecord();
    await advanceUntil(page, () => page.isVisible("#managerApp"));
    api.status = managerRecord({ view: "chain", active: readyChain });
    await advanceUntil(page, () => reads === 6);
  });
});

test("a first opening offers a pruned copy; a full copy kept can still be pruned later, with no way back", async () => {
  await withMockedPage(browser, launcher, { expectedStatuses: [500] }, async (page, api, draw) => {
    const chosen = { dataBytes: 40 * MiB, freeBytes: 200 * GiB, limitRateUp: 1024 };
    api.answers["/api/node"] = { status: 200, body: nodeAnswer({ ...chosen, firstOpening: true }) };
    // In manager mode, through the open chain.
    const managed = managerRecord({ view: "chain", active: readyChain });
    await draw(managed);
    await openNodeTab(page);
    await waitForText(page, "pruneHeading", "Save disk space: keep a pruned copy of the blockchain");
    const meaning = await page.textContent("#pruneForm");
    for (const point of ["about a third of the space", "still verifies every block", "downloading everything again"]) {
      assert.ok(meaning.includes(point), `the offer says ${point}: ${meaning}`);
    }
    assert.deepEqual(await page.$$eval("#pruneForm button", (buttons) => buttons.map((button) => button.textContent)),
      ["Keep a pruned copy", "Keep the full copy"]);
    assert.equal(await shown(page, "pruneNow"), false);
    await screenshotWidths(page, "node-prune-offer-mocked");

    // Keeping the full copy hides the offer for this chain in this browser, a reload too.
    await page.click("#pruneDecline");
    assert.equal(await shown(page, "pruneForm"), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), "pruneNow");
    await draw(managed);
    await openNodeTab(page);
    await page.waitForSelector("#pruneNow:visible");
    assert.equal(await shown(page, "pruneForm"), false);
    await draw(managerRecord({ view: "chain", active: { ...readyChain, ticker: "OTH" } }));
    await openNodeTab(page);
    await waitForText(page, "prunePrimary", "Keep a pruned copy");
    assert.equal(await shown(page, "pruneForm"), true);

    // Later: Prune now asks first, and Cancel asks nothing.
    await draw(managed);
    await openNodeTab(page);
    await page.click("#pruneNow");
    assert.deepEqual(await page.$$eval("#pruneForm button", (buttons) => buttons.map((button) => button.textContent)),
      ["Prune now", "Cancel"]);
    assert.equal(await textOf(page, "pruneHeading"), "Prune the blockchain copy now?");
    assert.equal(await shown(page, "pruneNow"), false);
    await page.click("#pruneDecline");
    assert.equal(await shown(page, "pruneForm"), false);
    assert.deepEqual(settingsPosts(api), []);

    // A refusal shows beside the confirmation, which stays.
    api.answers["/api/node/settings"] = { status: 500, body: { error: "node settings could not be saved: no space left on device" } };
    await page.click("#pruneNow");
    await page.click("#prunePrimary");
    await page.waitForSelector("#pruneForm [role=alert]:visible");
    assert.equal(await alertOf(page, "#pruneForm [role=alert]"), "node settings could not be saved: no space left on device");
    assert.equal(await shown(page, "pruneForm"), true);

    // Pruning keeps the limits in force and names the open chain.
    const pruned = nodeAnswer({ ...chosen, prune: true, restarting: true });
    api.answers["/api/node/settings"] = { status: 200, body: pruned };
    api.answers["/api/node"] = { status: 200, body: pruned };
    await page.click("#prunePrimary");
    await waitForToast(page, "The node is restarting to prune its copy");
    assert.deepEqual(settingsPosts(api).at(-1), { prune: true, limitRateUp: 1024, limitRateDown: null });
    assert.equal(api.posts.at(-1).chain, readyChain.ticker);
    await page.waitForSelector("#nodeRestarting:visible");
    assert.equal(await textOf(page, "nodeRestarting"), "The node is restarting with its new settings. The first start takes a while.");
    assert.equal(await shown(page, "prunedCopy"), true);
    assert.equal(await shown(page, "fullCopy"), false);
    // The restart over, the next read says so.
    api.answers["/api/node"] = { status: 200, body: { ...pruned, restarting: false } };
    await page.waitForSelector("#nodeRestarting", { state: "hidden" });
    assert.equal(await shown(page, "prunedCopy"), true);
  });
});

test("the limits: what the launcher holds, what the page refuses, and what the launcher refuses", async () => {
  await withMockedPage(browser, launcher, { expectedStatuses: [400, 409] }, async (page, api, draw) => {
    const held = nodeAnswer({ dataBytes: 40 * MiB, freeBytes: 200 * GiB, limitRateDown: 4096 });
    api.answers["/api/node"] = { status: 200, body: held };
    await draw(readyChain);
    await openNodeTab(page);
    await page.waitForSelector("#limitsForm:visible");
    assert.deepEqual([await page.inputValue("#limitUp"), await page.inputValue("#limitDown")], ["", "4096"]);
    assert.match(await page.textContent("#limitsForm"), /Saving a change restarts the node, and solo mining stops with it\./);

    // The page's own check sends nothing.
    for (const value of ["15", "1000001", "16.5", "-20"]) {
      await page.fill("#limitUp", value);
      await page.click("#limitsForm [type=submit]");
      assert.equal(await page.$eval("#limitUp", (input) => input.validity.valid), false, value);
    }
    assert.deepEqual(settingsPosts(api), []);

    // The launcher's refusals show beside the form, what was typed kept.
    const refusals = [
      [409, "the node is already restarting; wait for it"],
      [409, "the chain is stopping"],
      [400, "a speed limit is empty or a whole number of kB/s from 16 to 1000000"],
    ];
    await page.fill("#limitUp", "16");
    await page.fill("#limitDown", "");
    for (const [status, error] of refusals) {
      api.answers["/api/node/settings"] = { status, body: { error } };
      await page.click("#limitsForm [type=submit]");
      await waitUntil(() => settingsPosts(api).length > 0);
      await page.waitForFunction((text) => document.querySelector("#limitsForm [role=alert]").textContent === text, error);
    }
    assert.deepEqual(settingsPosts(api).at(-1), { prune: false, limitRateUp: 16, limitRateDown: null });
    assert.deepEqual([await page.inputValue("#limitUp"), await page.inputValue("#limitDown")], ["16", ""]);

    // A read that brings the same limits leaves what is typed; a change of the launcher's shows.
    let reads = 0;
    api.answers["/api/node"] = () => {
      reads += 1;
      return { status: 200, body: held };
    };
    await page.fill("#limitUp", "900");
    await page.click("nav button[data-tab=wallet]");
    await openNodeTab(page);
    await waitUntil(() => reads === 1);
    await page.waitForFunction(() => document.getElementById("diskLine").textContent !== "");
    assert.equal(await page.inputValue("#limitUp"), "900");
    api.answers["/api/node/settings"] = { status: 200, body: { ...held, limitRateUp: 1000000, limitRateDown: 16, restarting: true } };
    await page.fill("#limitUp", "1000000");
    await page.fill("#limitDown", "16");
    await page.click("#limitsForm [type=submit]");
    await waitForToast(page, "Limits saved; the node is restarting");
    assert.deepEqual(settingsPosts(api).at(-1), { prune: false, limitRateUp: 1000000, limitRateDown: 16 });
    assert.equal(await alertOf(page, "#limitsForm [role=alert]"), null);
    assert.equal(await shown(page, "nodeRestarting"), true);
  });
});

test("settings the launcher could not read are told on the Node tab, with nothing chosen", async () => {
  await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
    api.answers["/api/node"] = { status: 200, body: nodeAnswer({
      dataBytes: 40 * MiB, freeBytes: 200 * GiB, settingsError: "node settings are unreadable; choose them again",
    }) };
    await draw(readyChain);
    await openNodeTab(page);
    await waitForText(page, "settingsError", "node settings are unreadable; choose them again");
    assert.equal(await shown(page, "settingsError"), true);
    assert.deepEqual([await page.inputValue("#limitUp"), await page.inputValue("#limitDown")], ["", ""]);
    assert.equal(await shown(page, "pruneNow"), true);
    // Another tab and back: the message is the launcher's, not a form's, and stays.
    await page.click("nav button[data-tab=mine]");
    await openNodeTab(page);
    assert.equal(await shown(page, "settingsError"), true);
  });
});

// --- Against the real launcher ---

// A launcher of its own (its chain folder prepared by `prepareData`, as for `startLauncher`) with
// a page on its dashboard; `body` gets both and the session.
async function withOwnLauncher({ prepareData = null, ...options } = {}, body) {
  const own = await startLauncher({ prepareData });
  const session = await guardedPage(browser, { origin: own.origin, ...options });
  try {
    await session.page.goto(own.url);
    await firstStatusDrawn(session.page);
    await body(own, session.page, session);
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
    await own.stop();
  }
}

const dataOf = (own) => path.join(own.directory, "data");

// The node engine's command line once `wanted` holds for it: the node that runs from the test's
// chain folder, found by that folder.
async function nodeArguments(own, wanted) {
  let args = null;
  await waitUntil(() => {
    const nodes = enginesOf(own).filter((engine) => engine.node);
    args = nodes.length === 1 ? nodes[0].args : null;
    return args !== null && wanted(args);
  });
  return args;
}

const valueAfter = (args, option) => (args.includes(option) ? args[args.indexOf(option) + 1] : null);

// "12.4 GB" or "500 MB" as bytes, and the same figure's rounding.
function figureBytes(text) {
  const [, amount, unit] = /^(\d+(?:\.\d)?) (MB|GB)$/.exec(text);
  const size = unit === "GB" ? GiB : MiB;
  return { bytes: Number(amount) * size, rounding: size / 20 };
}

function folderBytes(folder) {
  let total = 0;
  for (const entry of fs.readdirSync(folder, { withFileTypes: true, recursive: true })) {
    if (entry.isFile()) total += fs.statSync(path.join(entry.path, entry.name)).size;
  }
  return total;
}

test("a first opening: the disk's real figures, a pruned copy offered, chosen, and the node restarted pruning", async () => {
  await withOwnLauncher({}, async (own, page) => {
    await openNodeTab(page);
    await page.waitForFunction(() => document.getElementById("diskLine").textContent !== "Measuring…");
    const line = await textOf(page, "diskLine");
    const [, data, free] = /^Blockchain data (.+) · (.+) free$/.exec(line);
    const volume = fs.statfsSync(dataOf(own));
    const freeNow = volume.bavail * volume.bsize;
    const shownFree = figureBytes(free);
    // The disk is shared with the rest of the machine: its free space moves a little meanwhile.
    assert.ok(Math.abs(shownFree.bytes - freeNow) <= shownFree.rounding + freeNow / 100, `${line}, ${freeNow} bytes free`);
    const shownData = figureBytes(data);
    assert.ok(shownData.bytes <= folderBytes(dataOf(own)) + shownData.rounding, `${line}`);
    await screenshotWidths(page, "node-disk");

    await waitForText(page, "pruneHeading", "Save disk space: keep a pruned copy of the blockchain");
    assert.equal(await shown(page, "pruneForm"), true);
    await screenshotWidths(page, "node-prune-offer");
    const before = await nodeArguments(own, () => true);
    assert.equal(before.includes("--prune-blockchain"), false);
    await page.click("#prunePrimary");
    await waitForToast(page, "The node is restarting to prune its copy");
    await nodeArguments(own, (args) => args.includes("--prune-blockchain"));
    await page.waitForSelector("#prunedCopy:visible");
    assert.equal(await shown(page, "pruneNow"), false);
    await page.waitForSelector("#nodeRestarting", { state: "hidden" });
    await waitForText(page, "state", "Node ready");
    const kept = JSON.parse(fs.readFileSync(path.join(dataOf(own), "node-settings.json"), "utf8"));
    assert.equal(kept.prune, true);
    await screenshotWidths(page, "node-pruned");
  });
});

test("saved limits restart the node with them; one out of range is refused by the page and by the launcher", async () => {
  await withOwnLauncher({ expectedStatuses: [400] }, async (own, page) => {
    await openNodeTab(page);
    await page.waitForSelector("#limitsForm:visible");
    const posts = [];
    page.on("request", (request) => {
      if (request.method() === "POST") posts.push(new URL(request.url()).pathname);
    });
    await page.fill("#limitUp", "8");
    await page.click("#limitsForm [type=submit]");
    assert.equal(await page.$eval("#limitUp", (input) => input.validity.rangeUnderflow), true);
    assert.deepEqual(posts, []);

    // A page that would send it anyway hears the launcher's refusal, and the node runs on.
    const before = await nodeArguments(own, () => true);
    await page.$eval("#limitUp", (input) => input.removeAttribute("min"));
    await page.click("#limitsForm [type=submit]");
    await page.waitForSelector("#limitsForm [role=alert]:visible");
    assert.equal(await alertOf(page, "#limitsForm [role=alert]"), "a speed limit is empty or a whole number of kB/s from 16 to 1000000");
    assert.deepEqual(await nodeArguments(own, () => true), before);

    await page.fill("#limitUp", "64");
    await page.fill("#limitDown", "2048");
    await screenshotWidths(page, "node-limits");
    await page.click("#limitsForm [type=submit]");
    await waitForToast(page, "Limits saved; the node is restarting");
    const args = await nodeArguments(own, (line) => valueAfter(line, "--limit-rate-up") === "64");
    assert.equal(valueAfter(args, "--limit-rate-down"), "2048");
    await page.waitForSelector("#nodeRestarting", { state: "hidden" });
    // What the launcher keeps is what the form shows after a reload.
    await page.reload();
    await firstStatusDrawn(page);
    await openNodeTab(page);
    await page.waitForSelector("#limitsForm:visible");
    assert.deepEqual([await page.inputValue("#limitUp"), await page.inputValue("#limitDown")], ["64", "2048"]);
  });
});

test("in manager mode, through the open chain: limits saved, and the chain opened again prunes later", async () => {
  const world = await ManagerWorld.create();
  try {
    world.publishCatalogue([await world.packChain({ ticker: "ALD", name: "Alder Chain" })], 1);
    const manager = await world.startManager();
    const session = await guardedPage(browser, { origin: manager.origin });
    const { page } = session;
    try {
      await page.goto(manager.url);
      await firstStatusDrawn(page);
      await page.getByRole("button", { name: "Install & open: Alder Chain", exact: true }).click();
      await page.waitForSelector("#chainApp", { state: "visible" });
      await openNodeTab(page);
      await waitForText(page, "prunePrimary", "Keep a pruned copy");
      await page.fill("#limitUp", "128");
      await page.click("#limitsForm [type=submit]");
      await waitForToast(page, "Limits saved; the node is restarting");
      await nodeArguments(manager, (args) => valueAfter(args, "--limit-rate-up") === "128");
      await page.waitForSelector("#nodeRestarting", { state: "hidden" });

      // Opened again on its data, the chain offers no first-opening choice but Prune now, its
      // limits kept.
      await page.click("#allChains");
      await page.getByRole("button", { name: "Open chain: Alder Chain", exact: true }).click();
      await page.waitForSelector("#chainApp", { state: "visible" });
      await openNodeTab(page);
      await page.waitForSelector("#pruneNow:visible");
      assert.equal(await shown(page, "pruneForm"), false);
      assert.equal(await page.inputValue("#limitUp"), "128");
      await page.click("#pruneNow");
      await waitForText(page, "prunePrimary", "Prune now");
      await page.click("#prunePrimary");
      await waitForToast(page, "The node is restarting to prune its copy");
      const args = await nodeArguments(manager, (line) => line.includes("--prune-blockchain"));
      assert.equal(valueAfter(args, "--limit-rate-up"), "128");
      await page.waitForSelector("#prunedCopy:visible");
      assert.deepEqual(session.problems, []);
    } finally {
      await session.close();
    }
  } finally {
    await world.close();
  }
});

test("a damaged node-settings.json is told on the Node tab until settings are chosen again", async () => {
  const prepareData = (folder) => {
    fs.mkdirSync(folder, { mode: 0o700 });
    fs.writeFileSync(path.join(folder, "node-settings.json"), '{"prune": tru', { mode: 0o600 });
  };
  await withOwnLauncher({ prepareData }, async (own, page) => {
    await openNodeTab(page);
    await waitForText(page, "settingsError", "node settings are unreadable; choose them again");
    assert.deepEqual([await page.inputValue("#limitUp"), await page.inputValue("#limitDown")], ["", ""]);
    assert.equal(valueAfter(await nodeArguments(own, () => true), "--limit-rate-up"), null);
    await screenshotWidths(page, "node-settings-unreadable");
    await page.click("#limitsForm [type=submit]");
    await waitForToast(page, "Limits saved");
    await page.waitForSelector("#settingsError", { state: "hidden" });
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(dataOf(own), "node-settings.json"), "utf8")).prune, false);
  });
});

// Why a test cannot run on this machine.
class Unavailable extends Error {}

// Mounts a filesystem of 2 GiB, below the 5 GiB the page warns at, in place of the chain's data
// folder; answers what unmounts it.
function mountSmallDisk(folder) {
  if (process.getuid?.() !== 0) throw new Unavailable("mounting a small filesystem needs root");
  fs.mkdirSync(folder, { mode: 0o700 });
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=2g,mode=0700", "lanvex-small-disk", folder], { stdio: ["ignore", "ignore", "pipe"] });
  } catch (error) {
    throw new Unavailable("this machine does not allow a tmpfs mount: " + String(error.stderr || error.message).trim());
  }
  return () => {
    try {
      execFileSync("umount", [folder], { stdio: ["ignore", "ignore", "pipe"] });
    } catch {
      // An engine that still holds a file there: detached now, gone once it lets go.
      execFileSync("umount", ["--lazy", folder], { stdio: ["ignore", "ignore", "pipe"] });
    }
  };
}

test("a small disk shows the warning above the tabs and on the Node tab", async (t) => {
  await withOwnLauncher({ prepareData: mountSmallDisk }, async (own, page) => {
    await page.waitForSelector("#diskBanner:visible");
    assert.match(await textOf(page, "diskBanner"),
      /^The disk is almost full: (1\.\d|2) GB free\. The node stops at 1 GB to keep its data safe\.$/);
    await screenshotWidths(page, "node-low-disk");
    await openNodeTab(page);
    assert.match(await textOf(page, "diskLine"), /^Blockchain data \d+(\.\d)? MB · (1\.\d|2) GB free$/);
    assert.equal(await page.$eval("#diskLine", (line) => line.classList.contains("low")), true);
  }).catch((error) => {
    if (!(error instanceof Unavailable)) throw error;
    t.skip(error.message);
  });
});
