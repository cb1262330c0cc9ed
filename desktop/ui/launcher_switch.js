// A switch at the foot of the dashboard that shows one of the launcher's true-or-false settings
// as the launcher holds it: its section shows once the setting is known (one drawn before could
// show it wrong), a change is drawn from the launcher's answer, not the click, and a refused
// change is put back and told.
import { byId, setShown } from "./dom.js";
import { page } from "./page_state.js";
import { request } from "./request.js";
import { showToast } from "./toast.js";

// `member` names the setting in the answers of `path` (GET and POST); `told(on)` is what a
// change says.
export function launcherSwitch({ boxId, sectionId, path, member, told }) {
  const box = byId(boxId);
  const draw = (answer) => {
    box.checked = answer[member] === true;
    setShown(byId(sectionId), true);
  };
  const change = async () => {
    const wanted = box.checked;
    box.disabled = true;
    try {
      const answer = await request(path, "POST", { [member]: wanted });
      if (page.stopped) return;
      draw(answer);
      showToast(told(answer[member] === true));
    } catch (error) {
      if (page.stopped) return;
      box.checked = !wanted;
      showToast(error.message, true);
    } finally {
      box.disabled = false;
    }
  };
  return {
    attach: () => box.addEventListener("change", change),
    read: () => request(path).then(
      (answer) => { if (!page.stopped) draw(answer); },
      (error) => showToast(error.message, true),
    ),
  };
}
