// Headless Debian Chromium with guards that fail a test on any content-security-policy
// violation, console error, uncaught page error or request to another origin.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { chromium } = require("playwright-core");
const { buildDirectory } = require("./launcher");

const screenshotDirectory = path.join(buildDirectory, "screenshots");

// How long a test waits for what it is waiting for before it gives up. Tests wait for events, not
// for time: this only keeps a broken test from hanging, so it is far longer than any event takes,
// also on a machine kept busy with other work.
const patience = 120000;

function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
}

// Records every text the toast shows, so a toast replaced within milliseconds is still seen.
function recordToasts() {
  window.__toasts = [];
  new MutationObserver(() => {
    const toast = document.getElementById("toast");
    if (!toast || !toast.classList.contains("show")) return;
    const entry = { text: toast.textContent, error: toast.classList.contains("error") };
    const last = window.__toasts[window.__toasts.length - 1];
    if (!last || last.text !== entry.text || last.error !== entry.error) window.__toasts.push(entry);
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  document.addEventListener("securitypolicyviolation", (event) => {
    window.reportPolicyViolation(`${event.violatedDirective} blocked ${event.blockedURI} (${event.sourceFile}:${event.lineNumber})`);
  });
}

// Opens a page whose problems are collected; `expectedStatuses` lists HTTP failure statuses a
// test provokes on purpose (Chromium logs each failed fetch as a console error), and
// `connectionsFail` allows requests that find no server.
async function guardedPage(browser, { origin, width = 1280, height = 900, expectedStatuses = [], connectionsFail = false, bypassCSP = false } = {}) {
  const context = await browser.newContext({
    viewport: { width, height },
    locale: "en-US",
    bypassCSP,
    reducedMotion: "reduce",
  });
  context.setDefaultTimeout(patience);
  const problems = [];
  await context.exposeBinding("reportPolicyViolation", (_source, text) => problems.push("policy violation: " + text));
  await context.addInitScript(recordToasts);
  const page = await context.newPage();
  page.on("console", (message) => {
    if (message.type() !== "error") return;
    const text = message.text();
    const expected = expectedStatuses.some((status) => text.includes(`status of ${status}`)) ||
      (connectionsFail && text.includes("net::ERR_CONNECTION_REFUSED"));
    if (!expected) problems.push("console error: " + text);
  });
  page.on("pageerror", (error) => problems.push("page error: " + error.message));
  if (origin) {
    await context.route("**/*", (route) => {
      const url = route.request().url();
      if (new URL(url).origin === origin) return route.fallback();
      problems.push("request to another origin: " + url);
      return route.abort();
    });
  }
  return {
    page,
    context,
    problems,
    toasts: () => page.evaluate(() => window.__toasts.map((toast) => toast.text)),
    close: () => context.close(),
  };
}

// Waits until the page has drawn its first status record since the last navigation.
// The first status is drawn with plain digits and its counts again in the locale's format just
// after; tests read what a visitor sees once both have happened.
function firstStatusDrawn(page) {
  return page.waitForFunction(() => ["lanvex-first-status", "lanvex-counts-localised"]
    .every((name) => performance.getEntriesByName(name).length > 0), null, { timeout: patience });
}

async function textOf(page, id) {
  return page.evaluate((elementId) => document.getElementById(elementId).textContent, id);
}

async function waitForText(page, id, expected, timeout = patience) {
  await page.waitForFunction(
    ([elementId, text]) => document.getElementById(elementId).textContent === text, [id, expected], { timeout, polling: 50 },
  ).catch(async () => {
    throw new Error(`#${id} never read ${JSON.stringify(expected)}; it reads ${JSON.stringify(await textOf(page, id))}`);
  });
}

async function waitForToast(page, expected, timeout = patience) {
  await page.waitForFunction((text) => window.__toasts.some((toast) => toast.text === text), expected, { timeout, polling: 50 })
    .catch(async () => {
      throw new Error(`no toast ${JSON.stringify(expected)}; toasts so far: ${JSON.stringify(await page.evaluate(() => window.__toasts))}`);
    });
}

// The library's cards as a visitor sees them.
function libraryCards(page) {
  return page.$$eval("#chainShelf > article", (articles) => articles.map((card) => ({
    className: card.className,
    spine: card.querySelector(".spine").textContent,
    label: card.querySelector(".availability").textContent,
    ready: card.querySelector(".availability").classList.contains("ready"),
    name: card.querySelector("h2").textContent,
    description: card.querySelector(".description").textContent,
    button: card.querySelector("button.open-chain").textContent,
    disabled: card.querySelector("button.open-chain").disabled,
    link: card.querySelector("a.mobile-link")?.getAttribute("href") ?? null,
  })));
}

// Screenshots of one scene at the three widths the layout changes at.
async function screenshotWidths(page, name) {
  fs.mkdirSync(screenshotDirectory, { recursive: true });
  const original = page.viewportSize();
  for (const width of [1280, 760, 430]) {
    await page.setViewportSize({ width, height: original.height });
    await page.screenshot({ path: path.join(screenshotDirectory, `${name}-${width}.png`), fullPage: true });
  }
  await page.setViewportSize(original);
}

const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

// Serious and critical axe findings; the page's context must bypass the policy to take axe in.
async function seriousAccessibilityViolations(page) {
  await page.addScriptTag({ content: axeSource });
  const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return results.violations
    .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
    .map((violation) => `${violation.id}: ${violation.help} (${violation.nodes.map((node) => node.target.join(" ")).join(", ")})`);
}

module.exports = {
  patience,
  launchBrowser,
  guardedPage,
  firstStatusDrawn,
  textOf,
  waitForText,
  waitForToast,
  libraryCards,
  screenshotWidths,
  seriousAccessibilityViolations,
};
