// The settings dialog on the page: the HTML controls that a run's module makes from the dialog
// template, placed in dialog units. The controls only show and collect: every gesture goes to
// the module's dialog manager (chibi_web_dialog_event), which sets what they show.
"use strict";

(function () {
  const kFontStack = getComputedStyle(document.documentElement).getPropertyValue("--chibi-japanese").trim();
  const WM_KEYDOWN = 0x100, WM_KEYUP = 0x101;
  const SB = { LINELEFT: 0, LINERIGHT: 1, PAGELEFT: 2, PAGERIGHT: 3, THUMBTRACK: 5, ENDSCROLL: 8 };
  // The keys the dialog manager owns on a focused scroll bar, as virtual keys.
  const kBarKeys = { ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28, PageUp: 0x21,
    PageDown: 0x22, End: 0x23, Home: 0x24 };
  const fontPixels = (points) => points * 96 / 72;

  const dialog = {
    module: null,
    root: null,
    client: null,
    elements: [],
    units(font, points) {
      // The platform's rule: the average width of the 52 Latin letters, rounded, and the height.
      const ctx = document.createElement("canvas").getContext("2d");
      ctx.font = `${fontPixels(points)}px ${kFontStack}`;
      const m = ctx.measureText("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
      const width = Math.round(m.width);
      const height = Math.round((m.fontBoundingBoxAscent || 0) + (m.fontBoundingBoxDescent || 0)) ||
        Math.round(fontPixels(points) * 1.25);
      return { x: Math.floor((Math.floor(width / 26) + 1) / 2), y: height };
    },
    send(kind, index, a, b) {
      return this.module ? this.module._chibi_web_dialog_event(kind, index, a || 0, b || 0) : 0;
    },
    open(module, caption, width, height, font, points, closeBox) {
      this.module = module;
      this.elements = [];
      const backdrop = document.createElement("div");
      backdrop.className = "chibi-backdrop";
      const box = document.createElement("div");
      box.className = "chibi-dialog";
      box.setAttribute("role", "dialog");
      box.setAttribute("aria-modal", "true");
      box.setAttribute("aria-label", caption);
      const bar = document.createElement("div");
      bar.className = "chibi-caption";
      const title = document.createElement("span");
      title.textContent = caption;
      bar.appendChild(title);
      if (closeBox) {
        const close = document.createElement("button");
        close.type = "button";
        close.className = "chibi-close";
        close.textContent = "×";
        close.tabIndex = -1;
        close.setAttribute("aria-label", "閉じる");
        close.addEventListener("click", () => this.send(3, -1));
        bar.appendChild(close);
      }
      const client = document.createElement("div");
      client.className = "chibi-client";
      client.style.width = width + "px";
      client.style.height = height + "px";
      client.style.fontSize = fontPixels(points) + "px";
      box.append(bar, client);
      backdrop.appendChild(box);
      box.addEventListener("keydown", (e) => this.key(e, WM_KEYDOWN));
      box.addEventListener("keyup", (e) => this.key(e, WM_KEYUP));
      document.body.appendChild(backdrop);
      this.root = backdrop;
      this.client = client;
    },
    key(e, message) {
      const index = this.elements.findIndex((el) => el && (el === e.target || el.contains(e.target)));
      if (message === WM_KEYDOWN && e.key === "Escape") {
        this.send(2, -1, WM_KEYDOWN, 0x1b);
        e.preventDefault();
      } else if (message === WM_KEYDOWN && e.key === "Enter") {
        this.send(2, index, WM_KEYDOWN, 0x0d);
        e.preventDefault();
      } else if (kBarKeys[e.key] && index >= 0 && this.elements[index].classList.contains("chibi-scrollbar")) {
        if (this.send(2, index, message, kBarKeys[e.key])) e.preventDefault();
      }
    },
    control(index, kind, x, y, w, h, text, tabStop, group, isDefault) {
      let el;
      let focusable;
      switch (kind) {
        case 0: {  // push button
          el = focusable = document.createElement("button");
          el.type = "button";
          el.textContent = text;
          if (isDefault) el.classList.add("chibi-default");
          el.addEventListener("click", () => this.send(0, index));
          break;
        }
        case 1:
        case 2: {  // check box, radio button: the record's state, shown by the input
          el = document.createElement("label");
          const input = focusable = document.createElement("input");
          input.type = kind === 1 ? "checkbox" : "radio";
          if (kind === 2) input.name = "chibi-group-" + group;
          input.addEventListener("change", () => this.send(0, index));
          el.append(input, document.createTextNode(text));
          break;
        }
        case 3: {  // group box
          el = document.createElement("fieldset");
          const legend = document.createElement("legend");
          legend.textContent = text;
          el.appendChild(legend);
          break;
        }
        case 4: {  // horizontal scroll bar: arrows that step, a trough that pages, a thumb that drags
          el = document.createElement("div");
          el.className = "chibi-scrollbar";
          const range = focusable = document.createElement("input");
          range.type = "range";
          range.addEventListener("input", () => this.send(1, index, SB.THUMBTRACK, Number(range.value)));
          range.addEventListener("change", () => this.send(1, index, SB.ENDSCROLL));
          // A press sends its code; after the first pause it repeats quickly while held (in the
          // trough, while the thumb has not reached the pointer), and the release ends the scroll.
          let timer = 0;
          let pointerX = 0;
          const follow = (e) => { pointerX = e.clientX; };
          const release = () => {
            if (!timer) return;
            clearTimeout(timer);
            timer = 0;
            window.removeEventListener("pointermove", follow);
            this.send(1, index, SB.ENDSCROLL);
          };
          const hold = (code, more) => {
            release();
            this.send(1, index, code);
            const repeat = () => {
              if (!more || more()) this.send(1, index, code);
              timer = setTimeout(repeat, 50);
            };
            timer = setTimeout(repeat, 400);
            window.addEventListener("pointerup", release, { once: true });
          };
          // Where the thumb's middle lies, and its width: as wide as the bar is high (the style
          // gives it that width).
          const thumbAt = () => {
            const r = range.getBoundingClientRect(), thumb = r.height;
            const span = Number(range.max) - Number(range.min);
            const along = span > 0 ? (Number(range.value) - Number(range.min)) / span : 0;
            return { at: r.left + thumb / 2 + along * (r.width - thumb), thumb };
          };
          // The trough beside the thumb pages, as the platform's does, instead of jumping there.
          range.addEventListener("pointerdown", (e) => {
            if (e.button !== 0) return;
            const { at, thumb } = thumbAt();
            if (Math.abs(e.clientX - at) <= thumb / 2) return;  // the thumb: the range drags it
            e.preventDefault();
            range.focus();
            const left = e.clientX < at;
            pointerX = e.clientX;
            hold(left ? SB.PAGELEFT : SB.PAGERIGHT, () => {
              const t = thumbAt();
              return left ? pointerX < t.at - t.thumb / 2 : pointerX > t.at + t.thumb / 2;
            });
            window.addEventListener("pointermove", follow);
          });
          range.addEventListener("mousedown", (e) => { if (timer) e.preventDefault(); });
          const arrow = (label, code) => {
            const b = document.createElement("button");
            b.type = "button";
            b.tabIndex = -1;
            b.textContent = label;
            b.addEventListener("pointerdown", (e) => {
              if (e.button !== 0) return;
              e.preventDefault();
              hold(code);
            });
            b.addEventListener("pointerleave", release);
            return b;
          };
          el.append(arrow("◀", SB.LINELEFT), range, arrow("▶", SB.LINERIGHT));
          // The thumb is as wide as the bar is high, as the rule above takes it: the browser's
          // own thumb has a width of its own, and a press just beside it would drag.
          el.style.setProperty("--chibi-thumb", h + "px");
          break;
        }
        default: {
          el = document.createElement("span");
          el.textContent = text;
        }
      }
      if (focusable) {
        // Tab goes through the template's tab stops in its order; the others take the focus
        // only when clicked.
        focusable.tabIndex = tabStop ? 0 : -1;
        focusable.addEventListener("focus", () => this.send(4, index));
      }
      el.dataset.index = index;
      el.style.left = x + "px";
      el.style.top = y + "px";
      el.style.width = w + "px";
      el.style.height = h + "px";
      this.client.appendChild(el);
      this.elements[index] = el;
    },
    state(index, check, min, max, pos) {
      const el = this.elements[index];
      if (!el) return;
      const input = el.querySelector("input");
      if (!input) return;
      if (input.type === "range") {
        input.min = min;
        input.max = max;
        input.value = pos;
      } else {
        input.indeterminate = check === 2;
        input.checked = check === 1;
      }
    },
    focus(index) {
      const el = this.elements[index];
      const target = el && (el.matches("button") ? el : el.querySelector("input"));
      if (target) target.focus();
    },
    close() {
      if (this.root) this.root.remove();
      this.root = this.client = this.module = null;
      this.elements = [];
    },
  };

  window.chibisaverDialog = dialog;
})();
