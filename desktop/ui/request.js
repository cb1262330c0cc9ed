// Every call to the launcher: the token in its header, JSON both ways, and a failure that tells
// a launcher that is gone from one that refused.
import { page, shownTicker } from "./page_state.js";

// A failure carries what the poll needs to tell a gone launcher from a refusal: `transport` when
// no answer came at all, `status` and `plain` (the body was not JSON) otherwise.
export async function request(path, method = "GET", payload = undefined, extraHeaders = {}) {
  const init = { method, headers: { "Content-Type": "application/json", "X-Lanvex-Token": page.token, ...extraHeaders } };
  if (method === "POST") init.body = JSON.stringify(payload === undefined ? {} : payload);
  let response;
  try {
    response = await fetch(path, init);
  } catch {
    throw Object.assign(new Error("Lanvex did not answer; is it still running?"), { transport: true });
  }
  let body = null;
  try {
    body = JSON.parse(await response.text());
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

// The header that names the shown chain: in manager mode a request for any other chain is
// refused instead of acting on a chain the user does not see.
export function chainHeaders() {
  return { "X-Lanvex-Chain": shownTicker() };
}

// A GET of one of the shown chain's routes.
export function chainRequest(path) {
  return request(path, "GET", undefined, chainHeaders());
}
