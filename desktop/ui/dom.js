// Small helpers that change the document only where it differs from what is wanted, so that a
// redraw every poll neither flickers nor disturbs assistive technology.
export const byId = (id) => document.getElementById(id);

export function setText(id, text) {
  const element = byId(id);
  if (element.textContent !== text) element.textContent = text;
}

// The attribute as well as the class: a hidden view must leave the accessibility tree (one main
// landmark) even when the stylesheet is missing.
export function setShown(element, shown) {
  element.classList.toggle("hidden", !shown);
  element.hidden = !shown;
}

// A bar's fill width, and the same progress for assistive technology on the bar itself; a
// percent of null marks progress that is not known, where the fill only holds a placeholder.
export function setBar(fillId, width, percent) {
  const fill = byId(fillId);
  fill.style.width = width + "%";
  const value = percent === null ? null : String(Math.floor(percent));
  if (fill.parentElement.getAttribute("aria-valuenow") === value) return;
  if (value === null) fill.parentElement.removeAttribute("aria-valuenow");
  else fill.parentElement.setAttribute("aria-valuenow", value);
}

export function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function setAlert(alert, message) {
  if (alert.textContent !== message) alert.textContent = message;
  setShown(alert, message !== "");
}

// A message beside a form lasts until the form is left: once it is hidden, so is the message.
export function clearHiddenAlerts() {
  for (const alert of document.querySelectorAll(".form-error")) {
    if (alert.textContent !== "" && alert.parentElement.closest("[hidden]")) setAlert(alert, "");
  }
}

// Selection shows as the class `active` and is told to assistive technology as well.
export function markSelected(button, selected) {
  button.classList.toggle("active", selected);
  button.setAttribute("aria-pressed", String(selected));
}

export function onSubmit(formId, handler) {
  byId(formId).addEventListener("submit", (event) => {
    event.preventDefault();
    handler();
  });
}
