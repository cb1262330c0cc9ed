// The library view against the real manager: the test launcher in manager mode behind a local
// TLS publisher whose signed catalogue lists four chains. Two have packages of the simulated
// engines for this computer (one served slowly in pieces), one has only a Windows package and
// one names a package the publisher does not have.
"use strict";

const assert = require("node:assert/strict");
const { after, before, test } = require("node:test");
const { ManagerWorld } = require("./support/manager");
const {
  launchBrowser, guardedPage, firstStatusDrawn, libraryCards, textOf, waitForText, waitForToast, screenshotWidths,
} = require("./support/browser");

let browser;
let world;
let launcher;
let alderPackageSize;
// Holds Alder's download after its first piece while a test needs the install under way.
const alderGate = { open: Promise.resolve() };
before(async () => {
  browser = await launchBrowser();
  world = await ManagerWorld.create();
  // About five seconds of download, so that the page's two-second polls see it grow.
  const alder = await world.packChain({
    ticker: "ALD", name: "Alder Chain", description: "A chain of the simulated engines.", serving: { pieces: 20, pieceDelay: 250, gate: alderGate },
  });
  alderPackageSize = alder.packages["linux-amd64"].size;
  const windward = world.chainEntry({
    ticker: "WND", name: "Windward Coin", description: "Built for Windows only.",
    packages: { "windows-amd64": world.unpublishedPackage("WND", "windows-amd64") },
  });
  const birch = await world.packChain({ ticker: "BRC", name: "Birch Net" });
  const cedar = world.chainEntry({
    ticker: "CDR", name: "Cedar Cash", description: "Its package is missing.",
    packages: { "linux-amd64": world.unpublishedPackage("CDR", "linux-amd64") },
  });
  world.publishCatalogue([alder, windward, birch, cedar], 1);
  launcher = await world.startManager();
});
after(async () => {
  await browser?.close();
  await world?.close();
});

// A guarded page of the manager, loaded with its first status drawn; fails on any problem the
// page showed.
async function withManagerPage(options, body) {
  const session = await guardedPage(browser, { origin: launcher.origin, ...options });
  try {
    await session.context.addInitScript(recordProgressScenes);
    await session.page.goto(launcher.url);
    await firstStatusDrawn(session.page);
    await body(session.page, session);
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
  }
}

// Records every distinct scene of the progress panel while it shows, with the library's notice
// and whether each card's button can be pressed, so that scenes shorter than a test's look are
// still seen.
function recordProgressScenes() {
  window.__scenes = [];
  new MutationObserver(() => {
    const panel = document.getElementById("installProgress");
    if (!panel || panel.hidden) return;
    const scene = {
      action: document.getElementById("managerAction").textContent,
      amount: document.getElementById("downloadAmount").textContent,
      bar: document.getElementById("downloadBar").style.width,
      value: document.getElementById("downloadProgress").getAttribute("aria-valuenow"),
      notice: !document.getElementById("libraryError").hidden,
      disabled: [...document.querySelectorAll("#chainShelf button.open-chain")].map((button) => button.disabled),
    };
    const last = window.__scenes[window.__scenes.length - 1];
    if (!last || JSON.stringify(last) !== JSON.stringify(scene)) window.__scenes.push(scene);
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
}

const scenes = (page) => page.evaluate(() => window.__scenes);

const cardButton = (page, name) => page.getByRole("button", { name, exact: true });

// "352.7 KB" and the like, back to an approximate count of bytes.
function bytesOf(text) {
  const match = /^(\d+(?:\.\d)?) (B|KB|MB)$/.exec(text);
  assert.ok(match, `not a byte size: ${text}`);
  return Number(match[1]) * { B: 1, KB: 1024, MB: 1024 ** 2 }[match[2]];
}

const alderCard = {
  className: "chain-card accent-4", spine: "ALD", label: "Ready for Linux 64-bit", ready: true, name: "Alder Chain",
  description: "A chain of the simulated engines.", button: "Install & open", disabled: false,
  link: "https://publisher.test/pow/ald/mine/",
};

test("the catalogue's chains are cards in its order; the one without a package for this computer is disabled", async () => {
  await withManagerPage({}, async (page) => {
    await waitForText(page, "catalogTrust", "Signed catalogue verified · live");
    assert.equal(await page.title(), "Lanvex · Choose a chain");
    assert.equal(await page.isVisible("#managerApp"), true);
    assert.equal(await page.isVisible("#chainApp"), false);
    assert.deepEqual(await libraryCards(page), [
      alderCard,
      { className: "chain-card accent-3", spine: "WND", label: "Not built for Linux 64-bit", ready: false, name: "Windward Coin",
        description: "Built for Windows only.", button: "Coming soon", disabled: true, link: "https://publisher.test/pow/wnd/mine/" },
      { className: "chain-card accent-0", spine: "BRC", label: "Ready for Linux 64-bit", ready: true, name: "Birch Net",
        description: "An independent proof-of-work privacy network.", button: "Install & open", disabled: false,
        link: "https://publisher.test/pow/brc/mine/" },
      { className: "chain-card accent-2", spine: "CDR", label: "Ready for Linux 64-bit", ready: true, name: "Cedar Cash",
        description: "Its package is missing.", button: "Install & open", disabled: false, link: "https://publisher.test/pow/cdr/mine/" },
    ]);
    // A screen reader hears which chain a button acts on, after the button's visible words.
    for (const name of ["Install & open: Alder Chain", "Coming soon: Windward Coin", "Install & open: Birch Net", "Install & open: Cedar Cash"]) {
      assert.equal(await cardButton(page, name).count(), 1, name);
    }
    assert.equal(await page.isVisible("#catalogEmpty"), false);
    assert.equal(await page.isVisible("#installProgress"), false);
    assert.equal(await page.isVisible("#libraryError"), false);
    await screenshotWidths(page, "library");
  });
});

test("a package the publisher does not have: the library says why, and the card stays to try again", async () => {
  await withManagerPage({}, async (page) => {
    await cardButton(page, "Install & open: Cedar Cash").click();
    await waitForText(page, "libraryError", "Cedar Cash could not open: package server returned 404 Not Found");
    assert.equal(await page.isVisible("#libraryError"), true);
    assert.equal(await page.getAttribute("#libraryError", "role"), "alert");
    assert.equal(await textOf(page, "catalogTrust"), "Using the live catalogue · live check needs attention");
    assert.equal(await page.isVisible("#catalogEmpty"), false);
    assert.equal(await page.isVisible("#installProgress"), false);
    assert.deepEqual((await libraryCards(page)).map((card) => [card.spine, card.button, card.disabled]), [
      ["ALD", "Install & open", false], ["WND", "Coming soon", true], ["BRC", "Install & open", false], ["CDR", "Install & open", false],
    ]);
    await screenshotWidths(page, "library-failed-install");
  });
});

test("Install & open: the download grows in the progress panel, the chain opens, All chains goes back", async () => {
  await withManagerPage({}, async (page) => {
    // A second window still showing the idle library asks for another chain meanwhile.
    await withManagerPage({ expectedStatuses: [409] }, async (otherPage) => {
      // The other window's polls are held until it has been refused, so it still shows the idle
      // library when its click goes out, and the download is held as long, however slowly this
      // machine runs.
      let releaseDownload;
      let releasePolls;
      alderGate.open = new Promise((resolve) => { releaseDownload = resolve; });
      const pollsHeld = new Promise((resolve) => { releasePolls = resolve; });
      await otherPage.route("**/api/status", async (route) => {
        await pollsHeld;
        await route.continue();
      });
      const opened = page.waitForResponse((response) => response.url().endsWith("/api/chain/open"));
      await cardButton(page, "Install & open: Alder Chain").click();
      assert.equal((await opened).status(), 202);
      try {
        await cardButton(otherPage, "Install & open: Birch Net").click();
        await waitForToast(otherPage, "finish the current action first");
      } finally {
        releasePolls();
        releaseDownload();
      }
      await otherPage.unroute("**/api/status");
      assert.equal(await otherPage.getAttribute("#toast", "class"), "toast show error");
      await otherPage.waitForSelector("#installProgress", { state: "visible" });
      assert.deepEqual((await libraryCards(otherPage)).map((card) => card.disabled), [true, true, true, true]);
    });

    await page.waitForFunction(() => document.getElementById("managerAction").textContent === "Installing Alder Chain");
    assert.equal(await textOf(page, "catalogTrust"), "Signed catalogue verified · live");
    await screenshotWidths(page, "library-busy");
    await page.waitForSelector("#chainApp", { state: "visible" });

    // Every scene of the install: the card buttons disabled, no stale notice, and the bytes
    // growing towards the package's size with the bar and its value following them.
    const install = await scenes(page);
    const total = alderPackageSize >= 1024 ** 2 ? (alderPackageSize / 1024 ** 2).toFixed(1) + " MB" : (alderPackageSize / 1024).toFixed(1) + " KB";
    let previous = -1;
    let growing = 0;
    for (const scene of install) {
      assert.ok(["Preparing Alder Chain", "Installing Alder Chain"].includes(scene.action), JSON.stringify(scene));
      assert.deepEqual(scene.disabled, [true, true, true, true], JSON.stringify(scene));
      assert.equal(scene.notice, false, JSON.stringify(scene));
      const [done, of] = scene.amount.split(" of ");
      assert.equal(of, total, JSON.stringify(scene));
      const percent = parseFloat(scene.bar);
      assert.ok(Math.abs(percent - (bytesOf(done) / alderPackageSize) * 100) < 0.1, JSON.stringify(scene));
      assert.equal(scene.value, String(Math.floor(percent)), JSON.stringify(scene));
      assert.ok(percent >= previous, `the download went back: ${JSON.stringify(install)}`);
      if (percent > previous && scene.action === "Installing Alder Chain") growing += 1;
      previous = percent;
    }
    assert.ok(growing >= 2, `fewer than two growing scenes: ${JSON.stringify(install)}`);

    // The chain view of the manager: the chain's own dashboard with the way back.
    assert.equal(await page.isVisible("#managerApp"), false);
    assert.equal(await page.title(), "Alder Chain Node");
    assert.equal(await textOf(page, "brandTicker"), "ALD");
    assert.equal(await page.isVisible("#allChains"), true);
    // The chain's actions reach it: a wallet is created and its words shown.
    await page.fill("#newPassword", "correct horse battery");
    await page.click("#newWalletActions button[type=submit]");
    await page.waitForSelector("#seedDialog[open]");
    assert.equal((await textOf(page, "createdSeed")).trim().split(/\s+/).length, 25);
    await page.check("#seedSaved");
    await page.click("#closeSeed");

    // A power button's redraw keeps "All chains" for the manager.
    await page.click("nav button[data-tab=mine]");
    await page.click("#maximumPower");
    assert.equal(await page.isVisible("#allChains"), true);
    await screenshotWidths(page, "manager-chain");

    const before = (await scenes(page)).length;
    await page.click("#allChains");
    await page.waitForSelector("#managerApp", { state: "visible" });
    assert.equal(await page.isVisible("#chainApp"), false);
    assert.equal(await page.title(), "Lanvex · Choose a chain");
    await page.waitForSelector("#installProgress", { state: "hidden" });
    assert.deepEqual((await libraryCards(page))[0], { ...alderCard, label: "Installed", button: "Open chain" });
    assert.equal(await cardButton(page, "Open chain: Alder Chain").count(), 1);
    // The page asks at once after the request, while the chain is still stopping: the stop
    // shows, and holds every card.
    assert.deepEqual((await scenes(page)).slice(before), [{
      action: "Stopping the active node safely", amount: "", bar: "8%", value: null, notice: false, disabled: [true, true, true, true],
    }]);
  });
});
