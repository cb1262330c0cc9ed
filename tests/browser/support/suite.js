// What the tests of one file share: a browser and a packaged-chain launcher, started before the
// first test and stopped after the last.
"use strict";

const { after, before } = require("node:test");
const { launchBrowser } = require("./browser");
const { startLauncher } = require("./launcher");

// Hands `{ browser, launcher }` to `receive` once both have started; the first test waits for
// what `receive` answers, so it may prepare what the tests share.
function shareBrowserAndLauncher(receive) {
  let started = {};
  before(async () => {
    started = { browser: await launchBrowser(), launcher: await startLauncher() };
    await receive(started);
  });
  after(async () => {
    await started.browser?.close();
    await started.launcher?.stop();
  });
}

module.exports = { shareBrowserAndLauncher };
