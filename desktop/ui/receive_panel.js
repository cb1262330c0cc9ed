// The wallet's Receive view: the primary address with its QR code, new subaddresses with an
// optional label, and the list of subaddresses with whether each has been paid.
import { actOnForm } from "./actions.js";
import { byId, element, setAlert, setShown } from "./dom.js";
import { page, shownTicker } from "./page_state.js";
import { qrCodeImage } from "./qr_code.js";
import { chainRequest } from "./request.js";
import { copyText, showToast } from "./toast.js";

let addressesBusy = false;
// What the view was last drawn from, so that a poll that brings nothing new changes nothing.
let drawnSignature = "";
// The wallet and height the addresses were last asked for: they are asked again when either moves.
let askedFor = "";
// Subaddresses whose QR code is open, by index.
const openCodes = new Set();

function addressEntries(record) {
  return (Array.isArray(record.addresses) ? record.addresses : []).filter((entry) =>
    entry && typeof entry.address === "string" && Number.isInteger(entry.index));
}

// Asks for the addresses when the view is first shown for this wallet and whenever the height
// moves (a payment may have used one); `force` asks at once.
export async function refreshAddresses(force = false) {
  const status = page.status;
  const wanted = shownTicker() + " " + String(status.height);
  if (addressesBusy || page.stopped || status.walletOpen !== true || (!force && wanted === askedFor)) return;
  addressesBusy = true;
  askedFor = wanted;
  try {
    const record = await chainRequest("/api/wallet/addresses");
    if (page.stopped) return;
    setAlert(byId("receiveError"), "");
    drawAddresses(addressEntries(record));
  } catch (error) {
    if (page.stopped) return;
    askedFor = "";
    setAlert(byId("receiveError"), error.message);
  } finally {
    addressesBusy = false;
  }
}

// A closed wallet's addresses are not shown, nor kept for the next one.
export function forgetAddresses() {
  askedFor = "";
  drawnSignature = "";
  openCodes.clear();
  byId("primaryQr").replaceChildren();
  byId("subaddressList").replaceChildren();
}

function drawAddresses(entries) {
  const signature = JSON.stringify(entries.map((entry) => [entry.index, entry.address, entry.label, entry.used]));
  if (signature === drawnSignature) return;
  drawnSignature = signature;
  const primary = entries.find((entry) => entry.index === 0);
  const code = primary ? qrCodeImage(primary.qr, "QR code of the primary address " + primary.address) : null;
  byId("primaryQr").replaceChildren(...(code ? [code] : []));
  const subaddresses = entries.filter((entry) => entry.index > 0);
  setShown(byId("noSubaddresses"), subaddresses.length === 0);
  byId("subaddressList").replaceChildren(...subaddresses.map(subaddressItem));
}

function subaddressItem(entry) {
  const label = typeof entry.label === "string" && entry.label ? entry.label : "No label";
  const item = element("li", "address-entry");
  const head = element("p", "address-head");
  head.append(element("strong", "", label), element("span", entry.used === true ? "badge-used" : "badge-unused",
    entry.used === true ? "used" : "unused"));
  const text = element("code", "address-full", entry.address);
  const actions = element("div", "form-actions");
  const copy = element("button", "secondary compact", "Copy");
  copy.type = "button";
  copy.setAttribute("aria-label", "Copy the address “" + label + "”");
  copy.addEventListener("click", () => copyText(entry.address, "Address copied"));
  const toggle = element("button", "secondary compact", "QR");
  toggle.type = "button";
  toggle.setAttribute("aria-label", "QR code of the address “" + label + "”");
  const shown = openCodes.has(entry.index);
  toggle.setAttribute("aria-expanded", String(shown));
  toggle.addEventListener("click", () => {
    if (openCodes.has(entry.index)) openCodes.delete(entry.index);
    else openCodes.add(entry.index);
    const code = item.querySelector(".qr");
    const open = openCodes.has(entry.index);
    toggle.setAttribute("aria-expanded", String(open));
    setShown(code, open);
  });
  actions.append(copy, toggle);
  const code = element("div", "qr");
  const image = qrCodeImage(entry.qr, "QR code of the address " + entry.address);
  if (image) code.append(image);
  setShown(code, shown);
  item.append(head, text, actions, code);
  return item;
}

export function attachReceive() {
  byId("copyAddress").addEventListener("click", () => copyText(String(page.status.address || ""), "Address copied"));
  const form = byId("newAddressForm");
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    actOnForm("newAddressForm", "/api/wallet/addresses", { label: byId("addressLabel").value }, () => {
      byId("addressLabel").value = "";
      showToast("New address ready");
      refreshAddresses(true);
      return false;
    });
  });
}
