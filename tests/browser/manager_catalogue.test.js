// The catalogue's states on the library page against the real manager: a publisher without a
// catalogue, then an empty signed one that is slow to come, then no publisher at all; and Quit.
"use strict";

const assert = require("node:assert/strict");
const { after, before, test } = require("node:test");
const { ManagerWorld, cataloguePath } = require("./support/manager");
const { launchBrowser, guardedPage, firstStatusDrawn, textOf, waitForText, screenshotWidths, patience } = require("./support/browser");

let browser;
let world;
let launcher;
before(async () => {
  browser = await launchBrowser();
  // Nothing is published yet: the launcher's first check meets a 404.
  world = await ManagerWorld.create();
  launcher = await world.startManager();
});
after(async () => {
  await browser?.close();
  await world?.close();
});

const panel = (page) => page.evaluate(() => ({
  progress: !document.getElementById("installProgress").hidden,
  title: document.getElementById("managerAction").textContent,
  amount: document.getElementById("downloadAmount").textContent,
  bar: document.getElementById("downloadBar").style.width,
  value: document.getElementById("downloadProgress").getAttribute("aria-valuenow"),
  empty: !document.getElementById("catalogEmpty").hidden,
  emptyText: document.getElementById("catalogError").textContent,
  notice: !document.getElementById("libraryError").hidden,
  cards: document.querySelectorAll("#chainShelf > article").length,
}));

const idle = { progress: false, title: "Working securely", amount: "", bar: "8%", value: null, empty: true, notice: false, cards: 0 };

test("no catalogue, a slow empty one, then its verified offline copy once the publisher is gone", async () => {
  const session = await guardedPage(browser, { origin: launcher.origin });
  const { page } = session;
  try {
    await page.goto(launcher.url);
    await firstStatusDrawn(page);
    await waitForText(page, "catalogTrust", "A verified catalogue could not be loaded");
    assert.deepEqual(await panel(page), {
      ...idle, emptyText: "could not load a verified chain catalog: catalog server returned 404 Not Found",
    });
    await screenshotWidths(page, "library-unverified");

    // The check the page asks for takes longer than two polls, so the page sees it under way
    // even when its own request after the click is folded into a poll already in flight.
    world.publishCatalogue([], 1, { delay: 4500 });
    await page.click("#refreshCatalog");
    await waitForText(page, "catalogTrust", "Checking the signed chain catalogue…");
    assert.deepEqual(await panel(page), {
      ...idle, progress: true, title: "Checking the signed chain catalogue", empty: false,
      emptyText: "No launch-ready chains are in the signed catalogue yet.",
    });
    await waitForText(page, "catalogTrust", "Signed catalogue verified · live");
    assert.deepEqual(await panel(page), { ...idle, emptyText: "No launch-ready chains are in the signed catalogue yet." });
    await screenshotWidths(page, "library-empty");

    await world.publisher.stop();
    await page.click("#refreshCatalog");
    await waitForText(page, "catalogTrust", "Signed catalogue verified · verified offline copy");
    assert.deepEqual(await panel(page), { ...idle, emptyText: "No launch-ready chains are in the signed catalogue yet." });
    // The launcher's first check and the page's first one: the publisher was gone for the second.
    assert.deepEqual(world.publisher.requests.filter((target) => target === cataloguePath), [cataloguePath, cataloguePath]);
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
  }
});

test("Quit in the library stops the manager, and the page polls no more", async () => {
  const session = await guardedPage(browser, { origin: launcher.origin });
  const { page } = session;
  try {
    await page.goto(launcher.url);
    await firstStatusDrawn(page);
    await page.click("#quitManager");
    await page.waitForSelector(".closed");
    assert.equal(await page.textContent(".closed h1"), "Lanvex stopped");
    const exit = await launcher.exitedWithin(patience);
    assert.deepEqual(exit, { code: 0, signal: null }, launcher.log());
    // A poll now would fail and show as a console error.
    await page.waitForTimeout(2500);
    assert.equal(await page.evaluate(() => document.body.textContent.trim()), "Lanvex stoppedYou can close this tab.");
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
  }
});
