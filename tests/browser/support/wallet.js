// The wallet steps that tests of the real launcher take from the page: a new wallet, and mining
// into it.
"use strict";

const assert = require("node:assert/strict");
const { textOf, waitForToast } = require("./browser");

const walletPassword = "correct horse battery";

// Creates a wallet from the page and answers its words and address.
async function createWallet(page) {
  await page.fill("#newPassword", walletPassword);
  await page.press("#newPassword", "Enter");
  await page.waitForSelector("#seedDialog[open]");
  const words = await page.$$eval("#createdSeed li", (items) => items.map((item) => item.textContent));
  assert.equal(words.length, 25);
  await page.check("#seedSaved");
  await page.click("#closeSeed");
  await page.waitForSelector("#walletOpen:not(.hidden)");
  await page.waitForFunction(() => document.getElementById("address").textContent !== "—");
  return { words, address: await textOf(page, "address") };
}

// Mines from the page until the hash rate shows.
async function startMining(page) {
  await page.click("nav button[data-tab=mine]");
  await page.click("#toggleMining");
  await waitForToast(page, "Solo mining started");
  await page.waitForFunction(() => /^[1-9]\d* H\/s$/.test(document.getElementById("hashrate").textContent));
}

module.exports = { walletPassword, createWallet, startMining };
