// The "Start Lanvex when I log in" switch: it shows what the system holds (the entry may have
// been removed outside the page).
import { launcherSwitch } from "./launcher_switch.js";

const loginSwitch = launcherSwitch({
  boxId: "startAtLogin",
  sectionId: "loginStart",
  path: "/api/login-start",
  member: "enabled",
  told: (on) => (on ? "Lanvex will start when you log in" : "Lanvex will not start when you log in"),
});

export const attachLoginStart = loginSwitch.attach;
export const readLoginStart = loginSwitch.read;
