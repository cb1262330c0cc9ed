// Manager mode's notice that the open chain's engines have a newer version: the manager's
// status says so, and "Update now" opens the chain again, which installs that version.
import { byId, setShown, setText } from "./dom.js";
import { page } from "./page_state.js";

export function drawEngineUpdate(chainName, showAllChains) {
  const manager = page.managerStatus;
  // Not while the chain is being left: its next view is the open under way.
  const offered = showAllChains && manager !== null && manager.updateAvailable === true && !page.stopAsked;
  setShown(byId("engineUpdate"), offered);
  if (!offered) return;
  setText("engineUpdateText", "A new version of " + chainName + "’s engines is available");
  // Another action of the manager's would refuse it.
  byId("updateEngines").disabled = manager.busy === true;
}
