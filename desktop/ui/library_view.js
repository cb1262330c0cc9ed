// Manager mode's library: one card per catalogue chain, the catalogue's trust line, and the
// progress of an install under way.
import { act } from "./actions.js";
import { byId, element, setBar, setShown, setText } from "./dom.js";
import { byteSize, friendlyPlatform, numberOrZero } from "./format.js";
import { isPublisherAddress, publisherHost } from "./publisher.js";

// What the cards were last built from: the shelf is built again only when that changes.
let shelfSignature = "";

export function drawLibrary(record) {
  setShown(byId("managerApp"), true);
  setShown(byId("chainApp"), false);
  document.title = "Lanvex · Choose a chain";

  const chains = Array.isArray(record.chains) ? record.chains : [];
  const busy = record.busy === true;
  const signature = JSON.stringify(chains.map((chain) => [chain.id, chain.installed, chain.available, chain.updateAvailable, record.busy]));
  if (signature !== shelfSignature) {
    const fragment = document.createDocumentFragment();
    for (const chain of chains) fragment.append(chainCard(chain, busy));
    byId("chainShelf").replaceChildren(fragment);
    shelfSignature = signature;
  }

  const catalogError = typeof record.catalogError === "string" ? record.catalogError : "";
  const catalogSource = typeof record.catalogSource === "string" ? record.catalogSource : "";
  setShown(byId("catalogEmpty"), !(chains.length > 0 || busy));
  setText("catalogError", catalogError || "No launch-ready chains are in the signed catalogue yet.");
  // The manager reports its last failed action here, a chain that could not be installed or
  // opened as well as a catalogue check; with cards on the shelf the empty panel stays hidden,
  // so the reason shows above them.
  const libraryError = chains.length > 0 ? catalogError : "";
  setText("libraryError", libraryError);
  setShown(byId("libraryError"), libraryError !== "");

  let trust = "Checking the signed chain catalogue…";
  if (catalogError && chains.length > 0) {
    trust = "Using the " + (catalogSource || "verified cached") + " catalogue · live check needs attention";
  } else if (catalogError) {
    trust = "A verified catalogue could not be loaded";
  } else if (catalogSource) {
    trust = "Signed catalogue verified · " + catalogSource;
  }
  setText("catalogTrust", trust);

  setShown(byId("installProgress"), busy);
  setText("managerAction", (typeof record.action === "string" && record.action) || "Working securely");
  const total = numberOrZero(record.totalBytes);
  const done = numberOrZero(record.downloadedBytes);
  if (total > 0) {
    const percent = Math.min(100, (done / total) * 100);
    setText("downloadAmount", byteSize(done) + " of " + byteSize(total));
    setBar("downloadBar", percent, percent);
  } else {
    setText("downloadAmount", "");
    setBar("downloadBar", 8, null);
  }
}

function accentClass(ticker) {
  let sum = 0;
  for (const character of String(ticker || "")) sum += character.charCodeAt(0);
  return "accent-" + (sum % 5);
}

// Accepts only the publisher's own pool page for this ticker; the catalogue's own check is not
// relied on, since a link here leaves the local app.
function mobileLinkAllowed(value, ticker) {
  return value === "https://" + publisherHost + "/pow/" + String(ticker || "").toLowerCase() + "/mine/" &&
    isPublisherAddress(value);
}

function chainCard(chain, busy) {
  const ticker = String(chain.ticker || "");
  const platform = friendlyPlatform(chain.platform);
  const installed = chain.installed === true;
  const available = chain.available === true;
  // An earlier version is installed: opening the chain installs the catalogue's.
  const update = available && !installed && chain.updateAvailable === true;

  const card = element("article", "chain-card " + accentClass(ticker));
  const spine = element("div", "spine");
  spine.setAttribute("aria-hidden", "true");
  spine.append(element("span", "", ticker));

  const body = element("div", "card-body");
  const identity = element("p", "identity");
  const label = installed ? "Installed" : update ? "Update available" : available ? "Ready for " + platform : "Not built for " + platform;
  const labelClass = update ? "availability update" : available ? "availability ready" : "availability";
  identity.append(element("span", "card-ticker", ticker), element("span", labelClass, label));
  const description = typeof chain.description === "string" && chain.description ? chain.description
    : "An independent proof-of-work privacy network.";
  body.append(identity, element("h2", "", String(chain.name || "")), element("p", "description", description));

  const actions = element("div", "card-actions");
  const openText = installed ? "Open chain" : update ? "Update & open" : available ? "Install & open" : "Coming soon";
  const open = element("button", "primary open-chain", openText);
  open.type = "button";
  // Every card has the same button words; a screen reader moving from button to button also
  // needs the chain. The visible words come first, so voice control still finds the button.
  open.setAttribute("aria-label", openText + ": " + (String(chain.name || "") || ticker));
  open.disabled = busy || !available;
  open.addEventListener("click", () => act("/api/chain/open", { ticker }));
  actions.append(open);
  if (mobileLinkAllowed(chain.mobileWalletUrl, ticker)) {
    const link = element("a", "secondary mobile-link", "Mobile wallet & pool");
    link.href = chain.mobileWalletUrl;
    link.target = "_blank";
    link.rel = "noopener noreferrer";
    actions.append(link);
  }
  card.append(spine, body, actions);
  return card;
}
