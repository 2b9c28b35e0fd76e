// The browser build's tests, in the system's Chromium, headless: node test-web.mjs WEB_DIR BIN_DIR
// WEB_DIR is build-web/web; BIN_DIR holds the native chibisaver-record and tests/ its oracle.
import { mkdtempSync, readFileSync, writeFileSync, rmSync, chmodSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serve, launch } from "./harness.mjs";
import { readPng, writePng } from "./png.mjs";

const [webDir, nativeBuild] = process.argv.slice(2);
if (!webDir || !nativeBuild) {
  console.error("usage: node test-web.mjs WEB_DIR NATIVE_BUILD_DIR");
  process.exit(2);
}
const recorder = join(nativeBuild, "bin", "chibisaver-record");
const oracle = join(nativeBuild, "tests", "chibisaver-web-oracle");

const server = await serve(webDir);
const { browser, close } = await launch();
const scratch = mkdtempSync(join(tmpdir(), "chibisaver-web-test-"));
const failures = [];

function check(condition, what) {
  if (!condition) throw new Error(what);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A page in a browser context of its own (its own storage), with every console error, page
// error and failed request noted: any of them fails the case.
async function openPage(query, { width = 1024, height = 768, scale = 1, context } = {}) {
  const ctx = context || (await browser.createBrowserContext());
  const page = await ctx.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: scale });
  const problems = [];
  page.on("console", (m) => { if (m.type() === "error") problems.push(`console: ${m.text()}`); });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on("response", (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  await page.goto(server.url + "index.html" + query, { waitUntil: "load" });
  const done = async () => {
    check(problems.length === 0, problems.join("; "));
    if (!context) await ctx.close();
  };
  return { page, problems, done, ctx };
}

const running = (page) => page.waitForFunction(() => window.chibisaver && chibisaver.state.mode === "saver" &&
  chibisaver.state.firstFrame > 0, { timeout: 10000 });
const mode = (page) => page.evaluate(() => chibisaver.state.mode);
const ended = (page) => page.waitForFunction(() => chibisaver.state.mode === "idle", { timeout: 5000 });

async function test(name, body) {
  const started = Date.now();
  try {
    await body();
    console.log(`ok    ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    console.log(`FAIL  ${name}: ${e.message}`);
    failures.push(name);
  }
}

// Her hair and her dress, in the colours the sheets give them on the screen.
function herPixels(rgba) {
  let hair = 0, dress = 0;
  const near = (i, r, g, b) => Math.abs(rgba[i] - r) <= 16 && Math.abs(rgba[i + 1] - g) <= 16 && Math.abs(rgba[i + 2] - b) <= 16;
  for (let i = 0; i < rgba.length; i += 4) {
    if (near(i, 244, 132, 176)) ++hair;
    else if (near(i, 112, 178, 240)) ++dress;
  }
  return { hair, dress };
}

await test("the page loads, the girls appear over black and over the picture", async () => {
  for (const [background, query] of [["black", "?girls=12&size=2&background=black"], ["picture", "?girls=12&size=2&background=0"]]) {
    const { page, done } = await openPage(query);
    await running(page);
    await sleep(300);
    const shot = readPng(Buffer.from(await page.screenshot({ type: "png" })));
    const seen = herPixels(shot.rgba);
    check(seen.hair > 200 && seen.dress > 100, `over ${background}: too few of her colours (${JSON.stringify(seen)})`);
    if (background === "picture") {
      const picture = await page.evaluate(() => Array.from(chibisaver.desktopPixels(1024, 768)));
      const inPicture = herPixels(picture);
      check(inPicture.hair === 0 && inPicture.dress === 0, `the picture has her colours (${JSON.stringify(inPicture)})`);
      const notBlack = shot.rgba.filter((v, i) => i % 4 !== 3 && v > 24).length;
      check(notBlack > shot.rgba.length / 8, "the picture does not show");
    } else {
      // Over black, what is not black is her.
      let other = 0;
      for (let i = 0; i < shot.rgba.length; i += 4) if (shot.rgba[i] + shot.rgba[i + 1] + shot.rgba[i + 2] > 0) ++other;
      check(other < (seen.hair + seen.dress) * 6, `over black, ${other} pixels are not black`);
    }
    await done();
  }
});

await test("a key, a click, a tap and a 4-pixel move end the saver; a 3-pixel move does not", async () => {
  const gestures = {
    key: (p) => p.keyboard.press("a"),
    click: (p) => p.mouse.click(300, 300),
    "4-pixel move": (p) => p.mouse.move(304, 300),
    tap: (p) => p.touchscreen.tap(200, 200),
  };
  for (const [name, gesture] of Object.entries(gestures)) {
    const { page, done } = await openPage("?girls=3");
    await running(page);
    // The browser tells where the pointer is only when it moves: this first position is where
    // the saver's pointer is.
    await page.mouse.move(300, 300);
    await sleep(100);
    check((await mode(page)) === "saver", `${name}: the pointer's first position ended the saver`);
    await gesture(page);
    await ended(page).catch(() => { throw new Error(`${name} did not end the saver`); });
    check(await page.evaluate(() => !document.getElementById("chibi-panel").hidden), `${name}: the page is not back`);
    await done();
  }
  const { page, done } = await openPage("?girls=3");
  await running(page);
  await page.mouse.move(300, 300);
  await sleep(100);
  await page.mouse.move(303, 300);
  await page.mouse.move(301, 302);
  await sleep(500);
  check((await mode(page)) === "saver", "a move of 3 pixels ended the saver");
  await done();
});

await test("?wallpaper=1 keeps running on keys, clicks and moves", async () => {
  const { page, done } = await openPage("?wallpaper=1&girls=3");
  await running(page);
  await page.mouse.move(100, 100);
  await page.mouse.move(400, 300);
  await page.mouse.click(400, 300);
  await page.keyboard.press("Escape");
  await page.touchscreen.tap(200, 200);
  await sleep(500);
  check((await mode(page)) === "saver", "the wallpaper ended");
  await done();
});

await test("a screen of another size, in either dimension or in its pixel ratio, starts a saver of that size", async () => {
  // From 800x600 CSS pixels at 1 device pixel each.
  const changes = { both: [640, 480, 1], "the width only": [640, 600, 1], "the height only": [800, 480, 1],
    "the pixel ratio only (a zoom: the same device pixels)": [400, 300, 2] };
  for (const [what, [width, height, scale]] of Object.entries(changes)) {
    const { page, done } = await openPage("?wallpaper=1&girls=3", { width: 800, height: 600 });
    await running(page);
    await page.setViewport({ width, height, deviceScaleFactor: scale });
    await page.waitForFunction((w, h, r) => chibisaver.state.runs === 2 && chibisaver.state.mode === "saver" &&
      chibisaver.state.firstFrame > 0 && chibisaver.state.pixelRatio === r &&
      chibisaver.state.screen.width === w && chibisaver.state.screen.height === h,
    { timeout: 5000 }, width * scale, height * scale, scale)
      .catch(() => { throw new Error(`${what}: no saver of the new size`); });
    await done();
  }
});

await test("on a 2x screen the saver's screen and its pointer count device pixels", async () => {
  const { page, done } = await openPage("?girls=3", { width: 640, height: 480, scale: 2 });
  await running(page);
  const size = await page.evaluate(() => [chibisaver.state.screen.width, chibisaver.state.screen.height]);
  check(size[0] === 1280 && size[1] === 960, `the screen is ${size.join("x")}, not 1280x960`);
  await page.keyboard.press("a");
  await ended(page);
  // Started by a click, the saver knows where the pointer is: in device pixels, as its moves.
  const button = await (await page.$("#chibi-start")).boundingBox();
  const x = Math.round(button.x + button.width / 2), y = Math.round(button.y + button.height / 2);
  await page.mouse.click(x, y);
  await running(page);
  await page.mouse.move(x + 1, y);
  await sleep(300);
  check((await mode(page)) === "saver", "a move of 1 CSS pixel (2 device pixels) ended the saver");
  await page.mouse.move(x + 2, y);
  await ended(page).catch(() => { throw new Error("a move of 2 CSS pixels (4 device pixels) did not end the saver"); });
  await done();
});

await test("sound: after a click the AudioContext runs and her tune loops", async () => {
  const { page, done } = await openPage("?wallpaper=1&girls=2&sound=1");
  await running(page);
  const before = await page.evaluate(() => chibisaver.audio());
  check(before.context !== "running" && !before.playing, `sound before any gesture: ${JSON.stringify(before)}`);
  await page.mouse.click(200, 200);
  await page.waitForFunction(() => chibisaver.audio().playing, { timeout: 5000 });
  const after = await page.evaluate(() => chibisaver.audio());
  check(after.context === "running" && after.loop && after.duration > 0.5, `sound after a click: ${JSON.stringify(after)}`);
  await done();
});

await test("Full screen shows the saver full screen; moves count from the click; its end leaves full screen", async () => {
  const { page, done } = await openPage("?girls=3");
  await running(page);
  await page.keyboard.press("a");
  await ended(page);
  const button = await (await page.$("#chibi-fullscreen")).boundingBox();
  const x = Math.round(button.x + button.width / 2), y = Math.round(button.y + button.height / 2);
  await page.mouse.click(x, y);
  await running(page);
  check(await page.evaluate(() => !!document.fullscreenElement), "the saver is not full screen");
  // The page saw the pointer at the click: the saver knows where it is.
  await page.mouse.move(x + 2, y + 1);
  await sleep(300);
  check((await mode(page)) === "saver", "a move of 3 pixels from the click ended the saver");
  await page.mouse.move(x + 2, y + 2);
  await ended(page).catch(() => { throw new Error("a move of 4 pixels from the click did not end the saver"); });
  await page.waitForFunction(() => !document.fullscreenElement, { timeout: 5000 })
    .catch(() => { throw new Error("the page stayed full screen"); });
  await done();
});

await test("a picture the visitor chooses is kept and shown under her", async () => {
  const context = await browser.createBrowserContext();
  const { page, done } = await openPage("?girls=3&background=picture", { context });
  await running(page);
  await page.keyboard.press("a");
  await ended(page);
  // A picture of one colour that neither the page's picture nor she has.
  const w = 64, h = 48, rgba = new Uint8Array(w * h * 4);
  for (let i = 0; i < rgba.length; i += 4) rgba.set([16, 200, 40, 255], i);
  const file = join(scratch, "chosen.png");
  writeFileSync(file, writePng(w, h, rgba));
  await (await page.$("#chibi-picture-file")).uploadFile(file);
  await page.waitForFunction(() => localStorage.getItem("chibisaver:picture"), { timeout: 5000 });
  await page.reload({ waitUntil: "load" });
  await running(page);
  await sleep(200);
  const shot = readPng(Buffer.from(await page.screenshot({ type: "png" }))).rgba;
  let green = 0;
  for (let i = 0; i < shot.length; i += 4)
    if (Math.abs(shot[i] - 16) <= 8 && Math.abs(shot[i + 1] - 200) <= 8 && Math.abs(shot[i + 2] - 40) <= 8) ++green;
  check(green > shot.length / 4 * 0.9, `the chosen picture covers ${green} of ${shot.length / 4} pixels`);
  await done();
  await context.close();
});

await test("once loaded, the page runs the saver again without its server", async () => {
  const own = await serve(webDir);
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(own.url + "index.html?girls=3", { waitUntil: "load" });
  await running(page);
  own.stop();
  await page.keyboard.press("a");
  await ended(page);
  await page.click("#chibi-start");
  await running(page);
  check(errors.length === 0, errors.join("; "));
  await ctx.close();
});

// The dialog's controls by template index: OK 0, Cancel 1, the sound box 2, the background's
// radio buttons 4 and 5, the size bar 6, the number bar 7, the speed bar 8.
const control = (index) => `.chibi-client [data-index="${index}"]`;
async function openSettings(page) {
  await page.keyboard.press("a");
  await ended(page);
  await page.click("#chibi-settings");
  await page.waitForSelector(".chibi-dialog", { timeout: 5000 });
}
async function arrow(page, index, right) {
  const b = await page.$(`${control(index)} button:${right ? "last-child" : "first-child"}`);
  const box = await b.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.up();
}
const dialogState = (page) => page.evaluate(() => Array.from(document.querySelectorAll(".chibi-client input"),
  (i) => (i.type === "range" ? Number(i.value) : i.checked)));
const stored = (page) => page.evaluate(() => localStorage.getItem("chibisaver:file:chibisaver.INI"));

await test("the dialog: OK stores what Linux stores, a reload reads it back, Cancel stores nothing", async () => {
  const context = await browser.createBrowserContext();
  let { page, done } = await openPage("?girls=1", { context });
  await running(page);
  await openSettings(page);
  const fontOk = await page.evaluate(() => document.fonts.check("12px IPAPGothic"));
  check(fontOk, "the dialog's Japanese font is not there");
  await page.click(`${control(4)} input`);
  await page.click(`${control(2)} input`);
  await arrow(page, 7, true);
  await arrow(page, 7, true);
  await arrow(page, 6, true);
  await arrow(page, 8, false);
  // The speed bar's trough, right of its thumb: a page step.
  const trough = await (await page.$(`${control(8)} input`)).boundingBox();
  await page.mouse.click(trough.x + trough.width * 0.8, trough.y + trough.height / 2);
  const chosen = await dialogState(page);
  await page.click(control(0));
  await ended(page);
  const bytes = await stored(page);
  check(bytes && bytes.includes("Background=0") && bytes.includes("GirlNum=3"), `OK stored ${JSON.stringify(bytes)}`);
  const dir = mkdtempSync(join(scratch, "oracle-"));
  chmodSync(dir, 0o700);
  execFileSync(oracle, [dir, "click:1009", "click:1007", "scroll:1016:1", "scroll:1016:8", "scroll:1016:1",
    "scroll:1016:8", "scroll:1013:1", "scroll:1013:8", "scroll:1017:0", "scroll:1017:8", "scroll:1017:3", "scroll:1017:8", "click:1"]);
  const linux = readFileSync(join(dir, "chibisaver.INI")).toString("latin1");
  check(bytes === linux, `the stored bytes differ from Linux's:\n${JSON.stringify(bytes)}\n${JSON.stringify(linux)}`);
  await done();

  ({ page, done } = await openPage("?girls=1", { context }));
  await running(page);
  await openSettings(page);
  const read = await dialogState(page);
  check(JSON.stringify(read) === JSON.stringify(chosen), `a reload reads ${read}, not ${chosen}`);
  await arrow(page, 8, true);
  await page.click(`${control(5)} input`);
  await page.click(control(1));
  await ended(page);
  check((await stored(page)) === bytes, "Cancel changed what is stored");
  await done();
  await context.close();
});

await test("the dialog's scroll bar: the trough beside the thumb pages up to the pointer, the thumb drags", async () => {
  const { page, done } = await openPage("?girls=1");
  await running(page);
  await openSettings(page);
  const bar = await page.$(`${control(8)} input`);
  const value = () => bar.evaluate((r) => Number(r.value));
  // Where the thumb shows: the columns of its face and its border along the bar's middle row.
  async function thumb() {
    const box = await bar.boundingBox();
    const y = Math.floor(box.y + box.height / 2);
    const row = readPng(Buffer.from(await page.screenshot({ type: "png",
      clip: { x: Math.floor(box.x), y, width: Math.ceil(box.width), height: 1 } }))).rgba;
    const grey = (i, v) => Math.abs(row[i] - v) <= 8 && Math.abs(row[i + 1] - v) <= 8 && Math.abs(row[i + 2] - v) <= 8;
    let left = -1, right = -1;
    for (let i = 0; i < row.length; i += 4) if (grey(i, 0xcd) || grey(i, 0x8f)) { if (left < 0) left = i / 4; right = i / 4 + 1; }
    check(left >= 0, "no thumb shows on the bar");
    return { left: Math.floor(box.x) + left, right: Math.floor(box.x) + right, y, bar: box };
  }
  // A press held for `ms`, the pointer then moved by `dx` before the release.
  const press = async (x, y, ms, dx = 0) => {
    await page.mouse.move(x, y);
    await page.mouse.down();
    await sleep(ms);
    if (dx) await page.mouse.move(x + dx, y, { steps: 3 });
    await page.mouse.up();
    await sleep(50);
  };
  // Two quick presses far right in the trough: two pages of 10, away from the bar's end.
  const start = await value();
  let t = await thumb();
  await press(t.bar.x + t.bar.width * 0.9, t.y, 0);
  await press(t.bar.x + t.bar.width * 0.9, t.y, 0);
  check((await value()) === start + 20, `two presses in the trough went from ${start} to ${await value()}, not ${start + 20}`);
  // Held just beside the thumb, either side: one page, none once the thumb is under the pointer,
  // and none when the pointer then crosses to the thumb's other side (a drag would follow it).
  for (const [side, pointerAt, change, dx] of [["left", (th) => th.left - 2, -10, 30], ["right", (th) => th.right + 1, 10, -30]]) {
    const before = await value();
    t = await thumb();
    await press(pointerAt(t), t.y, 600, dx);
    const after = await value();
    check(after === before + change, `held in the trough ${side} of the thumb: ${before} → ${after}, not ${before + change}`);
  }
  // Held far right: pages until the thumb reaches the pointer, then stops there.
  t = await thumb();
  const far = Math.round(t.bar.x + t.bar.width * 0.75);
  await press(far, t.y, 1500);
  t = await thumb();
  check(t.left <= far && far < t.right + 12, `held far right, the thumb stopped at ${t.left}-${t.right}, not under the pointer at ${far}`);
  // The thumb drags.
  const before = await value();
  await page.mouse.move((t.left + t.right) / 2, t.y);
  await page.mouse.down();
  await page.mouse.move((t.left + t.right) / 2 - 30, t.y, { steps: 5 });
  await page.mouse.up();
  const dragged = await value();
  check(dragged < before - 15 && dragged > before - 35, `a drag of 30 pixels left went from ${before} to ${dragged}`);
  await page.click(control(1));
  await ended(page);
  await done();
});

await test("what shows is the saver's screen pixel for pixel, its canvases meeting without a seam, at ratios 1, 2 and 1.5", async () => {
  for (const scale of [1, 2, 1.5]) {
    // The virtual clock holds the scene still between the two looks.
    const { page, done } = await openPage("?virtual=1&seed=5&girls=20&size=3&background=picture", { width: 640, height: 480, scale });
    await running(page);
    await page.evaluate(() => chibisaver.step(20));
    const screen = await page.evaluate(() => Array.from(chibisaver.screenPixels()));
    const shot = readPng(Buffer.from(await page.screenshot({ type: "png" })));
    check(shot.width * shot.height * 4 === screen.length, `at ${scale}: a ${shot.width}x${shot.height} page shows a screen of ${screen.length / 4} pixels`);
    let differ = 0, first = -1;
    for (let i = 0; i < screen.length; ++i) if (Math.abs(shot.rgba[i] - screen[i]) > 0) { if (first < 0) first = i; ++differ; }
    check(differ === 0, `at ${scale}: ${differ} bytes of the page differ from the screen, the first at pixel ` +
      `(${(first / 4) % shot.width}, ${Math.floor(first / 4 / shot.width)})`);
    await done();
  }
});

// The recorder's frames for one setup: { tick: rgba } for the ticks asked.
function recorderFrames(setup, ticks, desktop) {
  const dir = mkdtempSync(join(scratch, "frames-"));
  const args = ["--screen", `${setup.width}x${setup.height}`, "--seed", String(setup.seed), "--ticks",
    String(Math.max(...ticks)), "--girls", String(setup.girls), "--girl-size", String(setup.size),
    "--background", String(setup.background), "--frames", dir];
  if (desktop) args.push("--desktop", desktop);
  execFileSync(recorder, args);
  const frames = {};
  for (const t of ticks) frames[t] = readPng(readFileSync(join(dir, `frame_${String(t).padStart(5, "0")}.png`))).rgba;
  rmSync(dir, { recursive: true, force: true });
  return frames;
}

await test("the same pixels: the screen after ticks 1, 50 and 300 is the recorder's frame", async () => {
  const setups = [
    { name: "size 1 over black", girls: 12, size: 1, background: 1, seed: 11 },
    { name: "size 4 over the picture", girls: 8, size: 4, background: 0, seed: 23 },
    { name: "50 girls of size 10", girls: 50, size: 10, background: 1, seed: 37 },
  ];
  const ticks = [1, 50, 300];
  for (const setup of setups) {
    setup.width = 800;
    setup.height = 600;
    const { page, done } = await openPage(`?seed=${setup.seed}&virtual=1&girls=${setup.girls}&size=${setup.size}` +
      `&background=${setup.background}`, { width: setup.width, height: setup.height });
    await running(page);
    let desktop = null;
    if (setup.background === 0) {
      const picture = await page.evaluate((w, h) => Array.from(chibisaver.desktopPixels(w, h)), setup.width, setup.height);
      desktop = join(scratch, `desktop-${setup.seed}.png`);
      writeFileSync(desktop, writePng(setup.width, setup.height, picture));
    }
    const expected = recorderFrames(setup, ticks, desktop);
    let at = 0;
    for (const t of ticks) {
      await page.evaluate((n) => chibisaver.step(n), t - at);
      at = t;
      const canvas = Buffer.from(await page.evaluate(() => {
        const data = chibisaver.screenPixels();
        let s = "";
        for (let i = 0; i < data.length; i += 8192) s += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
        return btoa(s);
      }), "base64");
      const want = expected[t];
      check(canvas.length === want.length, `${setup.name}, tick ${t}: the screen has ${canvas.length / 4} pixels, not ${want.length / 4}`);
      let differ = 0, first = -1;
      for (let i = 0; i < want.length; ++i) if (canvas[i] !== want[i]) { if (first < 0) first = i; ++differ; }
      check(differ === 0, `${setup.name}, tick ${t}: ${differ} bytes differ, the first at pixel ` +
        `(${(first / 4) % setup.width}, ${Math.floor(first / 4 / setup.width)})`);
    }
    await done();
  }
});

await close();
server.stop();
rmSync(scratch, { recursive: true, force: true });
if (failures.length) {
  console.log(`${failures.length} failed: ${failures.join(", ")}`);
  process.exit(1);
}
console.log("all browser tests passed");
