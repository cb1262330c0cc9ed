// The library of chains in the states the real manager cannot be brought into on this computer
// (manager_library and manager_catalogue test the rest against it), drawn from status records
// that the test serves in place of the manager, on the page as the real launcher serves it.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { publisherHost } = require("./support/launcher");
const { shareBrowserAndLauncher } = require("./support/suite");
const { libraryCards, waitForText, waitForToast } = require("./support/browser");
const { catalogChain, managerRecord, withMockedPage } = require("./support/mock_api");

let browser;
let launcher;
shareBrowserAndLauncher((started) => ({ browser, launcher } = started));

const withLibraryPage = (options, body) => withMockedPage(browser, launcher, options, body);

test("the availability labels name the platform of another computer", async () => {
  // The real manager here always reports linux-amd64; a launcher built for another computer
  // reports its own key, and one it does not know shows as it is.
  const cases = [
    [{ platform: "darwin-arm64", available: true }, "Ready for Mac Apple silicon", "Install & open"],
    [{ platform: "windows-amd64", available: true, installed: true }, "Installed", "Open chain"],
    [{ platform: "linux-riscv64", available: false }, "Not built for Linux riscv64", "Coming soon"],
    [{ platform: "plan9", available: false }, "Not built for plan9", "Coming soon"],
  ];
  await withLibraryPage({}, async (page, api, draw) => {
    await draw(managerRecord({ catalogSource: "live", chains: cases.map(([fields], index) => catalogChain({ id: "abc" + index, ...fields })) }));
    assert.deepEqual((await libraryCards(page)).map((card) => [card.label, card.ready, card.button, card.disabled]),
      cases.map(([fields, label, button]) => [label, fields.available, button, !fields.available]));
  });
});

test("the mobile link appears only for the publisher's pool page of that ticker", async () => {
  const host = publisherHost();
  const cases = [
    [`https://${host}/pow/abc/mine/`, true],
    [`http://${host}/pow/abc/mine/`, false],
    ["https://other.example/pow/abc/mine/", false],
    [`https://${host}.evil.test/pow/abc/mine/`, false],
    [`https://${host}:443/pow/abc/mine/`, false],
    [`https://${host}:8443/pow/abc/mine/`, false],
    [`https://${host}/pow/abc/mine/?ref=1`, false],
    [`https://${host}/pow/abc/mine/?`, false],
    [`https://${host}/pow/abc/mine/#top`, false],
    [`https://${host}/pow/ABC/mine/`, false],
    [`https://${host}/pow/abc/mine`, false],
    [`https://${host}/pow/xyz/mine/`, false],
    [`https://user@${host}/pow/abc/mine/`, false],
    [`${host}/pow/abc/mine/`, false],
    ["not a url", false],
    ["", false],
    // Spellings that the URL parser mends into the right address, or into one with a port: only
    // the exact text counts, since the link leaves the app.
    [` https://${host}/pow/abc/mine/`, false],
    [`https://${host}/pow/abc/mine/ `, false],
    [`https:${host}:8443/pow/abc/mine/`, false],
    [`https:${host}/pow/abc/mine/`, false],
    [`https:\\\\${host}\\pow\\abc\\mine\\`, false],
    [`ht\ttps://${host}/pow/abc/mine/`, false],
    [`https://${host}/pow/ab\nc/mine/`, false],
    [`HTTPS://${host.toUpperCase()}/pow/abc/mine/`, false],
    [`https://${host}:/pow/abc/mine/`, false],
    [`https://:@${host}/pow/abc/mine/`, false],
    [`https://user:secret@${host}/pow/abc/mine/`, false],
    [`https://${host}/pow/abc/./mine/`, false],
    [`https://${host}/pow/x/../abc/mine/`, false],
  ];
  await withLibraryPage({}, async (page, api, draw) => {
    const chains = cases.map(([url], index) => catalogChain({ id: "abc" + index, mobileWalletUrl: url }));
    await draw(managerRecord({ chains }));
    const links = (await libraryCards(page)).map((card) => card.link);
    assert.deepEqual(links.map((link, index) => [cases[index][0], link !== null]), cases);
    const link = await page.$eval("a.mobile-link", (anchor) => ({
      text: anchor.textContent, className: anchor.className, target: anchor.target, rel: anchor.rel,
    }));
    assert.deepEqual(link, { text: "Mobile wallet & pool", className: "secondary mobile-link", target: "_blank", rel: "noopener noreferrer" });
  });
});

test("the progress panel, the trust line and the notices in records the manager never sends", async () => {
  const panel = (page) => page.evaluate(() => ({
    progress: !document.getElementById("installProgress").classList.contains("hidden"),
    title: document.getElementById("managerAction").textContent,
    amount: document.getElementById("downloadAmount").textContent,
    bar: document.getElementById("downloadBar").style.width,
    value: document.getElementById("downloadProgress").getAttribute("aria-valuenow"),
    empty: !document.getElementById("catalogEmpty").classList.contains("hidden"),
    notice: document.getElementById("libraryError").hidden ? null : document.getElementById("libraryError").textContent,
    trust: document.getElementById("catalogTrust").textContent,
  }));
  const one = [catalogChain()];
  const cases = [
    ["busy without an action text", managerRecord({ busy: true, chains: one, catalogSource: "live" }),
      { progress: true, title: "Working securely", amount: "", bar: "8%", value: null, empty: false, notice: null,
        trust: "Signed catalogue verified · live" }],
    ["more received than announced", managerRecord({ busy: true, action: "Installing Abc Chain", downloadedBytes: 2048, totalBytes: 1024, chains: one }),
      { progress: true, title: "Installing Abc Chain", amount: "2.0 KB of 1.0 KB", bar: "100%", value: "100", empty: false, notice: null,
        trust: "Checking the signed chain catalogue…" }],
    ["the offline copy with chains", managerRecord({ catalogSource: "verified offline copy", chains: one }),
      { progress: false, title: "Working securely", amount: "", bar: "8%", value: null, empty: false, notice: null,
        trust: "Signed catalogue verified · verified offline copy" }],
    ["a failed check with chains but no source", managerRecord({ catalogError: "broken", chains: one }),
      { progress: false, title: "Working securely", amount: "", bar: "8%", value: null, empty: false, notice: "broken",
        trust: "Using the verified cached catalogue · live check needs attention" }],
  ];
  await withLibraryPage({}, async (page, api, draw) => {
    for (const [name, record, expected] of cases) {
      await draw(record);
      assert.deepEqual(await panel(page), expected, name);
    }
  });
});

test("the shelf is rebuilt only when a card's id, installation, availability or busy changes", async () => {
  await withLibraryPage({}, async (page, api, draw) => {
    const chains = [catalogChain({ id: "abc" }), catalogChain({ id: "def", ticker: "DEF" })];
    await draw(managerRecord({ catalogSource: "live", chains }));
    await page.evaluate(() => { document.querySelector("#chainShelf > article").marked = true; });
    const firstCardMarked = () => page.evaluate(() => document.querySelector("#chainShelf > article").marked === true);

    // Another name and description only: the same card elements stay.
    api.status = managerRecord({
      catalogSource: "verified offline copy",
      chains: [catalogChain({ id: "abc", name: "Renamed", description: "Other words" }), chains[1]],
    });
    await waitForText(page, "catalogTrust", "Signed catalogue verified · verified offline copy");
    assert.equal(await firstCardMarked(), true);
    assert.equal(await page.textContent("#chainShelf > article h2"), "Abc Chain");

    // An installation: the shelf is built anew.
    api.status = managerRecord({ catalogSource: "live", chains: [catalogChain({ id: "abc", installed: true }), chains[1]] });
    await waitForText(page, "catalogTrust", "Signed catalogue verified · live");
    assert.equal(await firstCardMarked(), false);
    assert.equal(await page.textContent("#chainShelf > article button"), "Open chain");
  });
});

test("a chain view record without its chain draws the library", async () => {
  await withLibraryPage({}, async (page, api, draw) => {
    await draw(managerRecord({ view: "chain", chains: [catalogChain()] }));
    assert.equal(await page.isVisible("#managerApp"), true);
    assert.equal(await page.isVisible("#chainApp"), false);
  });
});

test("a failed action without the server's words shows the status", async () => {
  await withLibraryPage({ expectedStatuses: [500] }, async (page, api, draw) => {
    await draw(managerRecord({ catalogSource: "live" }));
    api.answers["/api/catalog/refresh"] = { status: 500, body: "oops", contentType: "text/plain" };
    await page.click("#refreshCatalog");
    await waitForToast(page, "Request failed (500)");
    assert.equal(await page.getAttribute("#toast", "class"), "toast show error");
  });
});
