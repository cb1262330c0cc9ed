// The open wallet's Receive, Send and History views, drawn from answers the test gives in place
// of the launcher's: amounts past 2^53, every refusal the routes give, and the states of a
// transfer that a short run of the engines seldom shows.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const { test } = require("node:test");
const { shareBrowserAndLauncher } = require("./support/suite");
const { screenshotWidths, textOf, waitForText, waitForToast } = require("./support/browser");
const { chainRecord, waitUntil, withMockedPage } = require("./support/mock_api");

let browser;
let launcher;
shareBrowserAndLauncher((started) => ({ browser, launcher } = started));

// 2^64 − 1 atomic units, which a Number cannot hold.
const largest = "18446744073709551615";
const address = "4" + "AbCdEfGhJk".repeat(9) + "MnPqR";
const openRecord = (fields = {}) => chainRecord({
  state: "Node ready", peers: 3, synchronized: true, height: 500, walletExists: true, walletOpen: true, ticker: "DMO",
  address, ...fields,
});
// The status as the launcher writes it: the balance as digits that JSON.stringify could not give.
const statusWithLargestBalance = () => ({
  status: 200, body: JSON.stringify(openRecord()).replace(/"unlockedBalance":0/, `"unlockedBalance":${largest}`),
});

const shown = (page, id) => page.evaluate((elementId) => !document.getElementById(elementId).hidden, id);
const postsTo = (api, path) => api.posts.filter((post) => post.path === path);

test("send: the preview, the confirmation to compare, Escape back to what was typed, and each refusal", () =>
  withMockedPage(browser, launcher, { expectedStatuses: [400, 401, 409, 502] }, async (page, api, drawFresh) => {
    api.status = statusWithLargestBalance;
    await page.goto(launcher.url);
    await waitForText(page, "availableBalance", "18446744.0737 DMO");
    await page.click(".wallet-views [data-view=sendView]");
    await page.fill("#sendAddress", address + "\n");
    await page.fill("#sendAmount", "1.5");
    await page.selectOption("#sendPriority", "3");
    api.answers["/api/wallet/transfer/preview"] = {
      status: 200, body: `{"draft":"d1","address":"${address}","amount":1500000000000,"fee":200000000000,"total":1700000000000,"transactions":1}`,
    };
    await page.click("#sendForm [type=submit]");
    await page.waitForSelector("#confirmSendForm:visible");
    const [preview] = postsTo(api, "/api/wallet/transfer/preview");
    assert.deepEqual(JSON.parse(preview.body), { address, amount: "1.5", priority: 3 });
    assert.equal(preview.chain, "DMO");
    assert.equal(preview.token, launcher.token);

    // The whole address in groups of four, its first and last six characters marked.
    const grouped = await page.evaluate(() => ({
      text: document.getElementById("confirmAddress").textContent,
      marked: [...document.querySelectorAll("#confirmAddress mark")].map((mark) => mark.textContent).join(""),
    }));
    assert.equal(grouped.text, address.match(/.{1,4}/g).join(" "));
    assert.equal(grouped.marked, address.slice(0, 6) + address.slice(-6));
    assert.deepEqual(await Promise.all(["confirmAmount", "confirmFee", "confirmTotal", "confirmAfter"].map((id) => textOf(page, id))),
      ["1.5000 DMO", "0.2000 DMO", "1.7000 DMO", "18446742.373709551615 DMO"]);
    assert.equal(await shown(page, "feeWarning"), true, "a fee above a tenth of the amount");
    assert.equal(await page.evaluate(() => document.activeElement.id), "sendPassword");
    await screenshotWidths(page, "send-confirm");

    // Escape returns to the form with what was typed.
    await page.keyboard.press("Escape");
    await page.waitForSelector("#sendForm:visible");
    assert.equal(await page.inputValue("#sendAmount"), "1.5");
    assert.equal(await page.inputValue("#sendPriority"), "3");

    // A wrong password, then an engine failure: each beside the form, and after the failure the
    // payment is not offered again.
    await page.click("#sendForm [type=submit]");
    await page.waitForSelector("#confirmSendForm:visible");
    let releaseConfirm;
    api.answers["/api/wallet/transfer/confirm"] = () => new Promise((resolve) => { releaseConfirm = resolve; });
    await page.fill("#sendPassword", "not the password");
    await page.click("#confirmSendForm [type=submit]");
    await waitUntil(() => releaseConfirm !== undefined);
    assert.equal(await page.isDisabled("#confirmSendForm [type=submit]"), true, "Send now waits for its answer");
    releaseConfirm({ status: 401, body: { error: "wrong wallet password" } });
    await page.waitForSelector("#confirmSendForm [role=alert]:visible");
    assert.equal(await page.textContent("#confirmSendForm [role=alert]"), "wrong wallet password");
    assert.equal(await page.isEnabled("#confirmSendForm [type=submit]"), true);
    assert.equal(await page.isVisible("#walletOpen"), true);

    api.answers["/api/wallet/transfer/confirm"] = { status: 502, body: { error: "the daemon refused the transaction" } };
    await page.fill("#sendPassword", "the wallet password");
    await page.click("#confirmSendForm [type=submit]");
    await page.waitForFunction(() => document.querySelector("#confirmSendForm [role=alert]").textContent.includes("may have reached"));
    assert.equal(await page.textContent("#confirmSendForm [role=alert]"),
      "the daemon refused the transaction The payment may have reached the network: the history will show it if it did.");
    assert.equal(await page.isDisabled("#confirmSendForm [type=submit]"), true, "nothing is sent again by itself");

    // Previewed again, the draft has gone: the launcher's words stand.
    await page.click("#backToSend");
    await page.click("#sendForm [type=submit]");
    await page.waitForSelector("#confirmSendForm:visible");
    api.answers["/api/wallet/transfer/confirm"] = { status: 409, body: { error: "this payment is no longer waiting; preview it again" } };
    await page.fill("#sendPassword", "the wallet password");
    await page.click("#confirmSendForm [type=submit]");
    await page.waitForSelector("#confirmSendForm [role=alert]:visible");
    assert.equal(await page.textContent("#confirmSendForm [role=alert]"), "this payment is no longer waiting; preview it again");

    // Sent: a toast with the short id, the form emptied, and the history shown.
    api.answers["/api/wallet/transfers"] = { status: 200, body: { page: 1, pages: 1, transfers: [] } };
    api.answers["/api/wallet/transfer/confirm"] = { status: 200, body: { txHashes: ["abcdef0123456789".repeat(4)] } };
    await page.click("#confirmSendForm [type=submit]");
    await waitForToast(page, "Payment sent · abcdef01…");
    await page.waitForSelector("#historyView:visible");
    assert.equal(await page.getAttribute(".wallet-views [data-view=historyView]", "aria-pressed"), "true");
    assert.equal(await page.inputValue("#sendAmount"), "");
    const confirms = postsTo(api, "/api/wallet/transfer/confirm").map((post) => JSON.parse(post.body));
    assert.deepEqual(confirms.at(-1), { draft: "d1", password: "the wallet password" });

    // Everything: no amount, and the fee warning only when the fee passes a tenth.
    await page.click(".wallet-views [data-view=sendView]");
    await page.fill("#sendAddress", address);
    await page.check("#sendAll");
    assert.equal(await page.isDisabled("#sendAmount"), true);
    api.answers["/api/wallet/transfer/preview"] = {
      status: 200, body: `{"draft":"d2","address":"${address}","amount":${largest},"fee":5,"total":${largest},"transactions":3}`,
    };
    await page.click("#sendForm [type=submit]");
    await page.waitForSelector("#confirmSendForm:visible");
    assert.deepEqual(JSON.parse(postsTo(api, "/api/wallet/transfer/preview").at(-1).body), { address, priority: 3, all: true }, "the priority chosen last stays");
    assert.equal(await textOf(page, "confirmAmount"), "18446744.073709551615 DMO");
    assert.equal(await shown(page, "feeWarning"), false);
    assert.equal(await textOf(page, "confirmTransactions"), "Sent as 3 transactions, each with its fee.");

    // A refused preview shows the launcher's reason beside the form.
    await page.click("#backToSend");
    api.answers["/api/wallet/transfer/preview"] = { status: 400, body: { error: "that is not an address of Demo Chain" } };
    await page.click("#sendForm [type=submit]");
    await page.waitForSelector("#sendForm [role=alert]:visible");
    assert.equal(await page.textContent("#sendForm [role=alert]"), "that is not an address of Demo Chain");
  }));

const hash = (digit) => String(digit).repeat(64);
const transfer = (fields) => ({
  kind: "received", amount: 1000000000000, fee: 0, height: 400, confirmations: 100, time: "2027-01-02T10:00:00Z",
  txHash: hash(1), address: "", label: "", locked: false, unlocksInBlocks: 0, ...fields,
});
const firstPage = [
  transfer({ kind: "incoming", amount: 250000000000, height: 0, confirmations: 0, txHash: hash(2), label: "Shop" }),
  transfer({ kind: "pending", amount: 500000000000, fee: 30000000, height: 0, confirmations: 0, txHash: hash(3) }),
  transfer({ kind: "mined", amount: 17000000000000, confirmations: 2, locked: true, unlocksInBlocks: 8, txHash: hash(4), label: "Primary account" }),
  transfer({ kind: "sent", amount: 1500000000000, fee: 200000000, txHash: hash(5) }),
  transfer({ kind: "failed", amount: 100000000000, fee: 10000000, txHash: hash(6) }),
];

// Each entry as a visitor reads it.
const transferTexts = (page) => page.$$eval("#transferList > li", (items) => items.map((item) => ({
  head: item.querySelector(".transfer-head").textContent,
  facts: item.querySelector(".transfer-facts").textContent.replace(/^[^·]*· /, ""),
  time: item.querySelector("time").dateTime,
  unlock: item.querySelector(".transfer-unlock")?.textContent ?? "",
  id: item.querySelector(".transfer-id code").textContent,
})));

test("history: each kind, the unlock time from the block time, paging and the CSV download", () =>
  withMockedPage(browser, launcher, {}, async (page, api, drawFresh) => {
    const asked = [];
    api.answers["/api/wallet/transfers"] = (request) => {
      const number = Number(new URL(request.url()).searchParams.get("page"));
      asked.push(number);
      const transfers = number === 1 ? firstPage : [transfer({ amount: 42 })];
      return { status: 200, body: { page: number, pages: 2, transfers } };
    };
    api.history = { difficulty: 0, ratePerThread: null, samples: [], blockSeconds: 120 };
    await drawFresh(openRecord());
    await page.click(".wallet-views [data-view=historyView]");
    await page.waitForFunction(() => document.querySelectorAll("#transferList > li").length === 5);
    assert.deepEqual(await transferTexts(page), [
      { head: "Incoming+0.2500 DMO", facts: "in the pool · Shop", time: "2027-01-02T10:00:00Z", unlock: "", id: hash(2) },
      { head: "Pending−0.5000 DMO", facts: "in the pool · fee 0.00003 DMO", time: "2027-01-02T10:00:00Z", unlock: "", id: hash(3) },
      { head: "Mined+17.0000 DMO", facts: "2 confirmations · Primary account", time: "2027-01-02T10:00:00Z",
        unlock: "unlocks in about 8 blocks (≈ 16 minutes)", id: hash(4) },
      { head: "Sent−1.5000 DMO", facts: "100 confirmations · fee 0.0002 DMO", time: "2027-01-02T10:00:00Z", unlock: "", id: hash(5) },
      { head: "Failed−0.1000 DMO", facts: "did not go through · fee 0.00001 DMO", time: "2027-01-02T10:00:00Z", unlock: "", id: hash(6) },
    ]);
    assert.equal(await textOf(page, "pageInfo"), "Page 1 of 2");
    assert.equal(await page.isDisabled("#newerPage"), true);
    await screenshotWidths(page, "history-kinds");

    await page.click("#olderPage");
    await waitForText(page, "pageInfo", "Page 2 of 2");
    assert.equal(await page.isDisabled("#olderPage"), true);
    assert.deepEqual((await transferTexts(page)).map((entry) => entry.head), ["Received+0.000000000042 DMO"]);
    assert.ok(asked.includes(2));

    // Without the chain's block time the unlock says only the blocks.
    api.history = { difficulty: 0, ratePerThread: null, samples: [] };
    await drawFresh(openRecord());
    await page.click(".wallet-views [data-view=historyView]");
    await page.waitForFunction(() => document.querySelector(".transfer-unlock")?.textContent === "unlocks in about 8 blocks");

    // The CSV comes with the token's header and is saved under the name the launcher gives it.
    let csvHeaders;
    await page.route(launcher.origin + "/api/wallet/transfers.csv", (route) => {
      csvHeaders = route.request().headers();
      return route.fulfill({
        status: 200, body: "kind,amount\nreceived,1.0\n",
        headers: { "Content-Type": "text/csv; charset=utf-8", "Content-Disposition": 'attachment; filename="DMO-transfers.csv"' },
      });
    });
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#exportCsv")]);
    assert.equal(download.suggestedFilename(), "DMO-transfers.csv");
    assert.equal(fs.readFileSync(await download.path(), "utf8"), "kind,amount\nreceived,1.0\n");
    assert.equal(csvHeaders["x-lanvex-token"], launcher.token);
    assert.equal(csvHeaders["x-lanvex-chain"], "DMO");
  }));

// A small made-up module matrix: the page draws whatever equal rows it is given.
const rows = ["1110111", "1000001", "1011101", "0000000", "1011101", "1000001", "1110111"];

test("receive: the primary address's code with its margin, new labelled addresses and the list", () =>
  withMockedPage(browser, launcher, { expectedStatuses: [400] }, async (page, api, drawFresh) => {
    const entries = [{ index: 0, address, label: "Primary account", used: true, qr: rows }];
    api.answers["/api/wallet/addresses"] = (request) => {
      if (request.method() === "GET") return { status: 200, body: { addresses: entries } };
      const { label } = JSON.parse(request.postData());
      if (label.length > 40 || /[\u0000-\u001f]/.test(label)) {
        return { status: 400, body: { error: "a label has at most 40 characters and no control characters" } };
      }
      const entry = { index: entries.length, address: "8" + String(entries.length).repeat(94), label, used: false, qr: rows };
      entries.push(entry);
      return { status: 200, body: entry };
    };
    await drawFresh(openRecord());
    await page.waitForSelector("#primaryQr svg");
    const code = await page.evaluate(() => {
      const svg = document.querySelector("#primaryQr svg");
      return { viewBox: svg.getAttribute("viewBox"), role: svg.getAttribute("role"), label: svg.getAttribute("aria-label"),
        dark: svg.querySelector("path").getAttribute("d") };
    });
    // Four modules of margin on every side of the seven.
    assert.equal(code.viewBox, "0 0 15 15");
    assert.equal(code.role, "img");
    assert.equal(code.label, "QR code of the primary address " + address);
    // The path's runs cover exactly the dark modules, shifted by the margin.
    const dark = new Set();
    for (const [, x, y, length] of code.dark.matchAll(/M(\d+) (\d+)h(\d+)v1h-\d+z/g)) {
      for (let step = 0; step < Number(length); step += 1) dark.add(`${Number(x) + step - 4},${Number(y) - 4}`);
    }
    const expected = new Set(rows.flatMap((row, y) => [...row].flatMap((module, x) => (module === "1" ? [`${x},${y}`] : []))));
    assert.deepEqual(dark, expected);
    assert.equal(await shown(page, "noSubaddresses"), true);

    await page.fill("#addressLabel", "tab\there");
    await page.click("#newAddressForm [type=submit]");
    await page.waitForSelector("#newAddressForm [role=alert]:visible");
    assert.equal(await page.textContent("#newAddressForm [role=alert]"), "a label has at most 40 characters and no control characters");

    await page.fill("#addressLabel", "Bakery");
    await page.click("#newAddressForm [type=submit]");
    await page.waitForSelector("#subaddressList > li");
    assert.equal(await page.inputValue("#addressLabel"), "");
    const item = await page.$eval("#subaddressList > li", (li) => ({
      head: li.querySelector(".address-head").textContent, address: li.querySelector(".address-full").textContent,
      codeShown: !li.querySelector(".qr").hidden,
    }));
    assert.deepEqual(item, { head: "Bakeryunused", address: entries[1].address, codeShown: false });
    await page.click("#subaddressList button[aria-expanded]");
    assert.equal(await page.isVisible("#subaddressList .qr svg"), true);
    assert.equal(await page.getAttribute("#subaddressList button[aria-expanded]", "aria-expanded"), "true");
    await screenshotWidths(page, "wallet-receive");
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: launcher.origin });
    await page.click("#subaddressList button:text-is('Copy')");
    await waitForToast(page, "Address copied");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), entries[1].address);
  }));
