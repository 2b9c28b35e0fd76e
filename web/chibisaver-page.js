// The page around the saver's module. Every run is a module of its own, as every run of the
// desktop program is a process: the saver (/s) or the settings dialog (/c). The page gives each
// one `chibiPage`: the screen, the desktop picture, the run's options, the sound and the dialog
// (platform/web/web.h is the module's side). Settings files live in localStorage, byte for byte,
// and are the module's files in its settings directory while it runs.
"use strict";

(function () {
  const kSettingsDir = "/home/web_user/.config/chibisaver";
  const kFilePrefix = "chibisaver:file:";  // + the file's name: its bytes, one character per byte
  const kPictureKey = "chibisaver:picture";  // the picture the visitor chose, as a data URL

  const params = new URLSearchParams(location.search);
  // The address's options. Bad values are left out, with a word on the console, and the stored
  // settings hold.
  function intParam(name, min, max) {
    if (!params.has(name)) return undefined;
    const text = params.get(name).trim();
    const value = /^-?\d+$/.test(text) ? Number(text) : NaN;
    if (!(value >= min && value <= max)) {
      console.warn(`chibisaver: ignoring ${name}=${text}: not a whole number from ${min} to ${max}`);
      return undefined;
    }
    return value;
  }
  function backgroundParam() {
    if (!params.has("background")) return undefined;
    const text = params.get("background").trim().toLowerCase();
    // The setting's own values: 0 shows the picture (the "screen"), 1 black.
    if (text === "picture" || text === "screen") return 0;
    if (text === "black") return 1;
    return intParam("background", 0, 1);
  }
  const options = {
    girls: intParam("girls", 1, 50),
    size: intParam("size", 1, 10),
    speed: intParam("speed", 1, 100),
    background: backgroundParam(),
    sound: intParam("sound", 0, 1),
    seed: intParam("seed", 0, 2147483647),
    virtual: intParam("virtual", 0, 1),
    wallpaper: intParam("wallpaper", 0, 1),
  };
  for (const key of Object.keys(options)) if (options[key] === undefined) delete options[key];

  const screenElement = document.getElementById("chibi-screen");
  const panel = document.getElementById("chibi-panel");
  const message = document.getElementById("chibi-message");

  // --- settings in the browser's storage ------------------------------------------------------

  function bytesToString(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return s;
  }
  function stringToBytes(s) {
    const bytes = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i) & 0xff;
    return bytes;
  }
  function storage() {
    try {
      return window.localStorage;
    } catch (e) {
      return null;  // storage switched off: settings read as defaults, nothing is kept
    }
  }
  // Before a run: the stored files become the module's, in a directory only the run owns.
  function loadSettingsFiles(module) {
    const FS = module.FS;
    FS.mkdirTree("/home/web_user/.config", 0o700);
    try { FS.mkdir(kSettingsDir, 0o700); } catch (e) { /* there already */ }
    const store = storage();
    if (!store) return;
    for (let i = 0; i < store.length; ++i) {
      const key = store.key(i);
      if (!key.startsWith(kFilePrefix)) continue;
      const name = key.slice(kFilePrefix.length);
      if (!/^[^/]+\.ini$/i.test(name)) continue;
      FS.writeFile(kSettingsDir + "/" + name, stringToBytes(store.getItem(key)));
      FS.chmod(kSettingsDir + "/" + name, 0o600);
    }
  }
  // After a run: what the profile layer wrote is kept, and only what changed is stored.
  function saveSettingsFiles(module) {
    const store = storage();
    if (!store) return;
    let names = [];
    try { names = module.FS.readdir(kSettingsDir); } catch (e) { return; }
    for (const name of names) {
      if (!/^[^/.][^/]*\.ini$/i.test(name)) continue;
      const path = kSettingsDir + "/" + name;
      if (!module.FS.isFile(module.FS.stat(path).mode)) continue;
      const text = bytesToString(module.FS.readFile(path));
      if (store.getItem(kFilePrefix + name) === text) continue;
      try {
        store.setItem(kFilePrefix + name, text);
      } catch (e) {
        say(`The settings could not be kept: ${e.message}`);
      }
    }
  }

  // --- the desktop picture ------------------------------------------------------------------

  // Our own picture, drawn here for any screen size: a night sky over hills, in colours none of
  // which is hers, so she stands out and the tests can count her.
  function drawDefaultPicture(ctx, w, h) {
    const sky = ctx.createLinearGradient(0, 0, 0, h);
    sky.addColorStop(0, "#0b1030");
    sky.addColorStop(0.6, "#2b1f52");
    sky.addColorStop(1, "#4a2d5e");
    ctx.fillStyle = sky;
    ctx.fillRect(0, 0, w, h);
    let state = 20250101;  // the stars lie where a fixed generator puts them
    const next = () => ((state = (state * 1103515245 + 12345) >>> 0) / 4294967296);
    ctx.fillStyle = "#d8d4c0";
    const stars = Math.round((w * h) / 6000);
    for (let i = 0; i < stars; ++i) {
      const size = next() < 0.15 ? 2 : 1;
      ctx.fillRect(Math.floor(next() * w), Math.floor(next() * h * 0.65), size, size);
    }
    ctx.fillStyle = "#e8e2c4";
    ctx.beginPath();
    ctx.arc(w * 0.8, h * 0.18, Math.max(8, Math.min(w, h) * 0.06), 0, Math.PI * 2);
    ctx.fill();
    ctx.fillStyle = sky;  // the sky again, over most of the moon: a crescent
    ctx.beginPath();
    ctx.arc(w * 0.8 + Math.min(w, h) * 0.025, h * 0.17, Math.max(7, Math.min(w, h) * 0.055), 0, Math.PI * 2);
    ctx.fill();
    const hill = (color, base, amp, phase) => {
      ctx.fillStyle = color;
      ctx.beginPath();
      ctx.moveTo(0, h);
      for (let x = 0; x <= w; x += 8) ctx.lineTo(x, h * base - Math.sin(x / w * Math.PI * 2 + phase) * h * amp);
      ctx.lineTo(w, h);
      ctx.closePath();
      ctx.fill();
    };
    hill("#1f3a34", 0.78, 0.06, 0.5);
    hill("#142a26", 0.88, 0.04, 2.1);
  }

  let chosenPicture = null;  // an Image of the visitor's picture, once loaded
  function loadChosenPicture() {
    const store = storage();
    const url = store && store.getItem(kPictureKey);
    if (!url) return Promise.resolve(null);
    return new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = () => resolve(null);
      img.src = url;
    });
  }
  // The screen's pixels before the saver's window appears, RGBA.
  function desktopPixels(w, h) {
    const c = document.createElement("canvas");
    c.width = w;
    c.height = h;
    const ctx = c.getContext("2d");
    if (chosenPicture) {
      // Covers the screen, cut to its shape, as a desktop picture does.
      const scale = Math.max(w / chosenPicture.naturalWidth, h / chosenPicture.naturalHeight);
      const dw = chosenPicture.naturalWidth * scale, dh = chosenPicture.naturalHeight * scale;
      ctx.fillStyle = "#000";
      ctx.fillRect(0, 0, w, h);
      ctx.drawImage(chosenPicture, (w - dw) / 2, (h - dh) / 2, dw, dh);
    } else {
      drawDefaultPicture(ctx, w, h);
    }
    return ctx.getImageData(0, 0, w, h).data;
  }

  // --- sound --------------------------------------------------------------------------------

  // One context for the page; each tune decoded once and kept. Browsers start audio only after a
  // gesture of the visitor's, so what the saver asks for before one waits for it.
  const sound = {
    ctx: null,
    decoded: new Map(),  // path -> Promise of an AudioBuffer
    wanted: null,        // {path, bytes, loop}
    source: null,
    play(path, bytes, loop) {
      this.stop();
      this.wanted = { path, bytes, loop };
      this.start();
      return true;
    },
    stop() {
      this.wanted = null;
      if (this.source) {
        try { this.source.stop(); } catch (e) { /* not started yet */ }
        this.source.disconnect();
        this.source = null;
      }
    },
    gesture() {
      if (!this.ctx) this.ctx = new AudioContext();
      if (this.ctx.state !== "running") this.ctx.resume();
      this.start();
    },
    start() {
      const want = this.wanted;
      if (!want || !this.ctx || this.source) return;
      let buffer = this.decoded.get(want.path);
      if (!buffer) {
        buffer = this.ctx.decodeAudioData(want.bytes.slice().buffer);
        this.decoded.set(want.path, buffer);
      }
      buffer.then((decoded) => {
        if (this.wanted !== want || this.source) return;
        const s = this.ctx.createBufferSource();
        s.buffer = decoded;
        s.loop = want.loop;
        s.connect(this.ctx.destination);
        s.start();
        this.source = s;
      }, (e) => console.warn(`chibisaver: the tune cannot be played: ${e.message || e}`));
    },
  };
  for (const type of ["pointerdown", "keydown", "touchstart"])
    window.addEventListener(type, () => sound.gesture(), { capture: true });

  // Where the pointer is, once it has moved or pressed: a saver started then knows it, as the
  // desktop's does, and measures its moves from there.
  let pointer = null;
  for (const type of ["pointermove", "pointerdown"])
    window.addEventListener(type, (e) => { pointer = { x: e.clientX, y: e.clientY }; }, { capture: true, passive: true });

  // The dialog's controls on the page (chibisaver-dialog.js).
  const dialog = window.chibisaverDialog;

  // --- the screen ---------------------------------------------------------------------------

  // The saver's screen: canvases side by side, in device pixels. The browser copies and
  // composites a canvas whole whenever any of it changed, so a few tiles, of which a frame
  // changes only those her figures touch, cost a fraction of one canvas the screen's size; more
  // tiles cost more than they save once many figures move. Tiles meet exactly only where a CSS
  // pixel is a whole number of device pixels: at other ratios the screen is one canvas.
  function makeScreen(width, height, ratio) {
    const whole = Number.isInteger(ratio);
    const columns = whole ? 4 : 1, rows = whole ? 2 : 1;
    const cssWidth = width / ratio, cssHeight = height / ratio;
    const tiles = [];
    screenElement.replaceChildren();
    for (let row = 0; row < rows; ++row) {
      for (let column = 0; column < columns; ++column) {
        const c = document.createElement("canvas");
        if (whole) {
          const left = Math.round(cssWidth * column / columns), right = Math.round(cssWidth * (column + 1) / columns);
          const top = Math.round(cssHeight * row / rows), bottom = Math.round(cssHeight * (row + 1) / rows);
          Object.assign(c.style, { left: `${left}px`, top: `${top}px`, width: `${right - left}px`, height: `${bottom - top}px` });
          c.width = (right - left) * ratio;
          c.height = (bottom - top) * ratio;
          tiles.push({ x: left * ratio, y: top * ratio, w: c.width, h: c.height, ctx: null, canvas: c });
        } else {
          Object.assign(c.style, { left: "0", top: "0", width: "100%", height: "100%" });
          c.width = width;
          c.height = height;
          tiles.push({ x: 0, y: 0, w: width, h: height, ctx: null, canvas: c });
        }
        screenElement.appendChild(c);
      }
    }
    for (const t of tiles) t.ctx = t.canvas.getContext("2d", { alpha: false });
    return {
      width,
      height,
      // The part (left, top, w, h) of `image`, which is the screen's size, onto the tiles.
      put(image, left, top, w, h) {
        const right = left + w, bottom = top + h;
        for (const t of tiles) {
          const l = Math.max(left, t.x), r = Math.min(right, t.x + t.w);
          const u = Math.max(top, t.y), b = Math.min(bottom, t.y + t.h);
          if (r > l && b > u) t.ctx.putImageData(image, -t.x, -t.y, l, u, r - l, b - u);
        }
      },
      // What the screen shows, RGBA, row by row.
      pixels() {
        const out = new Uint8ClampedArray(width * height * 4);
        for (const t of tiles) {
          const data = t.ctx.getImageData(0, 0, t.w, t.h).data;
          for (let y = 0; y < t.h; ++y) out.set(data.subarray(y * t.w * 4, (y + 1) * t.w * 4), ((t.y + y) * width + t.x) * 4);
        }
        return out;
      },
    };
  }

  // --- runs ---------------------------------------------------------------------------------

  function say(text) {
    message.textContent = text;
    if (text) console.info(`chibisaver: ${text}`);
  }

  // What the tests and an embedding page can see and do.
  const state = {
    mode: "idle",  // "saver", "dialog" or "idle"
    runs: 0,
    module: null,
    ticks: 0,
    frame: 0,       // the animation frame asked for, on which the module draws
    firstFrame: 0,  // when the run's first frame was drawn
    pixelRatio: 1,  // device pixels to a CSS pixel, as the saver's run was given it
    screen: null,   // the saver's screen (makeScreen), once a saver ran
    waiters: [],
  };

  function wakeWaiters() {
    const waiting = state.waiters;
    state.waiters = [];
    for (const w of waiting) w();
  }

  function screenSize() {
    const ratio = window.devicePixelRatio || 1;
    return { width: Math.round(window.innerWidth * ratio), height: Math.round(window.innerHeight * ratio), ratio };
  }

  // The module and its data are fetched once, when the page loads, and kept: every later run
  // starts from them, so the page goes on working without its server.
  const fetchBytes = (name) => fetch(name).then((r) => {
    if (!r.ok) throw new Error(`${name}: ${r.status} ${r.statusText}`);
    return r.arrayBuffer();
  });
  let wasmModule = null;
  let dataPackage = null;
  const assets = Promise.all([
    fetchBytes("chibisaver.wasm").then((bytes) => WebAssembly.compile(bytes)).then((m) => { wasmModule = m; }),
    fetchBytes("chibisaver.data").then((bytes) => { dataPackage = bytes; }),
  ]);
  function instantiateWasm(imports, done) {
    WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule),
      (e) => say(`The saver cannot start: ${e.message}`));
    return {};
  }

  function run(argument, runOptions) {
    if (state.mode !== "idle") return Promise.resolve();
    if (!wasmModule || !dataPackage) {
      return assets.then(() => run(argument, runOptions), (e) => say(`The saver cannot start: ${e.message}`));
    }
    state.mode = argument === "/s" ? "saver" : "dialog";
    state.runs += 1;
    state.ticks = 0;
    state.firstFrame = 0;
    const size = screenSize();
    if (argument === "/s") {
      state.screen = makeScreen(size.width, size.height, size.ratio);
      state.pixelRatio = size.ratio;
      panel.hidden = true;
    }
    const page = {
      width: size.width,
      height: size.height,
      pixelRatio: size.ratio,
      options: argument === "/s" ? runOptions : {},
      screen: argument === "/s" ? state.screen : null,
      desktop: desktopPixels,
      pointer,
      sound,
      dialog,
      shown(visible) {
        screenElement.hidden = !visible;
      },
      // The module draws what changed on the display's next frame, once however often the
      // saver presented meanwhile.
      frame(draw) {
        if (!state.frame) state.frame = requestAnimationFrame(() => { state.frame = 0; draw(); });
      },
      drawn() {
        if (!state.firstFrame) state.firstFrame = performance.now();
        wakeWaiters();
      },
      idle(ticks) {
        state.ticks = ticks;
        wakeWaiters();
      },
    };
    return new Promise((resolve) => {
      const moduleArgs = {
        arguments: [argument],
        chibiPage: page,
        instantiateWasm,
        // Each run's file system owns its copy of the sheets and the tune.
        getPreloadedPackage: () => dataPackage.slice(0),
        print: (t) => console.log(t),
        printErr: (t) => console.warn(t),
        preRun: [(m) => loadSettingsFiles(m || moduleArgs)],
        onExit: () => finish(),
        onAbort: (what) => {
          say(`The saver stopped: ${what}`);
          finish();
        },
      };
      let finished = false;
      const finish = () => {
        if (finished) return;
        finished = true;
        if (state.frame) cancelAnimationFrame(state.frame);
        state.frame = 0;
        sound.stop();
        dialog.close();
        saveSettingsFiles(moduleArgs);
        screenElement.hidden = true;
        state.mode = "idle";
        state.module = null;
        if (argument === "/s" && restart) {
          restart = false;
          runSaver();
        } else if (argument === "/s") {
          panel.hidden = false;
          // A saver that ended leaves full screen, as the desktop's returns to the desktop.
          if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
        }
        resolve();
      };
      createChibisaver(moduleArgs).then((m) => { state.module = m; });
      state.module = moduleArgs;
    });
  }

  // A screen of another size (a window or a wallpaper resized, a phone turned, the page zoomed)
  // ends the run and starts one of the new size; the virtual clock's runs keep theirs.
  let restart = false;
  let resizeTimer = 0;
  window.addEventListener("resize", () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      const size = screenSize();
      const m = state.module;
      if (state.mode !== "saver" || options.virtual || !m || !m._chibi_web_end) return;
      // The same pixels at another ratio (a zoom) change what a CSS pixel is to the saver's input.
      const now = state.screen;
      if (now && size.width === now.width && size.height === now.height && size.ratio === state.pixelRatio) return;
      restart = true;
      m._chibi_web_end();
    }, 250);
  });

  const runSaver = () => loadChosenPicture().then((img) => { chosenPicture = img; return run("/s", options); });
  const runSettings = () => run("/c", {});

  document.getElementById("chibi-start").addEventListener("click", runSaver);
  document.getElementById("chibi-settings").addEventListener("click", runSettings);
  document.getElementById("chibi-fullscreen").addEventListener("click", () => {
    const go = document.documentElement.requestFullscreen ? document.documentElement.requestFullscreen()
      : Promise.reject(new Error("no Fullscreen API"));
    // The saver takes the screen's size once its window appears: after the page has grown.
    go.then(() => new Promise((r) => requestAnimationFrame(() => r())), () => {}).then(runSaver);
  });
  const pictureFile = document.getElementById("chibi-picture-file");
  pictureFile.addEventListener("change", () => {
    const file = pictureFile.files[0];
    if (!file) return;
    const img = new Image();
    img.onload = () => {
      // Kept at most as large as a big screen, as JPEG, so that it fits the page's storage.
      const scale = Math.min(1, 1920 / img.naturalWidth, 1080 / img.naturalHeight);
      const c = document.createElement("canvas");
      c.width = Math.max(1, Math.round(img.naturalWidth * scale));
      c.height = Math.max(1, Math.round(img.naturalHeight * scale));
      c.getContext("2d").drawImage(img, 0, 0, c.width, c.height);
      URL.revokeObjectURL(img.src);
      try {
        storage().setItem(kPictureKey, c.toDataURL("image/jpeg", 0.9));
        say("The picture is kept for the next runs.");
      } catch (e) {
        say(`The picture could not be kept: ${e.message}`);
      }
    };
    img.onerror = () => say("That file is not a picture this browser can show.");
    img.src = URL.createObjectURL(file);
  });
  document.getElementById("chibi-picture-default").addEventListener("click", () => {
    const store = storage();
    if (store) store.removeItem(kPictureKey);
    say("The default picture is back.");
  });

  window.chibisaver = {
    state,
    options,
    start: runSaver,
    settings: runSettings,
    // The virtual clock (?virtual=1): lets the saver run `n` more steps of its clock, each to its
    // next timer, and resolves when it waits again and the canvas shows what it presented.
    step(n) {
      const m = state.module;
      if (!m || state.mode !== "saver") return Promise.reject(new Error("no saver runs"));
      const target = state.ticks + n;
      return new Promise((resolve) => {
        const check = () => (state.ticks >= target && !state.frame ? resolve(state.ticks) : state.waiters.push(check));
        state.waiters.push(check);
        m.chibiSteps = (m.chibiSteps | 0) + n;
        if (m.chibiWakeUp) m.chibiWakeUp();
        else m.chibiPendingWake = true;
      });
    },
    desktopPixels: (w, h) => desktopPixels(w, h),
    // What the saver's screen shows, RGBA, and its size.
    screenPixels: () => (state.screen ? state.screen.pixels() : null),
    audio() {
      return {
        context: sound.ctx ? sound.ctx.state : "none",
        playing: !!sound.source,
        loop: sound.source ? sound.source.loop : false,
        duration: sound.source ? sound.source.buffer.duration : 0,
      };
    },
    ended() {
      return state.mode === "idle" ? Promise.resolve() : new Promise((r) => {
        const t = setInterval(() => { if (state.mode === "idle") { clearInterval(t); r(); } }, 10);
      });
    },
  };

  runSaver();
})();
