// The wallet's Receive, Send and History views against the real launcher and the simulated
// engines, where only the real thing shows it: QR codes that a reader decodes back to the
// address, coins mined in the page that unlock as blocks come, a payment to a subaddress of the
// wallet itself from preview to the history, held in the pool and let through, a history long
// enough to page, and the export read back. The tests share one wallet and run in order: the
// send spends what it mined, the history shows what the send did.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const { test } = require("node:test");
const jsQR = require("jsqr");
const { PNG } = require("pngjs");
const { shareBrowserAndLauncher } = require("./support/suite");
const { firstStatusDrawn, guardedPage, screenshotWidths, textOf, waitForText, waitForToast } = require("./support/browser");
const { createWallet, startMining, walletPassword } = require("./support/wallet");

// Network blocks every half a simulated second: with the tests' time scale, sixty a second.
const quickBlocks = "LANVEX_SIM_NODE_BLOCK_SECONDS=0.5\n";
const holdPool = "LANVEX_SIM_NODE_HOLD_POOL=1\n";

let launcher;
let session;
let page;
let wallet;
// What the send leaves for the history to show.
const payment = { label: "Savings", address: "", hash: "", fee: 0n, amount: 1_250_000_000_000n };

// One page on a new wallet for all the tests, closed with the browser.
shareBrowserAndLauncher(async (started) => {
  launcher = started.launcher;
  // The wrong password's refusal is a failed request in the console.
  session = await guardedPage(started.browser, { origin: launcher.origin, expectedStatuses: [401] });
  page = session.page;
  await page.goto(launcher.url);
  await firstStatusDrawn(page);
  await waitForText(page, "state", "Node ready");
  wallet = await createWallet(page);
});

// A request to the launcher beside the page's, for what the page does not show or cannot do.
async function askLauncher(path, { method = "GET", body } = {}) {
  const response = await fetch(launcher.origin + path, {
    method,
    headers: {
      "X-Lanvex-Token": launcher.token, "X-Lanvex-Chain": launcher.chain.ticker, Origin: launcher.origin,
      "Content-Type": "application/json",
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, text: await response.text() };
}

// An atomic amount of a JSON answer's text, exact past 2^53.
function atomicMember(text, name) {
  const match = new RegExp(`"${name}":(\\d+)`).exec(text);
  assert.ok(match, `no ${name} in ${text}`);
  return BigInt(match[1]);
}

async function walletBalances() {
  const { text } = await askLauncher("/api/status");
  return { balance: atomicMember(text, "balance"), unlocked: atomicMember(text, "unlockedBalance") };
}

// The atomic amount that a text such as "1.2500 LVXD" or "0.000000000001 LVXD" shows.
function atomicOfText(text) {
  const places = launcher.chain.decimalPlaces;
  const match = /^(\d+)\.(\d+) [A-Z0-9]+$/.exec(text);
  assert.ok(match && match[2].length <= places, `no amount in ${JSON.stringify(text)}`);
  return BigInt(match[1] + match[2].padEnd(places, "0"));
}

// What a QR reader makes of the code as the page draws it on the screen.
async function decodedQr(selector) {
  const image = PNG.sync.read(await page.locator(selector).screenshot());
  const code = jsQR(new Uint8ClampedArray(image.data), image.width, image.height);
  assert.ok(code, `no QR code could be read from ${selector}`);
  return code.data;
}

const showView = (view) => page.click(`.wallet-views [data-view=${view}]`);

// Each history entry as a visitor reads it.
const transferTexts = () => page.$$eval("#transferList > li", (items) => items.map((item) => ({
  kind: item.className.replace(/^transfer kind-/, ""),
  head: item.querySelector(".transfer-head").textContent,
  facts: item.querySelector(".transfer-facts").textContent.replace(/^[^·]*· /, ""),
  unlock: item.querySelector(".transfer-unlock")?.textContent ?? "",
  id: item.querySelector(".transfer-id code")?.textContent ?? "",
})));

// Waits until the history shows an entry of `kind` for `hash`, and answers it.
async function historyEntry(kind, hash) {
  await page.waitForFunction(([wanted, id]) => [...document.querySelectorAll(`#transferList > li.kind-${wanted}`)]
    .some((item) => item.querySelector(".transfer-id code")?.textContent === id), [kind, hash]);
  return (await transferTexts()).find((entry) => entry.kind === kind && entry.id === hash);
}

test("receive: the primary address's QR code and a new labelled subaddress's decode to their addresses", async () => {
  await showView("receiveView");
  await page.waitForSelector("#primaryQr svg");
  assert.equal(await decodedQr("#primaryQr svg"), wallet.address);

  await page.fill("#addressLabel", "Bakery");
  await page.click("#newAddressForm [type=submit]");
  await waitForToast(page, "New address ready");
  const item = page.locator("#subaddressList > li", { hasText: "Bakery" });
  await item.waitFor();
  assert.equal(await item.locator(".address-head").textContent(), "Bakeryunused");
  const address = await item.locator(".address-full").textContent();
  assert.notEqual(address, wallet.address);
  const listed = JSON.parse((await askLauncher("/api/wallet/addresses")).text).addresses;
  assert.deepEqual(listed.filter((entry) => entry.label === "Bakery").map((entry) => entry.address), [address]);

  await item.getByRole("button", { name: "QR code of the address “Bakery”" }).click();
  await item.locator(".qr svg").waitFor();
  assert.equal(await decodedQr("#subaddressList > li:has-text('Bakery') .qr svg"), address);
  await screenshotWidths(page, "payments-receive");
  assert.deepEqual(session.problems, []);
});

test("send: mined coins unlock, then a payment to the wallet's own subaddress is previewed, refused, sent once and settles", async () => {
  // Mined in the page: the reward is in the total at once and locked for sixty blocks.
  await startMining(page);
  const zero = "0.0000 " + launcher.chain.ticker;
  await page.waitForFunction((shown) => document.getElementById("totalBalance").textContent !== shown, zero);
  await page.click("#toggleMining");
  await waitForToast(page, "Mining stopped");
  await page.click("nav button[data-tab=wallet]");
  await showView("historyView");
  await page.waitForSelector("#transferList > li.kind-mined");
  const mined = (await transferTexts()).find((entry) => entry.kind === "mined");
  const blocks = Number(/^unlocks in about (\d+) blocks?( \(≈ .+\))?$/.exec(mined.unlock)?.[1]);
  assert.ok(blocks > 0 && blocks <= 60, `a fresh reward's unlock: ${JSON.stringify(mined.unlock)}`);
  assert.match(mined.head, /^Mined\+\d+\.\d{4,} LVXD$/);
  assert.match(await textOf(page, "availablePending"), /more unlocks as new blocks arrive$/);

  // Quick blocks unlock every reward, and the history stops saying they are locked.
  launcher.setFaults(quickBlocks);
  await page.waitForFunction((shown) => document.getElementById("availableBalance").textContent !== shown, zero);
  await page.waitForFunction(() => document.querySelectorAll("#transferList .transfer-unlock").length === 0);
  // Mining stopped, so what the wallet holds stays put until the payment.
  await page.waitForFunction(() => document.getElementById("availablePending").textContent === "");
  const before = await walletBalances();
  assert.equal(before.unlocked, before.balance);

  await showView("receiveView");
  await page.fill("#addressLabel", payment.label);
  await page.click("#newAddressForm [type=submit]");
  await waitForToast(page, "New address ready");
  const item = page.locator("#subaddressList > li", { hasText: payment.label });
  await item.waitFor();
  payment.address = await item.locator(".address-full").textContent();
  // Gone before the screenshots, where it would cover the fee.
  await page.waitForSelector("#toast:not(.show)", { state: "attached" });

  // The smallest unit is a payment too, and its fee far more than a tenth of it.
  await showView("sendView");
  await page.fill("#sendAddress", payment.address);
  await page.fill("#sendAmount", "0.000000000001");
  await screenshotWidths(page, "payments-send");
  await page.click("#sendForm [type=submit]");
  await page.waitForSelector("#confirmSendForm:visible");
  assert.equal(await textOf(page, "confirmAmount"), "0.000000000001 LVXD");
  assert.equal(await page.isVisible("#feeWarning"), true);
  await page.click("#backToSend");

  // The payment itself, held in the pool once it is sent.
  launcher.setFaults(quickBlocks + holdPool);
  await page.fill("#sendAmount", "1.25");
  const [previewed] = await Promise.all([
    page.waitForResponse((response) => response.url().endsWith("/api/wallet/transfer/preview")),
    page.click("#sendForm [type=submit]"),
  ]);
  const preview = await previewed.text();
  assert.equal(previewed.status(), 200, preview);
  await page.waitForSelector("#confirmSendForm:visible");
  const shownAddress = await page.evaluate(() => ({
    text: document.getElementById("confirmAddress").textContent,
    marked: [...document.querySelectorAll("#confirmAddress mark")].map((mark) => mark.textContent).join(""),
  }));
  assert.deepEqual(shownAddress, {
    text: payment.address.match(/.{1,4}/g).join(" "), marked: payment.address.slice(0, 6) + payment.address.slice(-6),
  });
  payment.fee = atomicMember(preview, "fee");
  assert.ok(payment.fee > 0n);
  const [amount, fee, total, left] = await Promise.all(["confirmAmount", "confirmFee", "confirmTotal", "confirmAfter"]
    .map(async (id) => atomicOfText(await textOf(page, id))));
  assert.deepEqual({ amount, fee, total, left }, {
    amount: payment.amount, fee: payment.fee, total: payment.amount + payment.fee, left: before.unlocked - payment.amount - payment.fee,
  });
  assert.equal(await page.isVisible("#feeWarning"), false);
  await screenshotWidths(page, "payments-confirm");

  // A wrong password sends nothing and keeps the wallet open.
  await page.fill("#sendPassword", "not the wallet password");
  await page.click("#confirmSendForm [type=submit]");
  await page.waitForSelector("#confirmSendForm [role=alert]:visible");
  assert.equal(await page.textContent("#confirmSendForm [role=alert]"), "wrong wallet password");
  assert.equal(JSON.parse((await askLauncher("/api/status")).text).walletOpen, true);
  assert.equal(await page.isVisible("#walletOpen"), true);

  await page.fill("#sendPassword", walletPassword);
  const [confirmed] = await Promise.all([
    page.waitForResponse((response) => response.url().endsWith("/api/wallet/transfer/confirm") && response.status() === 200),
    page.click("#confirmSendForm [type=submit]"),
  ]);
  const hashes = (await confirmed.json()).txHashes;
  assert.equal(hashes.length, 1);
  payment.hash = hashes[0];
  await waitForToast(page, `Payment sent · ${payment.hash.slice(0, 8)}…`);
  await page.waitForSelector("#historyView:visible");

  // The page forgets a sent draft; anyone who sends it again is told to preview again.
  const draft = JSON.parse(preview).draft;
  const again = await askLauncher("/api/wallet/transfer/confirm", { method: "POST", body: { draft, password: walletPassword } });
  assert.deepEqual({ status: again.status, error: JSON.parse(again.text).error },
    { status: 409, error: "this payment is no longer waiting; preview it again" });

  // Held: going out as pending, and coming in to the subaddress from the pool; what was spent
  // is no longer available.
  const pending = await historyEntry("pending", payment.hash);
  assert.deepEqual([pending.head, pending.facts, pending.unlock],
    ["Pending−1.2500 LVXD", `in the pool · fee ${await textOf(page, "confirmFee")}`, ""]);
  const incoming = await historyEntry("incoming", payment.hash);
  assert.deepEqual([incoming.head, incoming.facts], ["Incoming+1.2500 LVXD", `in the pool · ${payment.label}`]);
  assert.match(incoming.unlock, /^unlocks in about \d+ blocks?( \(≈ .+\))?$/);
  await screenshotWidths(page, "payments-history-pending");
  assert.ok(atomicOfText(await textOf(page, "availableBalance")) < before.unlocked);

  // Let through: the payment settles, and only its fee has left the wallet.
  launcher.setFaults(quickBlocks);
  await historyEntry("sent", payment.hash);
  await historyEntry("received", payment.hash);
  await page.waitForFunction(() => document.getElementById("availablePending").textContent === "");
  assert.deepEqual(await walletBalances(), { balance: before.balance - payment.fee, unlocked: before.balance - payment.fee });
  await showView("receiveView");
  await page.waitForSelector(`#subaddressList > li:has-text('${payment.label}') .badge-used`);
  assert.deepEqual(session.problems, []);
});

test("history: mined, sent and received entries, pages of fifty in a long history, and the CSV export of all of it", async () => {
  await showView("historyView");
  const sent = await historyEntry("sent", payment.hash);
  assert.equal(sent.head, "Sent−1.2500 LVXD");
  assert.match(sent.facts, /^\d+ confirmations · fee \d\.\d+ LVXD$/);
  const received = await historyEntry("received", payment.hash);
  assert.equal(received.head, "Received+1.2500 LVXD");
  assert.match(received.facts, new RegExp(`^\\d+ confirmations · ${payment.label}$`));
  await screenshotWidths(page, "payments-history");

  // A history longer than a page: the wallet's own entries lead it, the old ones follow.
  const own = JSON.parse((await askLauncher("/api/wallet/transfers?page=1")).text).transfers;
  assert.ok(own.length < 50, `${own.length} entries already`);
  const seeded = 60;
  launcher.setFaults(quickBlocks + `LANVEX_SIM_WALLET_SEEDED_TRANSFERS=${seeded}\n`);
  await waitForText(page, "pageInfo", "Page 1 of 2");
  assert.equal(await page.isVisible("#pager"), true);
  const firstPage = await transferTexts();
  assert.equal(firstPage.length, 50);
  assert.deepEqual(firstPage.slice(0, own.length).map((entry) => entry.id), own.map((entry) => entry.txHash));
  await page.click("#olderPage");
  await waitForText(page, "pageInfo", "Page 2 of 2");
  const secondPage = await transferTexts();
  assert.equal(secondPage.length, own.length + seeded - 50);
  assert.equal(await page.isDisabled("#olderPage"), true);
  await page.click("#newerPage");
  await waitForText(page, "pageInfo", "Page 1 of 2");

  // The export holds every entry of every page, in coin units with all their decimals.
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#exportCsv")]);
  assert.equal(download.suggestedFilename(), "LVXD-transfers.csv");
  const [header, ...rows] = fs.readFileSync(await download.path(), "utf8").split("\r\n").filter((line) => line !== "");
  assert.equal(header, "time,kind,amount,fee,height,txHash,label");
  const cells = rows.map((row) => row.split(","));
  const kindAndId = (entries) => entries.map((entry) => `${entry.kind} ${entry.id}`).sort();
  assert.deepEqual(cells.map(([, kind, , , , id]) => `${kind} ${id}`).sort(), kindAndId([...firstPage, ...secondPage]));
  const rowOf = (kind) => cells.find((row) => row[1] === kind && row[5] === payment.hash);
  const fee = `0.${payment.fee.toString().padStart(12, "0")}`;
  assert.deepEqual(rowOf("sent").slice(2, 4), ["1.250000000000", fee]);
  assert.deepEqual([rowOf("received")[2], rowOf("received")[6]], ["1.250000000000", payment.label]);
  assert.ok(cells.filter((row) => row[1] === "mined").length >= 1);
  assert.deepEqual(session.problems, []);
});
