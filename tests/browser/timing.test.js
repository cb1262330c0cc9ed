// How long the page takes from navigation to its first drawn status, against the real
// launcher on loopback; reported, not asserted, since shared machines vary.
"use strict";

const { test } = require("node:test");
const { startLauncher } = require("./support/launcher");
const { launchBrowser, guardedPage, firstStatusDrawn } = require("./support/browser");

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

test("navigation to the first drawn status", async (t) => {
  const launcher = await startLauncher();
  const browser = await launchBrowser();
  try {
    // No request guard here: routing every request through the test would add to the time. Each
    // load has a fresh context, so nothing cached by an earlier load helps it.
    const times = [];
    const localisedTimes = [];
    for (let load = 0; load < 7; load += 1) {
      const session = await guardedPage(browser, {});
      await session.page.goto(launcher.url);
      await firstStatusDrawn(session.page);
      const [drawn, localised] = await session.page.evaluate(() => ["lanvex-first-status", "lanvex-counts-localised"]
        .map((name) => performance.getEntriesByName(name)[0].startTime));
      times.push(drawn);
      localisedTimes.push(localised);
      if (session.problems.length > 0) throw new Error(session.problems.join("\n"));
      await session.close();
    }
    t.diagnostic(`navigation to first drawn status, each load in a fresh context: first ${times[0].toFixed(1)} ms, ` +
      `median of ${times.length} ${median(times).toFixed(1)} ms, best ${Math.min(...times).toFixed(1)} ms; ` +
      `counts in the locale's format: median ${median(localisedTimes).toFixed(1)} ms`);
  } finally {
    await browser.close();
    await launcher.stop();
  }
});
