// How long the page takes from navigation to its first drawn status, against the real
// launcher on loopback; reported, not asserted, since shared machines vary.
"use strict";

const { test } = require("node:test");
const { startLauncher } = require("./support/launcher");
const { launchBrowser, guardedPage, firstStatusDrawn } = require("./support/browser");

test("navigation to the first drawn status", async (t) => {
  const launcher = await startLauncher();
  const browser = await launchBrowser();
  try {
    // No request guard here: routing every request through the test would add to the time. Each
    // load has a fresh context, so nothing cached by an earlier load helps it.
    const times = [];
    for (let load = 0; load < 7; load += 1) {
      const session = await guardedPage(browser, {});
      await session.page.goto(launcher.url);
      await firstStatusDrawn(session.page);
      times.push(await session.page.evaluate(() => performance.getEntriesByName("lanvex-first-status")[0].startTime));
      if (session.problems.length > 0) throw new Error(session.problems.join("\n"));
      await session.close();
    }
    const sorted = [...times].sort((a, b) => a - b);
    t.diagnostic(`navigation to first drawn status, each load in a fresh context: first ${times[0].toFixed(1)} ms, ` +
      `median of ${times.length} ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, best ${sorted[0].toFixed(1)} ms`);
  } finally {
    await browser.close();
    await launcher.stop();
  }
});
