// The "Start Lanvex when I log in" switch: it shows what the system holds (the entry may have
// been removed outside the page), and a change is drawn from the launcher's answer, not the click.
import { byId, setShown } from "./dom.js";
import { page } from "./page_state.js";
import { request } from "./request.js";
import { showToast } from "./toast.js";

const path = "/api/login-start";

function draw(answer) {
  byId("startAtLogin").checked = answer.enabled === true;
  setShown(byId("loginStart"), true);
}

async function change(box) {
  const wanted = box.checked;
  box.disabled = true;
  try {
    const answer = await request(path, "POST", { enabled: wanted });
    if (page.stopped) return;
    draw(answer);
    showToast(answer.enabled === true ? "Lanvex will start when you log in" : "Lanvex will not start when you log in");
  } catch (error) {
    if (page.stopped) return;
    box.checked = !wanted;
    showToast(error.message, true);
  } finally {
    box.disabled = false;
  }
}

export function attachLoginStart() {
  const box = byId("startAtLogin");
  box.addEventListener("change", () => change(box));
}

// Shows the switch once the state is known: one drawn before could show the wrong state.
export function readLoginStart() {
  request(path).then(
    (answer) => { if (!page.stopped) draw(answer); },
    (error) => showToast(error.message, true),
  );
}
