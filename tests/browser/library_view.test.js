// The library of chains, drawn from manager status records that the test serves in place of
// the manager, on the page as the real launcher serves it.
"use strict";

const assert = require("node:assert/strict");
const { after, before, test } = require("node:test");
const { publisherHost, startLauncher } = require("./support/launcher");
const { launchBrowser, libraryCards, textOf, waitForText, waitForToast, screenshotWidths } = require("./support/browser");
const { catalogChain, chainRecord, managerRecord, waitUntil, withMockedPage } = require("./support/mock_api");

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

const withLibraryPage = (options, body) => withMockedPage(browser, launcher, options, body);

const cards = libraryCards;

const shelf = [
  catalogChain({ id: "abc", ticker: "ABC", name: "Abc Chain", installed: true, available: true }),
  catalogChain({ id: "zed", ticker: "ZED", name: "Zed Net", description: "", platform: "darwin-arm64", available: true }),
  catalogChain({ id: "qrs", ticker: "QRS", name: "Qrs Coin", platform: "linux-riscv64", available: false }),
  catalogChain({ id: "r9", ticker: "R9", name: "Plan Nine", platform: "plan9", available: false }),
];

test("cards follow the catalogue's order with their accent, label and button", async () => {
  await withLibraryPage({}, async (page, api, draw) => {
    await draw(managerRecord({ catalogSource: "live", chains: shelf }));
    assert.equal(await page.title(), "Lanvex · Choose a chain");
    assert.equal(await page.isVisible("#managerApp"), true);
    assert.equal(await page.isVisible("#chainApp"), false);
    assert.equal(await page.getAttribute("#chainShelf", "aria-label"), "Available chains");
    assert.deepEqual(await cards(page), [
      { className: "chain-card accent-3", spine: "ABC", label: "Installed", ready: true, name: "Abc Chain",
        description: "A test chain.", button: "Open chain", disabled: false, link: null },
      { className: "chain-card accent-2", spine: "ZED", label: "Ready for Mac Apple silicon", ready: true, name: "Zed Net",
        description: "An independent proof-of-work privacy network.", button: "Install & open", disabled: false, link: null },
      { className: "chain-card accent-1", spine: "QRS", label: "Not built for Linux riscv64", ready: false, name: "Qrs Coin",
        description: "A test chain.", button: "Coming soon", disabled: true, link: null },
      { className: "chain-card accent-4", spine: "R9", label: "Not built for plan9", ready: false, name: "Plan Nine",
        description: "A test chain.", button: "Coming soon", disabled: true, link: null },
    ]);
    // A screen reader hears which chain a button acts on, after the button's visible words.
    for (const name of ["Open chain: Abc Chain", "Install & open: Zed Net", "Coming soon: Qrs Coin", "Coming soon: Plan Nine"]) {
      assert.equal(await page.getByRole("button", { name, exact: true }).count(), 1, name);
    }
    assert.equal(await page.isVisible("#catalogEmpty"), false);
    assert.equal(await page.isVisible("#installProgress"), false);
    assert.equal(await textOf(page, "catalogTrust"), "Signed catalogue verified · live");
    await screenshotWidths(page, "library");

    // A card's button opens its chain, with the token, and the page refreshes after it.
    const before = api.statusRequests;
    await page.click("#chainShelf > article:nth-child(2) button.open-chain");
    await waitUntil(() => api.statusRequests > before);
    assert.equal(api.posts.length, 1);
    assert.equal(api.posts[0].path, "/api/chain/open");
    assert.deepEqual(JSON.parse(api.posts[0].body), { ticker: "ZED" });
    assert.equal(api.posts[0].token, new URL(launcher.url).searchParams.get("token"));

    // While the manager is busy every card button is disabled.
    await draw(managerRecord({ catalogSource: "live", busy: true, action: "Preparing Zed Net", chains: shelf }));
    assert.deepEqual((await cards(page)).map((card) => card.disabled), [true, true, true, true]);
    await screenshotWidths(page, "library-busy");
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
    const links = (await cards(page)).map((card) => card.link);
    assert.deepEqual(links.map((link, index) => [cases[index][0], link !== null]), cases);
    const link = await page.$eval("a.mobile-link", (anchor) => ({
      text: anchor.textContent, className: anchor.className, target: anchor.target, rel: anchor.rel,
    }));
    assert.deepEqual(link, { text: "Mobile wallet & pool", className: "secondary mobile-link", target: "_blank", rel: "noopener noreferrer" });
  });
});

test("the progress panel, the trust line and the empty-catalogue panel", async () => {
  const panel = (page) => page.evaluate(() => ({
    progress: !document.getElementById("installProgress").classList.contains("hidden"),
    title: document.getElementById("managerAction").textContent,
    amount: document.getElementById("downloadAmount").textContent,
    bar: document.getElementById("downloadBar").style.width,
    value: document.getElementById("downloadProgress").getAttribute("aria-valuenow"),
    empty: !document.getElementById("catalogEmpty").classList.contains("hidden"),
    emptyText: document.getElementById("catalogError").textContent,
    notice: document.getElementById("libraryError").hidden ? null : document.getElementById("libraryError").textContent,
    trust: document.getElementById("catalogTrust").textContent,
  }));
  const one = [catalogChain()];
  const cases = [
    ["the first refresh is running", managerRecord({ busy: true, action: "Checking the signed chain catalogue" }),
      { progress: true, title: "Checking the signed chain catalogue", amount: "", bar: "8%", value: null, empty: false,
        emptyText: "No launch-ready chains are in the signed catalogue yet.", notice: null, trust: "Checking the signed chain catalogue…" }],
    ["busy without an action text", managerRecord({ busy: true, chains: one, catalogSource: "live" }),
      { progress: true, title: "Working securely", amount: "", bar: "8%", value: null, empty: false,
        emptyText: "No launch-ready chains are in the signed catalogue yet.", notice: null, trust: "Signed catalogue verified · live" }],
    ["half a download", managerRecord({ busy: true, action: "Installing Abc Chain", downloadedBytes: 1572864, totalBytes: 3145728, chains: one }),
      { progress: true, title: "Installing Abc Chain", amount: "1.5 MB of 3.0 MB", bar: "50%", value: "50", empty: false,
        emptyText: "No launch-ready chains are in the signed catalogue yet.", notice: null, trust: "Checking the signed chain catalogue…" }],
    ["more received than announced", managerRecord({ busy: true, action: "Installing Abc Chain", downloadedBytes: 2048, totalBytes: 1024, chains: one }),
      { progress: true, title: "Installing Abc Chain", amount: "2.0 KB of 1.0 KB", bar: "100%", value: "100", empty: false,
        emptyText: "No launch-ready chains are in the signed catalogue yet.", notice: null, trust: "Checking the signed chain catalogue…" }],
    ["a verified catalogue without chains", managerRecord({ catalogSource: "live" }),
      { progress: false, title: "Working securely", amount: "", bar: "8%", value: null, empty: true,
        emptyText: "No launch-ready chains are in the signed catalogue yet.", notice: null, trust: "Signed catalogue verified · live" }],
    ["the offline copy", managerRecord({ catalogSource: "verified offline copy", chains: one }),
      { progress: false, title: "Working securely", amount: "", bar: "8%", value: null, empty: false,
        emptyText: "No launch-ready chains are in the signed catalogue yet.", notice: null, trust: "Signed catalogue verified · verified offline copy" }],
    ["a failed check with chains listed", managerRecord({ catalogSource: "live", catalogError: "could not load a verified chain catalog: offline", chains: one }),
      { progress: false, title: "Working securely", amount: "", bar: "8%", value: null, empty: false,
        emptyText: "could not load a verified chain catalog: offline", notice: "could not load a verified chain catalog: offline",
        trust: "Signed catalogue verified · live" }],
    ["a failed check with chains but no source", managerRecord({ catalogError: "broken", chains: one }),
      { progress: false, title: "Working securely", amount: "", bar: "8%", value: null, empty: false,
        emptyText: "broken", notice: "broken", trust: "Using the verified cached catalogue · live check needs attention" }],
    ["a failed check and no chain", managerRecord({ catalogError: "could not load a verified chain catalog: offline" }),
      { progress: false, title: "Working securely", amount: "", bar: "8%", value: null, empty: true,
        emptyText: "could not load a verified chain catalog: offline", notice: null, trust: "A verified catalogue could not be loaded" }],
  ];
  await withLibraryPage({}, async (page, api, draw) => {
    for (const [name, record, expected] of cases) {
      await draw(record);
      assert.deepEqual(await panel(page), expected, name);
    }
    await screenshotWidths(page, "library-empty");
    await page.click("#refreshCatalog");
    await waitUntil(() => api.posts.length === 1);
    assert.deepEqual(api.posts.map((post) => [post.path, post.body]), [["/api/catalog/refresh", "{}"]]);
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
    await waitForText(page, "catalogTrust", "Signed catalogue verified · verified offline copy", 5000);
    assert.equal(await firstCardMarked(), true);
    assert.equal(await page.textContent("#chainShelf > article h2"), "Abc Chain");

    // An installation: the shelf is built anew.
    api.status = managerRecord({ catalogSource: "live", chains: [catalogChain({ id: "abc", installed: true }), chains[1]] });
    await waitForText(page, "catalogTrust", "Signed catalogue verified · live", 5000);
    assert.equal(await firstCardMarked(), false);
    assert.equal(await page.textContent("#chainShelf > article button"), "Open chain");
  });
});

test("the page follows live records: busy to idle, library to chain and back", async () => {
  await withLibraryPage({}, async (page, api, draw) => {
    const chains = [catalogChain({ name: "Abc Chain" })];
    const cardButton = () => page.$eval("button.open-chain", (button) => [button.textContent, button.disabled]);
    await draw(managerRecord({ catalogSource: "live", busy: true, action: "Installing Abc Chain", chains }));
    assert.equal(await page.isVisible("#installProgress"), true);
    assert.deepEqual(await cardButton(), ["Install & open", true]);

    // The next polls, with no reload: the manager finishes, then opens the chain, then drops it.
    api.status = managerRecord({ catalogSource: "live", chains: [catalogChain({ name: "Abc Chain", installed: true })] });
    await page.waitForSelector("#installProgress", { state: "hidden" });
    assert.deepEqual(await cardButton(), ["Open chain", false]);

    api.status = managerRecord({ view: "chain", chains, active: chainRecord({ chainName: "Abc Chain", ticker: "ABC" }) });
    await page.waitForSelector("#chainApp", { state: "visible" });
    assert.equal(await page.isVisible("#managerApp"), false);
    assert.equal(await page.title(), "Abc Chain Node");
    assert.equal(await textOf(page, "brandTicker"), "ABC");

    api.status = managerRecord({ catalogSource: "live", busy: true, action: "Stopping Abc Chain", chains });
    await page.waitForSelector("#managerApp", { state: "visible" });
    assert.equal(await page.isVisible("#chainApp"), false);
    assert.equal(await page.title(), "Lanvex · Choose a chain");
    assert.equal(await textOf(page, "managerAction"), "Stopping Abc Chain");
    assert.deepEqual(await cardButton(), ["Install & open", true]);
  });
});

test("the manager's chain view, and the library when no chain comes with it", async () => {
  await withLibraryPage({}, async (page, api, draw) => {
    await draw(managerRecord({ view: "chain", chains: [catalogChain()] }));
    assert.equal(await page.isVisible("#managerApp"), true);
    assert.equal(await page.isVisible("#chainApp"), false);

    await draw(managerRecord({ view: "chain", chains: [catalogChain()], active: chainRecord({ chainName: "Abc Chain", ticker: "ABC" }) }));
    assert.equal(await page.isVisible("#chainApp"), true);
    assert.equal(await page.isVisible("#managerApp"), false);
    assert.equal(await page.isVisible("#allChains"), true);
    assert.equal(await page.title(), "Abc Chain Node");

    // A power button's redraw keeps "All chains" for the manager.
    await page.click("nav button[data-tab=mine]");
    await page.click("#maximumPower");
    assert.equal(await page.isVisible("#allChains"), true);

    await page.click("#allChains");
    await waitUntil(() => api.posts.length === 1);
    assert.deepEqual(api.posts.map((post) => [post.path, post.body]), [["/api/chain/back", "{}"]]);
  });
});

test("failed actions show the server's message or the status", async () => {
  await withLibraryPage({ expectedStatuses: [409, 500] }, async (page, api, draw) => {
    await draw(managerRecord({ catalogSource: "live" }));
    api.answers["/api/catalog/refresh"] = { status: 409, body: { error: "finish the current action first" } };
    await page.click("#refreshCatalog");
    await waitForToast(page, "finish the current action first");
    assert.equal(await page.getAttribute("#toast", "class"), "toast show error");
    api.answers["/api/catalog/refresh"] = { status: 500, body: "oops", contentType: "text/plain" };
    await page.click("#refreshCatalog");
    await waitForToast(page, "Request failed (500)");
  });
});

test("Quit in the library leaves the stopped screen", async () => {
  await withLibraryPage({}, async (page, api, draw) => {
    await draw(managerRecord({ catalogSource: "live", chains: [catalogChain()] }));
    await page.click("#quitManager");
    await page.waitForSelector(".closed");
    assert.equal(await page.textContent(".closed h1"), "Lanvex stopped");
    assert.deepEqual(api.posts.map((post) => post.path), ["/api/shutdown"]);
    const requests = api.statusRequests;
    await page.waitForTimeout(2300);
    assert.equal(api.statusRequests, requests, "the page polls no more after the stop");
  });
});
