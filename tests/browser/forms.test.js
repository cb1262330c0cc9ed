// The chain view's forms and buttons against API answers that the test gives: which action each
// form runs, where a refusal is told and for how long, buttons held while their request runs, the
// replace flow, the power buttons of a running miner and the question before Quit.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { shareBrowserAndLauncher } = require("./support/suite");
const { waitForText, waitForToast } = require("./support/browser");
const { chainRecord, managerRecord, waitUntil, withMockedPage } = require("./support/mock_api");

let browser;
let launcher;
shareBrowserAndLauncher((started) => ({ browser, launcher } = started));

const words = Array.from({ length: 25 }, (_, index) => "word" + String(index + 1).padStart(2, "0"));
const lockedWallet = chainRecord({ state: "Node ready", walletExists: true, peers: 3, synchronized: true });
const openWallet = { ...lockedWallet, walletOpen: true, address: "ADDR1" };
const mining = { ...openWallet, mining: true, hashRate: 60 };

// An answer the test gives when it likes: `held.release(answer)` lets the oldest request through.
function holder() {
  const waiting = [];
  return {
    answer: () => new Promise((resolve) => { waiting.push(resolve); }),
    count: () => waiting.length,
    release: (answer) => waiting.shift()(answer),
  };
}

// The message beside a form (or the mining button), or null while none shows.
const alertOf = (page, selector) => page.$eval(selector, (alert) => (alert.hidden ? null : alert.textContent));
const posted = (api) => api.posts.map((post) => [post.path, JSON.parse(post.body)]);
const submitOf = (form) => `#${form} button[type=submit]`;

test("Enter runs the action of the form it is pressed in, and each submit button waits for its answer", async () => {
  await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
    await draw(chainRecord());
    api.answers["/api/wallet/create"] = { status: 200, body: { seed: words.join(" ") } };
    await page.fill("#newPassword", "first password");
    await page.press("#newPassword", "Enter");
    await page.waitForSelector("#seedDialog[open]");
    await page.check("#seedSaved");
    await page.click("#closeSeed");

    // The restore form stands alone: its own password, its own Enter.
    await page.click("#showRestore");
    assert.equal(await page.isVisible("#newWalletActions"), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), "seed");
    const held = holder();
    api.answers["/api/wallet/restore"] = held.answer;
    await page.fill("#seed", "  one two  three ");
    await page.fill("#restorePassword", "second password");
    await page.press("#restorePassword", "Enter");
    await waitUntil(() => held.count() === 1);
    assert.equal(await page.isDisabled(submitOf("restoreForm")), true);
    held.release({ status: 200, body: { ok: true } });
    await waitForToast(page, "Wallet restored and scanning");
    assert.equal(await page.isDisabled(submitOf("restoreForm")), false);
    assert.deepEqual([await page.inputValue("#seed"), await page.inputValue("#restorePassword")], ["", ""]);
    assert.equal(await page.isVisible("#restoreForm"), false);
    assert.equal(await page.isVisible("#newWalletActions"), true);

    // The browser refuses a short password itself; nothing is posted.
    await page.fill("#newPassword", "short");
    await page.press("#newPassword", "Enter");
    await page.click("#showRestore");
    await page.fill("#restorePassword", "short");
    await page.press("#restorePassword", "Enter");
    await page.click("#cancelRestore");
    assert.equal(await page.isVisible("#newWalletActions"), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), "showRestore");

    await draw(lockedWallet);
    await page.fill("#openPassword", "third password");
    await page.press("#openPassword", "Enter");
    await waitForToast(page, "Wallet unlocked");
    assert.equal(await page.inputValue("#openPassword"), "");
    assert.deepEqual(posted(api), [
      ["/api/wallet/create", { password: "first password" }],
      ["/api/wallet/restore", { password: "second password", seed: "  one two  three " }],
      ["/api/wallet/open", { password: "third password" }],
    ]);
  });
});

test("a refused action is told beside its form until the next try or until the form is left", async () => {
  const options = { expectedStatuses: [401, 409, 429, 500, 503], connectionsFail: true };
  await withMockedPage(browser, launcher, options, async (page, api, draw) => {
    await draw(lockedWallet);
    const refusals = [
      [{ status: 429, body: { error: "too many attempts; wait a minute" } }, "too many attempts; wait a minute"],
      [{ status: 503, body: { error: "wallet engine did not answer: timed out" } }, "wallet engine did not answer: timed out"],
      [{ status: 500, body: "oops", contentType: "text/plain" }, "Request failed (500)"],
      ["no answer", "Lanvex did not answer; is it still running?"],
    ];
    for (const [answer, message] of refusals) {
      const held = holder();
      api.answers["/api/wallet/open"] = held.answer;
      await page.fill("#openPassword", "a password typed");
      await page.click(submitOf("openWalletActions"));
      await waitUntil(() => held.count() === 1);
      // The next try takes the last message away.
      assert.equal(await alertOf(page, "#openWalletActions [role=alert]"), null, message);
      held.release(answer);
      await page.waitForFunction((text) => document.querySelector("#openWalletActions [role=alert]").textContent === text, message);
      assert.equal(await alertOf(page, "#openWalletActions [role=alert]"), message);
      assert.equal(await page.inputValue("#openPassword"), "a password typed", message);
    }
    // Leaving the panel leaves its message behind.
    await page.click("nav button[data-tab=node]");
    await page.click("nav button[data-tab=wallet]");
    assert.equal(await alertOf(page, "#openWalletActions [role=alert]"), null);

    // The words: a wrong password leaves the wallet open and the form shown with its message,
    // which goes with Cancel.
    await draw(openWallet);
    api.answers["/api/wallet/words"] = { status: 401, body: { error: "invalid password" } };
    await page.click("#showWords");
    await page.fill("#wordsPassword", "not the one");
    await page.press("#wordsPassword", "Enter");
    await page.waitForSelector("#wordsForm [role=alert]:visible");
    assert.equal(await alertOf(page, "#wordsForm [role=alert]"), "invalid password");
    await page.click("#cancelWords");
    await page.click("#showWords");
    assert.equal(await alertOf(page, "#wordsForm [role=alert]"), null);

    // Mining: the refusal under the mining button; the button and the power buttons wait meanwhile.
    await draw({ ...openWallet });
    await page.click("nav button[data-tab=mine]");
    const held = holder();
    api.answers["/api/mining/start"] = held.answer;
    await page.click("#toggleMining");
    await waitUntil(() => held.count() === 1);
    assert.deepEqual(await page.$$eval("#toggleMining, .power", (buttons) => buttons.map((button) => button.disabled)), [true, true, true, true]);
    held.release({ status: 409, body: { error: "wait for at least one peer and a fully synchronized node" } });
    await page.waitForSelector("#miningError:visible");
    assert.equal(await alertOf(page, "#miningError"), "wait for at least one peer and a fully synchronized node");
    assert.deepEqual(await page.$$eval("#toggleMining, .power", (buttons) => buttons.map((button) => button.disabled)), [false, false, false, false]);
    // Nothing of it went to the toast.
    assert.deepEqual(await page.evaluate(() => window.__toasts.filter((toast) => toast.error)), []);
  });
});

test("Restore a different wallet asks first, then posts the words and password to the replace route", async () => {
  await withMockedPage(browser, launcher, { expectedStatuses: [400] }, async (page, api, draw) => {
    await draw(openWallet);
    assert.equal(await page.isVisible("#replaceConfirm"), false);
    await page.click("#showReplace");
    const question = await page.textContent("#replaceConfirm p");
    assert.match(question, /files are kept aside/);
    assert.match(question, /need its 25 recovery words/);
    assert.equal(await page.isVisible("#restoreForm"), false);
    await page.click("#cancelReplace");
    assert.equal(await page.isVisible("#replaceConfirm"), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), "showReplace");

    await page.click("#showReplace");
    await page.click("#confirmReplace");
    assert.equal(await page.isVisible("#showReplace"), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), "seed");
    api.answers["/api/wallet/replace"] = { status: 400, body: { error: "the recovery words are not valid" } };
    await page.fill("#seed", words.join(" "));
    await page.fill("#restorePassword", "a new password");
    await page.press("#restorePassword", "Enter");
    await page.waitForSelector("#restoreForm [role=alert]:visible");
    assert.equal(await alertOf(page, "#restoreForm [role=alert]"), "the recovery words are not valid");
    api.answers["/api/wallet/replace"] = { status: 200, body: { ok: true } };
    await page.press("#restorePassword", "Enter");
    await waitForToast(page, "Wallet restored and scanning");
    assert.equal(await page.isVisible("#restoreForm"), false);
    assert.equal(await page.isVisible("#showReplace"), true);

    // A replace that moved the wallet aside and then failed leaves no wallet: the form stays, with
    // what was typed and why, and the next try is a plain restore.
    await page.click("#showReplace");
    await page.click("#confirmReplace");
    const held = holder();
    api.answers["/api/wallet/replace"] = held.answer;
    await page.fill("#seed", "one two three");
    await page.fill("#restorePassword", "a new password");
    await page.press("#restorePassword", "Enter");
    await waitUntil(() => held.count() === 1);
    api.status = chainRecord({ state: "Node ready", peers: 3, synchronized: true });
    await waitForText(page, "walletTitle", "Create or restore");
    held.release({ status: 400, body: { error: "the wallet engine refused the words" } });
    await page.waitForSelector("#restoreForm [role=alert]:visible");
    api.posts.length = 0;
    await page.waitForFunction(() => document.getElementById("walletTitle").textContent === "Create or restore");
    assert.equal(await page.isVisible("#restoreForm"), true);
    assert.equal(await page.isVisible("#newWalletActions"), false);
    assert.equal(await page.inputValue("#seed"), "one two three");
    await page.press("#restorePassword", "Enter");
    await waitUntil(() => api.posts.length === 1);
    assert.equal(api.posts[0].path, "/api/wallet/restore");
  });
});

test("the recovery words are numbered in a grid, and a selection of them is the plain words in order", async () => {
  await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
    await draw(openWallet);
    api.answers["/api/wallet/words"] = { status: 200, body: { seed: words.join(" ") } };
    await page.click("#showWords");
    await page.fill("#wordsPassword", "the right password");
    await page.press("#wordsPassword", "Enter");
    await page.waitForSelector("#seedDialog[open]");
    const grid = await page.$eval("#createdSeed", (list) => {
      const selection = window.getSelection();
      selection.selectAllChildren(list);
      return {
        tag: list.tagName,
        items: [...list.children].map((item) => item.textContent),
        numbering: getComputedStyle(list.firstElementChild).listStyleType,
        columns: getComputedStyle(list).gridTemplateColumns.split(" ").length,
        selected: selection.toString().trim().split(/\s+/),
      };
    });
    assert.deepEqual(grid, { tag: "OL", items: words, numbering: "decimal", columns: 5, selected: words });
  });
});

test("a power button while mining changes the running miner's threads and shows the count in force", async () => {
  await withMockedPage(browser, launcher, { expectedStatuses: [400, 409] }, async (page, api, draw) => {
    api.history = { difficulty: 1800, ratePerThread: 60, samples: [], miningThreads: 1 };
    await draw(mining);
    await page.click("nav button[data-tab=mine]");
    const pressed = () => page.$$eval(".power", (buttons) => buttons.filter((button) => button.ariaPressed === "true")
      .map((button) => button.querySelector("strong").textContent));

    // The node caps what it is asked for; the button of what it really runs lights up.
    const cases = [
      ["Maximum", { threads: 2 }, "Solo mining now uses 2 threads", "Balanced"],
      ["Quiet", { threads: 1 }, "Solo mining now uses 1 thread", "Quiet"],
      ["Maximum", { threads: 3 }, "Solo mining now uses 3 threads", "Maximum"],
    ];
    for (const [power, answer, toast, shown] of cases) {
      const held = holder();
      api.answers["/api/mining/threads"] = held.answer;
      api.posts.length = 0;
      await page.click(`.power:has(strong:text-is("${power}"))`);
      await waitUntil(() => held.count() === 1);
      assert.deepEqual(await page.$$eval("#toggleMining, .power", (buttons) => buttons.every((button) => button.disabled)), true);
      // The node runs the new count from now on, as the history will say.
      api.history = { ...api.history, miningThreads: answer.threads };
      held.release({ status: 200, body: answer });
      await waitForToast(page, toast);
      assert.deepEqual(await pressed(), [shown], power);
      assert.deepEqual(posted(api), [["/api/mining/threads", { threads: power === "Maximum" ? 4 : 1 }]]);
    }

    // Refused: the message under the mining button, and the button of the threads still in force.
    api.answers["/api/mining/threads"] = { status: 400, body: { error: "mining stopped: the node refused to start again" } };
    await page.click(`.power:has(strong:text-is("Balanced"))`);
    await page.waitForSelector("#miningError:visible");
    assert.equal(await page.textContent("#miningError"), "mining stopped: the node refused to start again");
    assert.deepEqual(await pressed(), ["Maximum"]);

    // While mining the buttons follow the node, as a reload or another tab would find it.
    api.history = { ...api.history, miningThreads: 2 };
    await page.waitForFunction(() => document.querySelector(".power.active strong").textContent === "Balanced");
    // Not mining: a choice for the next start only.
    api.status = openWallet;
    await waitForText(page, "toggleMining", "Start solo mining · 2 threads");
    api.posts.length = 0;
    await page.click("#maximumPower");
    assert.equal(await page.textContent("#toggleMining"), "Start solo mining · 4 threads");
    assert.deepEqual(api.posts, []);
  });
});

test("Quit asks first: Escape, a click outside and Cancel keep everything running and give the focus back", async () => {
  await withMockedPage(browser, launcher, {}, async (page, api, draw) => {
    await draw(mining);
    for (const way of ["Escape", "outside", "Cancel"]) {
      await page.click("#shutdown");
      await page.waitForSelector("#quitDialog[open]");
      assert.equal(await page.textContent("#quitHeading"), "Quit Lanvex? Mining and the node stop.");
      if (way === "Escape") await page.keyboard.press("Escape");
      else if (way === "outside") await page.mouse.click(8, 8);
      else await page.click("#cancelQuit");
      await page.waitForFunction(() => !document.getElementById("quitDialog").open);
      assert.equal(await page.evaluate(() => document.activeElement.id), "shutdown", way);
    }
    // A click inside the box, off its buttons, is no answer.
    await page.click("#shutdown");
    await page.click("#quitHeading");
    assert.equal(await page.evaluate(() => document.getElementById("quitDialog").open), true);
    assert.deepEqual(api.posts, []);

    await page.click("#confirmQuit");
    await page.waitForSelector(".closed");
    assert.equal(await page.textContent(".closed h1"), "Lanvex stopped");
    assert.deepEqual(api.posts.map((post) => post.path), ["/api/shutdown"]);

    // With no chain running there is nothing to lose: the library's Quit goes at once.
    await draw(managerRecord());
    api.posts.length = 0;
    await page.click("#quitManager");
    await page.waitForSelector(".closed");
    assert.deepEqual(api.posts.map((post) => post.path), ["/api/shutdown"]);
  });
});

test("leaving or restarting a manager's chain shows none of its numbers meanwhile", async () => {
  await withMockedPage(browser, launcher, { expectedStatuses: [409] }, async (page, api, draw) => {
    const showing = (fields) => managerRecord({ view: "chain", active: { ...mining, ticker: "ALD", ...fields } });
    await draw(showing({}));
    assert.equal(await page.isVisible("#restartChain"), false);

    // All chains, refused: the numbers come back.
    const held = holder();
    api.answers["/api/chain/back"] = held.answer;
    await page.click("#allChains");
    await waitUntil(() => held.count() === 1);
    assert.deepEqual(await page.evaluate(() => ["peers", "hashrate"].map((id) => document.getElementById(id).textContent)), ["—", "—"]);
    held.release({ status: 409, body: { error: "finish the current action first" } });
    await waitForText(page, "peers", "3");

    // Needs attention: Restart opens the same chain again, as the manager's own action.
    await draw(showing({ state: "Needs attention", error: "local node stopped" }));
    api.answers["/api/chain/open"] = () => {
      // Accepted: the chain is out of the manager's status at once.
      api.status = managerRecord({ busy: true, action: "Preparing Alder Chain" });
      return { status: 202, body: { ok: true } };
    };
    await page.click("#restartChain");
    await waitUntil(() => api.posts.length === 2);
    assert.deepEqual(api.posts.map((post) => [post.path, JSON.parse(post.body), post.chain]).at(-1), ["/api/chain/open", { ticker: "ALD" }, undefined]);
    assert.equal(await page.isVisible("#restartChain"), false);
    // The chain opened again is another runtime: its numbers are true from its first record on.
    await page.waitForSelector("#managerApp", { state: "visible" });
    api.status = showing({});
    await waitForText(page, "peers", "3");
    assert.equal(await page.isVisible("#restartChain"), false);
  });
});
