// The "Start Lanvex when I log in" switch against the real launchers, the packaged chain's and
// the manager's, each writing its autostart entry into a configuration folder of its own; then a
// refusal the test gives, which leaves the switch as it was.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { after, before, test } = require("node:test");
const { launchBrowser, guardedPage, firstStatusDrawn, screenshotWidths, waitForToast } = require("./support/browser");
const { buildDirectory, startLauncher } = require("./support/launcher");
const { ManagerWorld } = require("./support/manager");
const { managerRecord, withMockedPage } = require("./support/mock_api");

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

const switchShown = (page) => page.waitForFunction(() => !document.getElementById("loginStart").hidden);

async function reloaded(page) {
  await page.reload();
  await firstStatusDrawn(page);
  await switchShown(page);
  return page.isChecked("#startAtLogin");
}

// Switches the entry on and off in the dashboard of `running`, whose executable is `program`.
async function switchTheEntry(running, program, screenshot) {
  const entry = path.join(running.directory, "config", "autostart", "lanvex.desktop");
  const session = await guardedPage(browser, { origin: running.origin });
  try {
    const { page } = session;
    await page.goto(running.url);
    await firstStatusDrawn(page);
    await switchShown(page);
    assert.equal(await page.isChecked("#startAtLogin"), false);

    await page.check("#startAtLogin");
    await waitForToast(page, "Lanvex will start when you log in");
    assert.ok(fs.readFileSync(entry, "utf8").includes(`\nExec=${program} --at-login\n`), fs.readFileSync(entry, "utf8"));
    assert.equal(fs.statSync(entry).mode & 0o777, 0o600);
    if (screenshot) await screenshotWidths(page, screenshot);
    assert.equal(await reloaded(page), true);

    // The page shows what the system holds: an entry removed elsewhere is off.
    fs.rmSync(entry);
    assert.equal(await reloaded(page), false);

    await page.check("#startAtLogin");
    await waitForToast(page, "Lanvex will start when you log in");
    await page.uncheck("#startAtLogin");
    await waitForToast(page, "Lanvex will not start when you log in");
    assert.equal(fs.existsSync(entry), false);
    assert.equal(await reloaded(page), false);
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
  }
}

test("a packaged chain's switch writes the entry that starts this launcher at login, and removes it", async () => {
  await switchTheEntry(launcher, fs.realpathSync(path.join(launcher.directory, "lanvex")), "login-start");
});

test("the manager's switch names the manager", async () => {
  const world = await ManagerWorld.create();
  try {
    const manager = await world.startManager();
    await switchTheEntry(manager, fs.realpathSync(path.join(buildDirectory, "tests", "manager", "lanvex-test")), null);
  } finally {
    await world.close();
  }
});

test("a refused change leaves the switch as it was and says why", async () => {
  await withMockedPage(browser, launcher, { expectedStatuses: [500] }, async (page, api, draw) => {
    const refusal = "the start at login could not be changed: mkdir /home/me/.config/autostart: permission denied";
    api.answers["/api/login-start"] = (request) => (request.method() === "GET"
      ? { status: 200, body: { enabled: false } }
      : { status: 500, body: { error: refusal } });
    await draw(managerRecord());
    await switchShown(page);
    await page.click("#startAtLogin");
    await waitForToast(page, refusal);
    await page.waitForFunction(() => !document.getElementById("startAtLogin").disabled);
    assert.equal(await page.isChecked("#startAtLogin"), false);
    assert.deepEqual(api.posts.filter((post) => post.path === "/api/login-start").map((post) => JSON.parse(post.body)),
      [{ enabled: true }]);
  });
});
