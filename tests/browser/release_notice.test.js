// The notice of a new Lanvex version against the real launcher and the tests' publisher, whose
// release file the test build asks for at start and every two seconds: a newer signed release
// shows "Lanvex X.Y.Z is available" with its notes link in both modes; an older one and a forged
// one show nothing, and the forged one is logged once however often it is met.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const { after, before, test } = require("node:test");
const { launchBrowser, guardedPage, firstStatusDrawn, screenshotWidths, patience } = require("./support/browser");
const { startLauncher } = require("./support/launcher");
const { ManagerWorld, releasePath, testLauncher } = require("./support/manager");
const { managerRecord, withMockedPage } = require("./support/mock_api");

// The test build's own version, and one above and one at or below it.
const ownVersion = /^lanvex (\d+)\.(\d+)\.(\d+) /.exec(execFileSync(testLauncher, ["--version"], { encoding: "utf8" }));
const newerVersion = `${Number(ownVersion[1]) + 1}.0.0`;
const olderVersion = "0.0.0";

let browser;
let world;
before(async () => {
  browser = await launchBrowser();
  world = await ManagerWorld.create();
});
after(async () => {
  await browser?.close();
  await world?.close();
});

const notice = (page) => page.evaluate(() => {
  const aside = document.getElementById("releaseNotice");
  const link = document.getElementById("releaseNotes");
  return { shown: !aside.hidden, text: document.getElementById("releaseText").textContent, link: link.hidden ? null : link.getAttribute("href") };
});

// Opens the dashboard and waits until the page has heard of the launcher's first check.
async function openAfterFirstCheck(launcher) {
  const session = await guardedPage(browser, { origin: launcher.origin });
  const checked = session.page.waitForResponse(async (response) => response.url().endsWith("/api/release") &&
    (await response.json()).checked === true, { timeout: patience });
  await session.page.goto(launcher.url);
  await firstStatusDrawn(session.page);
  await checked;
  return session;
}

const releaseRequests = () => world.publisher.requests.filter((target) => target === releasePath).length;

async function eventually(condition) {
  const deadline = Date.now() + patience;
  while (!condition()) {
    if (Date.now() >= deadline) throw new Error("condition never held: " + condition);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test("a newer signed release shows its notice and notes link in the library and on a packaged chain", async () => {
  world.publishCatalogue([], 1);
  world.publishRelease({ version: 3, launcherVersion: newerVersion });
  const expected = {
    shown: true, text: `Lanvex ${newerVersion} is available`, link: `https://publisher.test/lanvex/releases/${newerVersion}.html`,
  };

  const manager = await world.startManager();
  let session = await openAfterFirstCheck(manager);
  try {
    await session.page.waitForFunction(() => !document.getElementById("releaseNotice").hidden, null, { timeout: patience });
    assert.deepEqual(await notice(session.page), expected);
    assert.deepEqual(await session.page.$eval("#releaseNotes", (link) => [link.target, link.rel]), ["_blank", "noopener noreferrer"]);
    await screenshotWidths(session.page, "release-notice-library");
    assert.deepEqual(session.problems, []);
    await session.close();

    // A forged file of a still newer version, met at several checks, leaves the notice as it was.
    world.publishRelease({ version: 10, launcherVersion: `${Number(ownVersion[1]) + 2}.0.0`, keyFile: world.foreignKey() });
    const asked = releaseRequests();
    await eventually(() => releaseRequests() >= asked + 3);
    session = await openAfterFirstCheck(manager);
    assert.deepEqual(await notice(session.page), expected);
  } finally {
    await session.close();
    await manager.stop();
  }

  world.publishRelease({ version: 3, launcherVersion: newerVersion });
  const chain = await startLauncher({ program: testLauncher });
  try {
    session = await openAfterFirstCheck(chain);
    await session.page.waitForFunction(() => !document.getElementById("releaseNotice").hidden, null, { timeout: patience });
    assert.deepEqual(await notice(session.page), expected);
    assert.deepEqual(session.problems, []);
    await session.close();
  } finally {
    await chain.stop();
  }
});

test("an older release shows nothing, and a later forged one changes nothing and is logged once", async () => {
  world.publishCatalogue([], 1);
  world.publishRelease({ version: 4, launcherVersion: olderVersion });
  const launcher = await world.startManager();
  let session = await openAfterFirstCheck(launcher);
  try {
    assert.deepEqual(await notice(session.page), { shown: false, text: "", link: null });
    await session.close();

    // Forged: a newer version, signed with a key the launcher does not hold.
    world.publishRelease({ version: 9, launcherVersion: newerVersion, keyFile: world.foreignKey() });
    const asked = releaseRequests();
    await eventually(() => releaseRequests() >= asked + 3);
    session = await openAfterFirstCheck(launcher);
    assert.deepEqual(await notice(session.page), { shown: false, text: "", link: null });
    assert.deepEqual(session.problems, []);
    const logged = launcher.log().split("\n").filter((line) => line.includes("could not check for a new Lanvex version"));
    assert.equal(logged.length, 1, launcher.log());
    assert.match(logged[0], /could not check for a new Lanvex version: release file signature verification failed$/);
  } finally {
    await session.close();
  }
});

test("the page shows only a version of three numbers, and links only to the publisher's own host", async () => {
  const launcher = await world.startManager();
  const good = "https://publisher.test/lanvex/releases/2.0.0.html";
  const shown = { shown: true, text: "Lanvex 2.0.0 is available", link: good };
  // Each refused answer follows one that showed the notice with its link, so that the page is
  // seen to take it; `checked: false` keeps the page reading every two seconds.
  const refused = [
    [{ notesUrl: "https://elsewhere.test/lanvex/releases/2.0.0.html" }, { ...shown, link: null }],
    [{ notesUrl: "http://publisher.test/lanvex/releases/2.0.0.html" }, { ...shown, link: null }],
    [{ notesUrl: "https://publisher.test:443/lanvex/releases/2.0.0.html" }, { ...shown, link: null }],
    [{ notesUrl: "https://publisher.test/lanvex/releases/2.0.0.html#top" }, { ...shown, link: null }],
    [{ notesUrl: "https://user@publisher.test/lanvex/releases/2.0.0.html" }, { ...shown, link: null }],
    [{ notesUrl: 7 }, { ...shown, link: null }],
    [{ launcherVersion: "2.0" }, { shown: false, text: "Lanvex 2.0.0 is available", link: good }],
    [{ launcherVersion: "<b>2.0.0</b>" }, { shown: false, text: "Lanvex 2.0.0 is available", link: good }],
  ];
  try {
    await withMockedPage(browser, launcher, {}, async (page, api, drawFresh) => {
      const answer = (fields) => {
        api.answers["/api/release"] = { status: 200, body: { checked: false, launcherVersion: "2.0.0", notesUrl: good, ...fields } };
      };
      const seen = (expected) => page.waitForFunction((wanted) => {
        const link = document.getElementById("releaseNotes");
        const now = {
          shown: !document.getElementById("releaseNotice").hidden,
          text: document.getElementById("releaseText").textContent,
          link: link.hidden ? null : link.getAttribute("href"),
        };
        return JSON.stringify(now) === JSON.stringify(wanted);
      }, expected, { timeout: patience });
      answer({});
      await drawFresh(managerRecord());
      for (const [fields, expected] of refused) {
        await seen(shown);
        answer(fields);
        await seen(expected);
        answer({});
      }
    });
  } finally {
    await launcher.stop();
  }
});
