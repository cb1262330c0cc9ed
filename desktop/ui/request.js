// Every call to the launcher: the token in its header, JSON both ways, and a failure that tells
// a launcher that is gone from one that refused.
import { parseAnswer } from "./amounts.js";
import { page, shownTicker } from "./page_state.js";

// A failure carries what the poll needs to tell a gone launcher from a refusal: `transport` when
// no answer came at all, `status` and `plain` (the body was not JSON) otherwise.
async function send(path, method, payload, extraHeaders) {
  const init = { method, headers: { "Content-Type": "application/json", "X-Lanvex-Token": page.token, ...extraHeaders } };
  if (method === "POST") init.body = JSON.stringify(payload === undefined ? {} : payload);
  try {
    return await fetch(path, init);
  } catch {
    throw Object.assign(new Error("Lanvex did not answer; is it still running?"), { transport: true });
  }
}

// The answer's JSON object, or the failure it stands for.
async function answerOf(response) {
  let body = null;
  try {
    body = parseAnswer(await response.text());
  } catch {
    body = null;
  }
  const json = body !== null && typeof body === "object";
  if (!json) body = {};
  if (!response.ok) {
    const message = typeof body.error === "string" && body.error !== "" ? body.error : "Request failed (" + response.status + ")";
    throw Object.assign(new Error(message), { status: response.status, plain: !json });
  }
  return body;
}

export async function request(path, method = "GET", payload = undefined, extraHeaders = {}) {
  return answerOf(await send(path, method, payload, extraHeaders));
}

// The header that names the shown chain: in manager mode a request for any other chain is
// refused instead of acting on a chain the user does not see.
export function chainHeaders() {
  return { "X-Lanvex-Chain": shownTicker() };
}

// A GET of one of the shown chain's routes.
export function chainRequest(path) {
  return request(path, "GET", undefined, chainHeaders());
}

// A file of the shown chain's, and the name its answer gives it (empty when it gives none).
export async function download(path) {
  const response = await send(path, "GET", undefined, chainHeaders());
  if (!response.ok) await answerOf(response);
  const disposition = response.headers.get("Content-Disposition") || "";
  const named = /filename="([^"]*)"/.exec(disposition);
  return { blob: await response.blob(), fileName: named ? named[1] : "" };
}
