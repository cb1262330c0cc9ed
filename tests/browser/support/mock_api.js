// Answers the page's API calls from the test instead of the launcher: the page itself (and its
// security headers) still comes from the real launcher.
"use strict";

const assert = require("node:assert/strict");
const { firstStatusDrawn, guardedPage, patience } = require("./browser");

function chainRecord(fields = {}) {
  return {
    chainName: "Demo Chain", ticker: "DMO", seedNodes: ["seed.example.org:18080"], decimalPlaces: 12,
    state: "Finding peers", height: 0, targetHeight: 0, peers: 0, synchronized: false,
    walletExists: false, walletOpen: false, balance: 0, unlockedBalance: 0, mining: false, hashRate: 0,
    platform: "windows/amd64", ...fields,
  };
}

function catalogChain(fields = {}) {
  return {
    id: "abc-chain", name: "Abc Chain", ticker: "ABC", color: "#ffb36b", description: "A test chain.",
    status: "live", mobileWalletUrl: "", platform: "windows-amd64", available: true, installed: false, updateAvailable: false,
    ...fields,
  };
}

function managerRecord(fields = {}) {
  return { mode: "manager", view: "library", busy: false, chains: [], ...fields };
}

// Routes /api/ to `api.status`, `api.history` and `api.logs` (GET) and to `api.answers[path]`
// (any other request, by its path without the query), recording every post (its path, body, token and the chain it names) and every history
// request (its query and the chain it names). An
// answer may be a function of the request that returns the answer or a promise of it, so that a
// test can hold a request in flight for as long as it likes. `api.status` may be such a function
// too, answering { status, body, contentType } in place of a record; either function may answer
// "no answer" for a connection that fails as it would with the launcher gone.
async function mockApi(page, origin) {
  const api = {
    status: managerRecord(),
    history: { difficulty: 0, ratePerThread: null, samples: [] },
    logs: { node: "", wallet: "" },
    answers: {},
    posts: [],
    historyRequests: [],
    statusRequests: 0,
  };
  const answer = (route, reply) => {
    if (reply === "no answer") return route.abort("connectionrefused");
    const body = typeof reply.body === "string" ? reply.body : JSON.stringify(reply.body);
    return route.fulfill({ status: reply.status, contentType: reply.contentType || "application/json; charset=utf-8", body });
  };
  const json = (route, body) => route.fulfill({ status: 200, contentType: "application/json; charset=utf-8", body: JSON.stringify(body) });
  await page.route(origin + "/api/**", async (route) => {
    const request = route.request();
    const path = new URL(request.url()).pathname;
    const headers = request.headers();
    if (request.method() === "GET" && path === "/api/status") {
      api.statusRequests += 1;
      if (typeof api.status !== "function") return json(route, api.status);
      return answer(route, await api.status(request));
    }
    if (request.method() === "GET" && path === "/api/history") {
      api.historyRequests.push({ query: new URL(request.url()).search, chain: headers["x-lanvex-chain"] });
      return json(route, api.history);
    }
    if (request.method() === "GET" && path === "/api/logs") return json(route, api.logs);
    if (request.method() !== "GET") {
      api.posts.push({ path, body: request.postData(), token: headers["x-lanvex-token"], chain: headers["x-lanvex-chain"] });
    }
    const entry = api.answers[path] || { status: 200, body: { ok: true } };
    return answer(route, typeof entry === "function" ? await entry(request) : entry);
  });
  return api;
}

// Waits for a condition on the test's side, such as a post the route has recorded.
async function waitUntil(condition, timeout = patience) {
  const deadline = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() >= deadline) throw new Error("condition never held: " + condition);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Loads the page afresh and waits until it has drawn `record`.
async function drawFresh(page, url, api, record) {
  api.status = record;
  await page.goto(url);
  await firstStatusDrawn(page);
}

// One guarded page of the launcher with the API answered by the test; `body` gets the page, the
// mock API and a function that loads the page afresh with a record. Fails on any problem the
// page shows.
async function withMockedPage(browser, launcher, options, body) {
  const session = await guardedPage(browser, { origin: launcher.origin, ...options });
  try {
    const api = await mockApi(session.page, launcher.origin);
    await body(session.page, api, (record) => drawFresh(session.page, launcher.url, api, record));
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
  }
}

module.exports = { chainRecord, catalogChain, managerRecord, mockApi, drawFresh, waitUntil, withMockedPage };
