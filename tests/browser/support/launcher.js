// Runs the real launcher in packaged-chain mode with the simulated engines, in a private
// temporary directory, and hands back its dashboard address.
"use strict";

const { execFileSync, spawn } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");

const repositoryRoot = path.resolve(__dirname, "..", "..", "..");
const buildDirectory = path.resolve(repositoryRoot, process.env.LANVEX_BUILD_DIR || "build");

// The publisher's web host that this build wrote into the page.
function publisherHost() {
  const cache = fs.readFileSync(path.join(buildDirectory, "CMakeCache.txt"), "utf8");
  const match = /^LANVEX_PUBLISHER_HOST:STRING=(.*)$/m.exec(cache);
  if (!match) throw new Error("the build directory names no publisher host");
  return match[1];
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "0.0.0.0", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Lays out the packaged demo chain (the launcher, its chain definition and the simulated
// engines) in a private temporary directory and answers the directory and the definition.
function assembleChain() {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), "lanvex-browser-"));
  execFileSync("bash", [path.join(repositoryRoot, "scripts", "assemble-demo-chain.sh"), directory, buildDirectory], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  const chain = JSON.parse(fs.readFileSync(path.join(directory, "chain-desktop.json"), "utf8"));
  return { directory, chain };
}

// Runs `executable` and resolves once it has logged its dashboard address; `stop` ends it if a
// test left it running, runs `afterStop` and then removes `directory`, which holds everything it
// started.
async function runLauncher(executable, { directory, env, afterStop = null }) {
  const child = spawn(executable, [], {
    cwd: directory,
    stdio: ["ignore", "ignore", "pipe"],
    // A configuration folder of its own: the start-at-login switch writes its entry there.
    env: {
      ...process.env, LANVEX_NO_BROWSER: "1", LANVEX_SIM_TIME_SCALE: "30", XDG_CONFIG_HOME: path.join(directory, "config"), ...env,
    },
  });
  let log = "";
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill("SIGTERM");
      const timeout = setTimeout(() => child.kill("SIGKILL"), 15000);
      await exited;
      clearTimeout(timeout);
    }
    afterStop?.();
    fs.rmSync(directory, { recursive: true, force: true });
  };
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the launcher logged no dashboard address:\n" + log)), 120000);
    child.stderr.on("data", (chunk) => {
      log += chunk;
      const match = /Dashboard: (http:\/\/\S+)/.exec(log);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    exited.then(({ code }) => reject(new Error(`the launcher ended early with status ${code}:\n${log}`)));
  }).catch(async (error) => {
    await stop();
    throw error;
  });
  return {
    url,
    directory,
    origin: new URL(url).origin,
    token: new URL(url).searchParams.get("token"),
    exited,
    // How the launcher ended, or "timeout"; the timer goes with the answer, so that it never
    // holds the test process open.
    async exitedWithin(milliseconds) {
      let timer;
      const timeout = new Promise((resolve) => { timer = setTimeout(() => resolve("timeout"), milliseconds); });
      const result = await Promise.race([exited, timeout]);
      clearTimeout(timer);
      return result;
    },
    log: () => log,
    stop,
  };
}

// Starts the packaged demo chain's launcher; `env` adds to or replaces its environment, and
// `prepareData(folder)` may lay out the chain's data folder before the launcher starts (and
// answer what undoes it once the launcher has stopped, before the folder goes); `program` runs in
// place of the build's launcher (the test build, for a chain that meets the tests' publisher). The answer's
// `setFaults(lines)` replaces the simulated engines' switch file ("NAME=VALUE" lines), which they
// read again on every call, so a test steers them while they run.
async function startLauncher({ env = {}, prepareData = null, program = null } = {}) {
  const { directory, chain } = assembleChain();
  if (program) fs.copyFileSync(program, path.join(directory, "lanvex"));
  // A port of its own, so that this chain never meets another one running on the machine.
  const p2pPort = await freePort();
  const faultFile = path.join(directory, "engine-faults");
  const dataDirectory = path.join(directory, "data");
  let undo = null;
  try {
    undo = prepareData ? prepareData(dataDirectory) : null;
  } catch (error) {
    fs.rmSync(directory, { recursive: true, force: true });
    throw error;
  }
  const launcher = await runLauncher(path.join(directory, "lanvex"), {
    directory,
    afterStop: undo,
    env: {
      LANVEX_DATA_DIR: dataDirectory, LANVEX_P2P_PORT: String(p2pPort), LANVEX_SIM_FAULT_FILE: faultFile, ...env,
    },
  });
  const setFaults = (lines) => {
    // Written beside and renamed into place, so an engine never reads half a file.
    fs.writeFileSync(faultFile + ".partial", lines);
    fs.renameSync(faultFile + ".partial", faultFile);
  };
  return { ...launcher, chain, setFaults };
}

// The engine processes this launcher started: the programs that run from its own directory, each
// with its command line.
function enginesOf(launcher) {
  const engines = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const program = fs.readlinkSync(`/proc/${entry}/exe`);
      if (!program.startsWith(launcher.directory + path.sep) || program === path.join(launcher.directory, "lanvex")) continue;
      const args = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
      engines.push({ pid: Number(entry), node: args.includes("--data-dir"), args });
    } catch {
      // Gone meanwhile, or not ours to read.
    }
  }
  return engines;
}

module.exports = { repositoryRoot, buildDirectory, publisherHost, freePort, runLauncher, startLauncher, enginesOf };
