// What the browser tests and the figures share: a static server for the page on a free port of
// 127.0.0.1 (Python's http.server, as anyone would serve it) and the system's Chromium, headless,
// with a profile of its own that is removed afterwards.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, delimiter } from "node:path";
import puppeteer from "puppeteer-core";

export function findChromium() {
  const chosen = process.env.CHROMIUM;
  if (chosen) {
    if (!existsSync(chosen)) throw new Error(`CHROMIUM names ${chosen}, which does not exist`);
    return chosen;
  }
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const path = join(dir, name);
      if (dir && existsSync(path)) return path;
    }
  }
  throw new Error("no chromium on PATH (install Debian's chromium, or set CHROMIUM to the browser)");
}

// Serves `dir`; resolves to { url, stop } once the server says where it listens.
export function serve(dir) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dir],
      { stdio: ["ignore", "pipe", "pipe"] });
    let said = "";
    const timer = setTimeout(() => reject(new Error(`http.server did not start: ${said}`)), 10000);
    const listen = (chunk) => {
      said += chunk;
      const m = /port (\d+)/.exec(said);
      if (!m) return;
      clearTimeout(timer);
      server.stdout.off("data", listen);
      resolve({ url: `http://127.0.0.1:${m[1]}/`, stop: () => server.kill(), pid: server.pid });
    };
    server.stdout.setEncoding("utf8");
    server.stdout.on("data", listen);
    server.stderr.on("data", () => {});  // the request log
    server.on("exit", (code) => reject(new Error(`http.server ended (${code}): ${said}`)));
  });
}

export async function launch({ width = 1024, height = 768 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "chibisaver-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`,
    // Her tune plays without anyone's click in the tests only where a test clicks first.
    `--window-size=${width},${height}`];
  // Chromium's sandbox refuses to run as root; a user's Chromium keeps it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args,
    defaultViewport: { width, height, deviceScaleFactor: 1 } });
  const close = async () => {
    await browser.close().catch(() => {});
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close, profile };
}

// Every process of the browser: the launcher's and its descendants'.
export function browserPids(rootPid) {
  const out = execFileSync("ps", ["-e", "-o", "pid=,ppid="], { encoding: "utf8" });
  const children = new Map();
  for (const line of out.trim().split("\n")) {
    const [pid, ppid] = line.trim().split(/\s+/).map(Number);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  const all = [];
  const walk = (p) => { all.push(p); for (const c of children.get(p) || []) walk(c); };
  walk(rootPid);
  return all;
}
