// The recovery words, numbered in a grid, in the dialog that lets go only once the user says they
// are saved.
import { byId, element } from "./dom.js";

export function showSeedDialog(words) {
  const list = byId("createdSeed");
  list.replaceChildren();
  for (const word of (typeof words === "string" ? words : "").trim().split(/\s+/).filter(Boolean)) {
    // A space between two items keeps the words apart in the text a copy takes.
    if (list.firstChild) list.append(" ");
    list.append(element("li", "", word));
  }
  byId("seedSaved").checked = false;
  byId("closeSeed").disabled = true;
  byId("seedDialog").showModal();
}

export function attachSeedDialog() {
  const dialog = byId("seedDialog");
  byId("seedSaved").addEventListener("change", () => { byId("closeSeed").disabled = !byId("seedSaved").checked; });
  byId("closeSeed").addEventListener("click", () => {
    byId("createdSeed").replaceChildren();
    dialog.close();
  });
  // Escape cannot skip the confirmation. Refusing `cancel` is not enough: Chromium lets a second
  // Escape close the dialog anyway. Escape is therefore stopped before it becomes a cancel, and a
  // dialog that still closes unconfirmed (Escape from outside it, other close requests) opens
  // again with its words.
  const unconfirmed = () => !byId("seedSaved").checked;
  dialog.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && unconfirmed()) event.preventDefault();
  });
  dialog.addEventListener("cancel", (event) => {
    if (unconfirmed()) event.preventDefault();
  });
  dialog.addEventListener("close", () => {
    if (!unconfirmed()) byId("createdSeed").replaceChildren();
    else if (dialog.isConnected) dialog.showModal();
  });
}
