// The real launcher in manager mode: the test build (`lanvex-test`) behind a TLS publisher that
// this process runs on the loopback port the test build connects to for its publisher host.
// Certificates are made with openssl at start, chains are packed from the simulated engine with
// `lanvex-publish pack`, and catalogues are signed with `lanvex-publish sign` under the tests'
// fixed key, so the launcher verifies everything as it would for a real publisher.
"use strict";

const { execFileSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const https = require("node:https");
const os = require("node:os");
const path = require("node:path");
const { buildDirectory, freePort, runLauncher } = require("./launcher");

const publisherHost = "publisher.test";
const testLauncher = path.join(buildDirectory, "tests", "manager", "lanvex-test");
const publishTool = path.join(buildDirectory, "tools", "publisher", "lanvex-publish");
const simulatedEngine = path.join(buildDirectory, "tools", "sim-engines", "lanvex-sim-engine");
// The test build trusts whatever authority this file holds when it talks to the publisher.
const trustFile = path.join(buildDirectory, "test-publisher", "certificate-authority.pem");
const packagePath = "/pow/catalog/v1/packages/";
const cataloguePath = "/pow/catalog/v1/catalog.json";
const releasePath = "/pow/catalog/v1/release.json";

// The engine names that the packed chain definitions give.
const nodeEngine = "simnoded";
const walletEngine = "simwalletd";

// The loopback port compiled into the test build.
function publisherPort() {
  const cache = fs.readFileSync(path.join(buildDirectory, "CMakeCache.txt"), "utf8");
  const match = /^LANVEX_TEST_PUBLISHER_PORT:STRING=(\d+)$/m.exec(cache);
  if (!match) throw new Error("the build directory names no test publisher port");
  return Number(match[1]);
}

// The private key whose public half the test build verifies catalogues with: the Ed25519 key of
// the tests' fixed seed, as PKCS#8 PEM for `lanvex-publish sign`.
function testSigningKeyPem() {
  const pkcs8Prefix = Buffer.from("302e020100300506032b657004220420", "hex");
  const seed = Buffer.alloc(32, 0x2a);
  return crypto.createPrivateKey({ key: Buffer.concat([pkcs8Prefix, seed]), format: "der", type: "pkcs8" })
    .export({ type: "pkcs8", format: "pem" });
}

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

function openssl(directory, args) {
  execFileSync("openssl", args, { cwd: directory, stdio: ["ignore", "ignore", "pipe"] });
}

// A certificate authority and a server certificate for the publisher's host that it issued.
function makeCertificates(directory) {
  const days = ["-days", "2", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"];
  openssl(directory, ["req", "-x509", ...days, "-keyout", "authority.key", "-out", "authority.pem",
    "-subj", "/CN=Lanvex browser test authority",
    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"]);
  openssl(directory, ["req", "-x509", ...days, "-keyout", "server.key", "-out", "server.pem",
    "-subj", `/CN=${publisherHost}`, "-CA", "authority.pem", "-CAkey", "authority.key",
    "-addext", `subjectAltName=DNS:${publisherHost}`, "-addext", "basicConstraints=critical,CA:FALSE",
    "-addext", "extendedKeyUsage=serverAuth"]);
  return {
    authority: fs.readFileSync(path.join(directory, "authority.pem")),
    key: fs.readFileSync(path.join(directory, "server.key")),
    cert: fs.readFileSync(path.join(directory, "server.pem")),
  };
}

// The publisher's web host on 127.0.0.1. Each exact request target is answered as published:
// a status, a body, a wait before the answer, and the body in pieces with a wait between two,
// always with its true Content-Length. Unpublished targets get 404. Every target asked for is
// recorded.
class TestPublisher {
  constructor(directory) {
    this.routes = new Map();
    this.requests = [];
    this.connections = new Set();
    this.port = publisherPort();
    const { authority, key, cert } = makeCertificates(directory);
    this.authority = authority;
    this.server = https.createServer({ key, cert }, (request, response) => this.answer(request, response));
    this.server.on("connection", (socket) => {
      this.connections.add(socket);
      socket.once("close", () => this.connections.delete(socket));
    });
    // A client that goes away mid-answer is no fault of the publisher's.
    this.server.on("tlsClientError", (_error, socket) => socket.destroy());
    this.server.on("clientError", (_error, socket) => socket.destroy());
  }

  // Listens on the compiled-in port and only then replaces the trust file. Another test
  // publisher there is waited for: a test runner that runs files side by side (Node 18's does on
  // more than two cores) then runs the manager's files one after another.
  async listen() {
    const deadline = Date.now() + 180000;
    for (;;) {
      try {
        await new Promise((resolve, reject) => {
          this.server.once("error", reject);
          this.server.listen(this.port, "127.0.0.1", () => {
            this.server.off("error", reject);
            resolve();
          });
        });
        break;
      } catch (error) {
        if (error.code !== "EADDRINUSE") throw error;
        if (Date.now() >= deadline) {
          throw new Error(`127.0.0.1:${this.port} stayed in use: another test publisher is running (the launcher's manager tests?)`);
        }
        await sleep(250);
      }
    }
    fs.mkdirSync(path.dirname(trustFile), { recursive: true });
    fs.writeFileSync(trustFile, this.authority);
    this.wroteTrustFile = true;
  }

  // `route`: { body, status = 200, contentType, delay = 0 ms, pieces = 1, pieceDelay = 0 ms, gate }.
  // With a `gate`, the rest of the body after its first piece waits for `gate.open` (a promise
  // the test may replace), so that a test can hold a download open for as long as it needs.
  publish(target, route) {
    this.routes.set(target, route);
  }

  async answer(request, response) {
    this.requests.push(request.url);
    response.on("error", () => {});
    const route = this.routes.get(request.url);
    if (!route) {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not published");
      return;
    }
    if (route.delay) await sleep(route.delay);
    const body = Buffer.from(route.body);
    response.writeHead(route.status ?? 200, {
      "Content-Type": route.contentType ?? "application/octet-stream",
      "Content-Length": body.length,
    });
    const pieceSize = Math.max(1, Math.ceil(body.length / (route.pieces ?? 1)));
    for (let at = 0; at < body.length; at += pieceSize) {
      if (at > 0 && route.gate) await route.gate.open;
      if (at > 0 && route.pieceDelay) await sleep(route.pieceDelay);
      if (response.destroyed) return;
      response.write(body.subarray(at, at + pieceSize));
    }
    response.end();
  }

  // Stops answering: the port is closed and every open connection cut.
  async stop() {
    const closed = new Promise((resolve) => this.server.close(() => resolve()));
    for (const socket of this.connections) socket.destroy();
    if (this.server.listening) await closed;
  }
}

function sha256(bytes) {
  return crypto.createHash("sha256").update(bytes).digest("hex");
}

// A private work directory with the publisher on the test build's port: packs chains, publishes
// them and signed catalogues, and starts the manager on its own data root. `close` stops
// everything it started and removes what it wrote.
class ManagerWorld {
  static async create() {
    for (const program of [testLauncher, publishTool, simulatedEngine]) {
      if (!fs.existsSync(program)) throw new Error(`missing ${program}: build it first`);
    }
    const world = new ManagerWorld(fs.mkdtempSync(path.join(os.tmpdir(), "lanvex-manager-browser-")));
    try {
      await world.publisher.listen();
    } catch (error) {
      await world.close();
      throw error;
    }
    return world;
  }

  constructor(directory) {
    this.directory = directory;
    this.launchers = [];
    this.publisher = new TestPublisher(directory);
    this.keyFile = path.join(directory, "catalogue.key");
    fs.writeFileSync(this.keyFile, testSigningKeyPem(), { mode: 0o600 });
  }

  // Packs a chain holding the simulated engine under the engine names its definition gives, with
  // a free P2P port, and publishes its package as `serving` says ({ pieces, pieceDelay, … }).
  // A `release` other than the first makes another package of the same chain, a newer version of
  // its engines. Answers the chain's catalogue entry, with its linux-amd64 package.
  async packChain({ ticker, name, description = "", serving = {}, release = 1 }) {
    const tag = release === 1 ? ticker : `${ticker}-${release}`;
    const source = path.join(this.directory, "source-" + tag);
    fs.mkdirSync(path.join(source, "bin"), { recursive: true });
    const p2pPort = await freePort();
    const definition = {
      schemaVersion: 1,
      chainName: name,
      ticker,
      daemonExecutable: nodeEngine,
      walletExecutable: walletEngine,
      p2pPort,
      seedNodes: [`seed.${ticker.toLowerCase()}.example:${p2pPort}`],
      decimalPlaces: 12,
    };
    fs.writeFileSync(path.join(source, "chain-desktop.json"), JSON.stringify(definition, null, 2));
    fs.writeFileSync(path.join(source, "LICENSE"), `Test licence for ${name}, release ${release}\n`);
    for (const engine of [nodeEngine, walletEngine]) {
      fs.copyFileSync(simulatedEngine, path.join(source, "bin", engine));
      fs.chmodSync(path.join(source, "bin", engine), 0o755);
    }
    const fileName = `${tag.toLowerCase()}-linux-amd64.tar.gz`;
    const file = path.join(this.directory, fileName);
    execFileSync(publishTool, ["pack", source, file], { stdio: ["ignore", "ignore", "pipe"] });
    const bytes = fs.readFileSync(file);
    this.publisher.publish(packagePath + fileName, { body: bytes, contentType: "application/gzip", ...serving });
    return this.chainEntry({ ticker, name, description, packages: { "linux-amd64": this.packageEntry(fileName, bytes) } });
  }

  // A package that the catalogue names for `platform` but that is never published: the launcher
  // must not ask for it, or gets 404.
  unpublishedPackage(ticker, platform) {
    const fileName = `${ticker.toLowerCase()}-${platform}.tar.gz`;
    return this.packageEntry(fileName, Buffer.from(`${ticker} for ${platform}`));
  }

  packageEntry(fileName, bytes) {
    return { url: `https://${publisherHost}${packagePath}${fileName}`, sha256: sha256(bytes), size: bytes.length };
  }

  chainEntry({ ticker, name, description = "", packages }) {
    return {
      id: sha256(ticker).slice(0, 16),
      name,
      ticker,
      color: "#8fb7ff",
      description,
      status: "live",
      mobileWalletUrl: `https://${publisherHost}/pow/${ticker.toLowerCase()}/mine/`,
      packages,
    };
  }

  // Signs a catalogue of `chains` with `lanvex-publish sign` and publishes it; `serving` as for
  // packages.
  publishCatalogue(chains, version, serving = {}) {
    const payload = {
      schemaVersion: 1,
      version,
      generatedAt: new Date(Date.now() - 60000).toISOString().replace(/\.\d+Z$/, "Z"),
      chains,
    };
    const payloadFile = path.join(this.directory, `payload-${version}.json`);
    fs.writeFileSync(payloadFile, JSON.stringify(payload));
    const envelope = execFileSync(publishTool, ["sign", "--key", this.keyFile, "--host", publisherHost, payloadFile], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    this.publisher.publish(cataloguePath, { body: envelope, contentType: "application/json", ...serving });
  }

  // Signs a release file with `lanvex-publish sign-release` (under `keyFile`, the tests' key by
  // default) and publishes it.
  publishRelease({ version, launcherVersion, keyFile = this.keyFile }) {
    const payload = {
      schemaVersion: 1,
      version,
      generatedAt: new Date(Date.now() - 60000).toISOString().replace(/\.\d+Z$/, "Z"),
      launcherVersion,
      notesUrl: `https://${publisherHost}/lanvex/releases/${launcherVersion}.html`,
      platforms: ["linux-amd64", "windows-amd64"],
    };
    const payloadFile = path.join(this.directory, `release-${version}.json`);
    fs.writeFileSync(payloadFile, JSON.stringify(payload));
    const envelope = execFileSync(publishTool, ["sign-release", "--key", keyFile, "--host", publisherHost, payloadFile], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    this.publisher.publish(releasePath, { body: envelope, contentType: "application/json" });
  }

  // A key of the publisher's tool that the test launcher does not trust.
  foreignKey() {
    const keyFile = path.join(this.directory, "foreign.key");
    if (!fs.existsSync(keyFile)) execFileSync(publishTool, ["keygen", keyFile], { stdio: ["ignore", "ignore", "ignore"] });
    return keyFile;
  }

  // The test launcher in manager mode, on a data root of its own in this world's directory.
  async startManager() {
    const directory = fs.mkdtempSync(path.join(this.directory, "manager-"));
    const launcher = await runLauncher(testLauncher, {
      directory,
      env: {
        LANVEX_MANAGER_DATA_DIR: path.join(directory, "root"),
        LANVEX_DATA_DIR: undefined,
        LANVEX_P2P_PORT: undefined,
      },
    });
    this.launchers.push(launcher);
    return launcher;
  }

  // The trust file goes before the port is given up, so that it never removes the file of a
  // publisher that takes the port next.
  async close() {
    for (const launcher of this.launchers) await launcher.stop();
    if (this.publisher.wroteTrustFile) fs.rmSync(trustFile, { force: true });
    await this.publisher.stop();
    fs.rmSync(this.directory, { recursive: true, force: true });
  }
}

module.exports = { ManagerWorld, cataloguePath, releasePath, testLauncher };
