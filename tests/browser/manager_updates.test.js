// A new version of installed chains' engines against the real manager: two chains installed from
// catalogue 1, then catalogue 2 with a new package of each. The open chain's dashboard offers
// the update, "Update now" installs it while the library shows the download, and the library
// marks the chain still to update.
"use strict";

const assert = require("node:assert/strict");
const { after, before, test } = require("node:test");
const { ManagerWorld } = require("./support/manager");
const { launchBrowser, guardedPage, firstStatusDrawn, libraryCards, textOf, waitForText, screenshotWidths } = require("./support/browser");

let browser;
let world;
let launcher;
let alder;
let birch;
// Holds the download of Alder's new package after its first piece while the test looks at it.
const updateGate = { open: Promise.resolve() };
before(async () => {
  browser = await launchBrowser();
  world = await ManagerWorld.create();
  alder = await world.packChain({ ticker: "ALD", name: "Alder Chain", description: "A chain of the simulated engines." });
  birch = await world.packChain({ ticker: "BRC", name: "Birch Net" });
  world.publishCatalogue([alder, birch], 1);
  launcher = await world.startManager();
});
after(async () => {
  await browser?.close();
  await world?.close();
});

// The manager's own action, as another page's "Check again" would ask for it.
async function refreshCatalogue() {
  const response = await fetch(launcher.origin + "/api/catalog/refresh", {
    method: "POST",
    headers: { "X-Lanvex-Token": launcher.token, Origin: launcher.origin, "Content-Type": "application/json" },
    body: "{}",
  });
  assert.equal(response.status, 202);
}

const cardButton = (page, name) => page.getByRole("button", { name, exact: true });

async function openFromLibrary(page, buttonName, ticker) {
  await page.waitForSelector("#installProgress", { state: "hidden" });
  await cardButton(page, buttonName).click();
  await page.waitForSelector("#chainApp", { state: "visible" });
  await waitForText(page, "brandTicker", ticker);
}

const alderCard = {
  className: "chain-card accent-4", spine: "ALD", label: "Installed", ready: true, name: "Alder Chain",
  description: "A chain of the simulated engines.", button: "Open chain", disabled: false, link: "https://publisher.test/pow/ald/mine/",
};
const birchCard = {
  className: "chain-card accent-0", spine: "BRC", label: "Installed", ready: true, name: "Birch Net",
  description: "An independent proof-of-work privacy network.", button: "Open chain", disabled: false,
  link: "https://publisher.test/pow/brc/mine/",
};
const toUpdate = { label: "Update available", ready: false, button: "Update & open" };

test("a new package: the open chain offers Update now, which installs it, and the library marks the other chain", async () => {
  const session = await guardedPage(browser, { origin: launcher.origin });
  const { page } = session;
  try {
    await page.goto(launcher.url);
    await firstStatusDrawn(page);
    await openFromLibrary(page, "Install & open: Birch Net", "BRC");
    await page.click("#allChains");
    await page.waitForSelector("#managerApp", { state: "visible" });
    await openFromLibrary(page, "Install & open: Alder Chain", "ALD");
    await waitForText(page, "state", "Node ready");
    assert.equal(await page.isVisible("#engineUpdate"), false);

    const newerAlder = await world.packChain({
      ticker: "ALD", name: "Alder Chain", description: "A chain of the simulated engines.", release: 2,
      serving: { pieces: 4, gate: updateGate },
    });
    const newerBirch = await world.packChain({ ticker: "BRC", name: "Birch Net", release: 2 });
    world.publishCatalogue([newerAlder, newerBirch], 2);
    await refreshCatalogue();
    await page.waitForSelector("#engineUpdate", { state: "visible" });
    assert.equal(await textOf(page, "engineUpdateText"), "A new version of Alder Chain’s engines is available");
    // Told politely once it shows, and the button carries the notice as its description.
    assert.equal(await page.getAttribute("#engineUpdateText", "role"), "status");
    const update = cardButton(page, "Update now");
    assert.equal(await update.count(), 1);
    assert.equal(await update.getAttribute("aria-describedby"), "engineUpdateText");
    assert.equal(await update.isEnabled(), true);
    await screenshotWidths(page, "engine-update");

    // Update now opens the chain again: the library shows the new package coming in, with both
    // chains marked, while the download is held.
    let releaseDownload;
    updateGate.open = new Promise((resolve) => { releaseDownload = resolve; });
    try {
      const opened = page.waitForResponse((response) => response.url().endsWith("/api/chain/open"));
      await update.click();
      const answer = await opened;
      assert.equal(answer.status(), 202);
      assert.deepEqual(JSON.parse(answer.request().postData()), { ticker: "ALD" });
      await page.waitForSelector("#managerApp", { state: "visible" });
      await waitForText(page, "managerAction", "Installing Alder Chain");
      assert.deepEqual(await libraryCards(page), [
        { ...alderCard, ...toUpdate, disabled: true }, { ...birchCard, ...toUpdate, disabled: true },
      ]);
    } finally {
      releaseDownload();
    }
    await page.waitForSelector("#chainApp", { state: "visible" });
    await waitForText(page, "brandTicker", "ALD");
    await waitForText(page, "state", "Node ready");
    // The chain that runs now is the one the page shows live, with nothing more to update.
    await page.waitForFunction(() => document.getElementById("peers").textContent !== "—");
    assert.equal(await page.isVisible("#engineUpdate"), false);

    await page.click("#allChains");
    await page.waitForSelector("#managerApp", { state: "visible" });
    await page.waitForSelector("#installProgress", { state: "hidden" });
    assert.deepEqual(await libraryCards(page), [alderCard, { ...birchCard, ...toUpdate }]);
    assert.equal(await cardButton(page, "Update & open: Birch Net").count(), 1);
    await screenshotWidths(page, "library-update-available");
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
  }
});
