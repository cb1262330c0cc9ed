// The user's actions: one POST each, its refusal shown where the user looks, its buttons held
// while it runs, and a fresh status once it is done.
import { byId, setAlert } from "./dom.js";
import { drawMiningControls } from "./mining_panel.js";
import { page, pending } from "./page_state.js";
import { refresh } from "./poll.js";
import { chainHeaders, request } from "./request.js";
import { showToast } from "./toast.js";

// Posts one action; the follow-up answers false when the page must not refresh afterwards. A
// refusal shows in `alert`, the element beside the form it came from, or else as a toast; `busy`
// names the form (or "mining") whose buttons wait for the answer; `onRefusal` may tell a refusal
// in other words than the launcher's own (it runs once the buttons are free again). Answers
// whether it succeeded.
// An answer that arrives after the page has stopped finds none of the elements its follow-up
// would touch, so it is dropped.
export async function act(path, payload, followUp, { headers = {}, alert = null, busy = "", onRefusal = null } = {}) {
  if (alert) setAlert(alert, "");
  setPending(busy, true);
  try {
    const result = await request(path, "POST", payload, headers);
    if (page.stopped) return false;
    setPending(busy, false);
    const refreshWanted = followUp ? followUp(result) !== false : true;
    if (refreshWanted) refresh();
    return true;
  } catch (error) {
    if (page.stopped) return false;
    setPending(busy, false);
    const message = onRefusal ? onRefusal(error) : error.message;
    if (alert) setAlert(alert, message);
    else showToast(message, true);
    return false;
  }
}

// Posts one of the shown chain's actions, naming that chain: the manager refuses the action when
// another chain has been opened since, from another tab say, instead of running it there.
export function actOnChain(path, payload, followUp, options = {}) {
  return act(path, payload, followUp, { ...options, headers: chainHeaders() });
}

// A wallet form's action: its refusal beside it, its submit button held while it runs.
export function actOnForm(formId, path, payload, followUp, options = {}) {
  return actOnChain(path, payload, followUp, { ...options, alert: byId(formId).querySelector("[role=alert]"), busy: formId });
}

export function setPending(key, on) {
  if (!key || page.stopped) return;
  if (on) pending.add(key);
  else pending.delete(key);
  if (key === "mining") drawMiningControls();
  else byId(key).querySelector("[type=submit]").disabled = on;
}
