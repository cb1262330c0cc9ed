// The passing message at the corner of the page, and copying to the clipboard, which says how it went there.
import { byId } from "./dom.js";
import { page } from "./page_state.js";

const toastDuration = 3200;
let toastTimer = 0;

export function showToast(message, isError = false) {
  // After the stop the toast is gone with the rest of the page, and nothing more may show.
  if (page.stopped) return;
  const toast = byId("toast");
  toast.textContent = message;
  toast.className = isError ? "toast show error" : "toast show";
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { toast.className = "toast"; }, toastDuration);
}

export function stopToasts() {
  clearTimeout(toastTimer);
}

export async function copyText(text, doneMessage) {
  try {
    await navigator.clipboard.writeText(text);
    showToast(doneMessage);
  } catch {
    showToast("Could not access the clipboard", true);
  }
}
