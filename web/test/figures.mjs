// The browser build's figures, in one run beside the native build: node figures.mjs WEB_DIR
// NATIVE_BUILD_DIR [SECONDS] [ROUNDS]. Prints the compressed size of what the page loads, the time
// from load to the first frame, and the CPU of all of Chromium's processes on a 1920x1080 window
// against the native saver and its X server on a 1920x1080 Xvfb, at the defaults and at 50
// girls of size 4, with the browser's own floor (a page that changes one pixel on every frame)
// and the page's CPU above that floor as a ratio to the native saver's.
import { readFileSync, readdirSync, mkdtempSync, mkdirSync, writeFileSync, rmSync } from "node:fs";
import { gzipSync, brotliCompressSync, constants } from "node:zlib";
import { spawn, execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serve, launch, browserPids } from "./harness.mjs";

const [webDir, nativeBuild, secondsArg, roundsArg] = process.argv.slice(2);
if (!webDir || !nativeBuild) {
  console.error("usage: node figures.mjs WEB_DIR NATIVE_BUILD_DIR [SECONDS] [ROUNDS]");
  process.exit(2);
}
const seconds = Number(secondsArg || 10);
const rounds = Number(roundsArg || 3);
if (!(seconds > 0) || !Number.isInteger(rounds) || rounds < 1) {
  console.error("figures.mjs: SECONDS must be a positive number and ROUNDS a whole number from 1");
  process.exit(2);
}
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
// The browser's own floor: a page that changes one pixel of a tiny canvas on every frame.
const floorPage = `<canvas id=c width=16 height=16></canvas><script>
  const x = document.getElementById("c").getContext("2d"); let i = 0;
  (function f() { x.fillStyle = i++ & 1 ? "#f00" : "#00f"; x.fillRect(0, 0, 1, 1); requestAnimationFrame(f); })();
  </script>`;
async function browserCpu(setup) {
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.setViewport({ width: 1920, height: 1080, deviceScaleFactor: 1 });
  if (setup) {
    await page.goto(server.url + "index.html" + setup.query);
    await page.waitForFunction(() => window.chibisaver && chibisaver.state.mode === "saver", { timeout: 20000 });
  } else {
    await page.setContent(floorPage);
  }
  await sleep(2000);
  const cpu = await measure(() => browserPids(rootPid));
  await ctx.close();
  return cpu;
}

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
async function nativeCpu(setup) {
  const home = mkdtempSync(join(tmpdir(), "chibisaver-figures-"));
  mkdirSync(join(home, "chibisaver"), { mode: 0o700 });
  if (setup.ini) {
    const lines = ["[Config]", ...Object.entries(setup.ini).map(([k, v]) => `${k}=${v}`), ""];
    writeFileSync(join(home, "chibisaver", "chibisaver.INI"), lines.join("\r\n"), { mode: 0o600 });
  }
  const x = await startXvfb();
  const saver = spawn(join(nativeBuild, "bin", "chibisaver"), ["/s"], {
    stdio: "ignore",
    env: { ...process.env, DISPLAY: x.display, XDG_CONFIG_HOME: home, WAYLAND_DISPLAY: "" },
  });
  await sleep(2000);
  const cpu = await measure(() => [saver.pid, x.proc.pid]);
  saver.kill();
  x.proc.kill();
  await sleep(300);
  rmSync(home, { recursive: true, force: true });
  return cpu;
}

// The machine is shared: each round measures the floor, the page and the native saver one after
// the other, so that a round's figures saw the same load, and each figure is the median of the
// rounds. The ratio is the page's CPU above the floor against the native saver's, per round.
const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const figures = { floor: [] };
for (const s of setups) figures[s.name] = { browser: [], native: [], ratio: [] };
for (let r = 0; r < rounds; ++r) {
  const floor = await browserCpu(null);
  figures.floor.push(floor);
  for (const s of setups) {
    const f = figures[s.name];
    const b = await browserCpu(s), n = await nativeCpu(s);
    f.browser.push(b);
    f.native.push(n);
    f.ratio.push((b - floor) / n);
  }
}
await close();
server.stop();

const pct = (v) => v.toFixed(1);
const each = (v, digits = 1) => v.map((x) => x.toFixed(digits)).join(", ");
console.log(`CPU, % of a core, on 1920x1080: the median of ${rounds} rounds of ${seconds} s (each round's figures in brackets)`);
console.log(`  the browser's floor (a page that changes one pixel on every frame): Chromium ${pct(median(figures.floor))} % [${each(figures.floor)}]`);
for (const s of setups) {
  const f = figures[s.name];
  console.log(`  ${s.name}: Chromium (all processes) ${pct(median(f.browser))} % [${each(f.browser)}], ` +
    `native saver + Xvfb ${pct(median(f.native))} % [${each(f.native)}]; Chromium above its floor against ` +
    `the native saver: ${median(f.ratio).toFixed(2)} × [${each(f.ratio, 2)}]`);
}
process.exit(0);
