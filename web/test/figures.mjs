// The browser build's figures, in one run beside the native build: node figures.mjs WEB_DIR
// NATIVE_BUILD_DIR [SECONDS]. Prints the compressed size of what the page loads, the time from
// load to the first frame, and the CPU of all of Chromium's processes on a 1920x1080 window
// against the native saver and its X server on a 1920x1080 Xvfb, at the defaults and at 50
// girls of size 4.
import { readFileSync, readdirSync, mkdtempSync, mkdirSync, writeFileSync, rmSync } from "node:fs";
import { gzipSync, brotliCompressSync, constants } from "node:zlib";
import { spawn, execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serve, launch, browserPids } from "./harness.mjs";

const [webDir, nativeBuild, secondsArg] = process.argv.slice(2);
if (!webDir || !nativeBuild) {
  console.error("usage: node figures.mjs WEB_DIR NATIVE_BUILD_DIR [SECONDS]");
  process.exit(2);
}
const seconds = Number(secondsArg || 10);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());

// Seconds of CPU a process has used, user and system.
function cpuOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
  } catch (e) {
    return 0;  // ended meanwhile
  }
}
// The CPU that `pids()` use over `seconds`, as a share of one core; processes that start
// meanwhile count from their start.
async function measure(pids) {
  const before = new Map(pids().map((p) => [p, cpuOf(p)]));
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const elapsed = (performance.now() - t0) / 1000;
  let used = 0;
  for (const p of pids()) used += cpuOf(p) - (before.get(p) || 0);
  return (used / elapsed) * 100;
}

// --- the page's size --------------------------------------------------------------------------
const files = readdirSync(webDir).filter((f) => !f.startsWith("."));
let raw = 0, gzip = 0, brotli = 0;
const perFile = [];
for (const f of files) {
  const bytes = readFileSync(join(webDir, f));
  const g = gzipSync(bytes, { level: 9 }).length;
  const b = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  raw += bytes.length;
  gzip += g;
  brotli += b;
  perFile.push(`${f} ${bytes.length} → ${g}`);
}
const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;
console.log(`what the page loads: ${files.length} files, ${kb(raw)}; gzip -9 ${kb(gzip)}, brotli ${kb(brotli)}`);
console.log(`  (${perFile.join("; ")})`);

// --- the browser ------------------------------------------------------------------------------
const server = await serve(webDir);
const { browser, close } = await launch({ width: 1920, height: 1080 });
const rootPid = browser.process().pid;

const firstFrames = [];
for (let i = 0; i < 5; ++i) {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.setViewport({ width: 1920, height: 1080, deviceScaleFactor: 1 });
  await page.goto(server.url + "index.html?girls=12&size=2");
  await page.waitForFunction(() => window.chibisaver && chibisaver.state.firstFrame > 0, { timeout: 20000 });
  // performance.now() counts from the navigation's start.
  firstFrames.push(await page.evaluate(() => chibisaver.state.firstFrame));
  await ctx.close();
}
const sorted = [...firstFrames].sort((a, b) => a - b);
console.log(`load → first frame: first load ${firstFrames[0].toFixed(0)} ms, median of 5 ` +
  `${sorted[2].toFixed(0)} ms (each in a fresh context: ${firstFrames.map((t) => t.toFixed(0)).join(", ")} ms)`);

const setups = [
  { name: "defaults", query: "", ini: null },
  { name: "50 girls of size 4", query: "?girls=50&size=4", ini: { GirlNum: 50, GirlSize: 4 } },
];
const browserCpu = {};
for (const s of setups) {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.setViewport({ width: 1920, height: 1080, deviceScaleFactor: 1 });
  await page.goto(server.url + "index.html" + s.query);
  await page.waitForFunction(() => window.chibisaver && chibisaver.state.mode === "saver", { timeout: 20000 });
  await sleep(2000);
  browserCpu[s.name] = await measure(() => browserPids(rootPid));
  await ctx.close();
}
// The browser's own floor: a page that changes one pixel of a tiny canvas on every frame.
{
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.setViewport({ width: 1920, height: 1080, deviceScaleFactor: 1 });
  await page.setContent(`<canvas id=c width=16 height=16></canvas><script>
    const x = document.getElementById("c").getContext("2d"); let i = 0;
    (function f() { x.fillStyle = i++ & 1 ? "#f00" : "#00f"; x.fillRect(0, 0, 1, 1); requestAnimationFrame(f); })();
    </script>`);
  await sleep(2000);
  browserCpu.floor = await measure(() => browserPids(rootPid));
  await ctx.close();
}
await close();
server.stop();

// --- the native build -------------------------------------------------------------------------
function startXvfb() {
  return new Promise((resolve, reject) => {
    const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
      { stdio: ["ignore", "ignore", "ignore", "pipe"] });
    let said = "";
    x.stdio[3].on("data", (d) => {
      said += d;
      if (said.includes("\n")) resolve({ proc: x, display: ":" + said.trim() });
    });
    x.on("exit", (c) => reject(new Error(`Xvfb ended (${c})`)));
  });
}
const nativeCpu = {};
for (const s of setups) {
  const home = mkdtempSync(join(tmpdir(), "chibisaver-figures-"));
  mkdirSync(join(home, "chibisaver"), { mode: 0o700 });
  if (s.ini) {
    const lines = ["[Config]", ...Object.entries(s.ini).map(([k, v]) => `${k}=${v}`), ""];
    writeFileSync(join(home, "chibisaver", "chibisaver.INI"), lines.join("\r\n"), { mode: 0o600 });
  }
  const x = await startXvfb();
  const saver = spawn(join(nativeBuild, "bin", "chibisaver"), ["/s"], {
    stdio: "ignore",
    env: { ...process.env, DISPLAY: x.display, XDG_CONFIG_HOME: home, WAYLAND_DISPLAY: "" },
  });
  await sleep(2000);
  nativeCpu[s.name] = await measure(() => [saver.pid, x.proc.pid]);
  saver.kill();
  x.proc.kill();
  await sleep(300);
  rmSync(home, { recursive: true, force: true });
}

for (const s of setups) {
  const b = browserCpu[s.name], n = nativeCpu[s.name];
  console.log(`CPU at ${s.name}, ${seconds} s on 1920x1080: Chromium (all processes) ${b.toFixed(1)} %, ` +
    `native saver + Xvfb ${n.toFixed(1)} % of a core: ${(b / n).toFixed(2)} ×`);
}
console.log(`the browser's floor: a page that changes one pixel on every frame costs Chromium ` +
  `${browserCpu.floor.toFixed(1)} % of a core`);
process.exit(0);
