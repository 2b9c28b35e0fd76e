#!/usr/bin/env python3
"""An independent model of the saver's scene: seeding, the fifteen actions' state changes, the
behaviour step and the draw order, written from the behaviour's description rather than from the
C++ code. It prints the trace chibisaver-record writes, or compares one with it.

usage: scene_model.py --screen WxH --seed N --ticks T --girls N --girl-size S [--compare FILE]
"""
import argparse
import json
import sys


class Generator:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def rand(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


def mod(a, n):
    # C's remainder of non-negative values
    return a % n


TABLE = [
    [0, 6, 7, 8, 9],
    [1, 4, 4, 6, "R"],
    [2, 5, 7, 7, "L"],
    [4, 5, 5, 3, 3],
    [1, 3, 3, 4, 4],
    [2, 2, 3, 5, 5],
    [0, 1, 1, 6, 8],
    [0, 0, 2, 7, 9],
    [0, 6, 7, 8, 12],
    [0, 6, 7, 9, 12],
    ["13p", "13p", 10, 10, 10],
    ["14p", "14p", 11, 11, 11],
    [0, 6, 7, 8, 12],
    [1, 1, 1, 1, 1],
    [2, 2, 2, 2, 2],
]

MOVES = {  # action: (dx, dy, rule)
    0: (0, 3, "C1"), 1: (4, 0, "C1"), 2: (-4, 0, "C2"), 3: (0, -3, "C1"),
    4: (4, -3, "C1"), 5: (-4, -3, "C2"), 6: (4, 3, "C1"), 7: (-4, 3, "C2"),
    8: (0, 0, "C3"), 9: (0, 0, "C3"), 13: (3, 0, "C1"), 14: (-3, 0, "C2"),
}


def advance(rule, c):
    c += 32
    if rule == "C1":
        return 0 if c >= 256 else c
    if rule == "C2":
        return 255 if c == 256 else (32 if c > 256 else c)
    return 0 if c >= 224 else c


class Scene:
    def __init__(self, w, h, seed, girls, size):
        self.w, self.h, self.s = w, h, size
        self.girls = min(girls, 50)
        self.g = Generator(seed)
        self.slots = []
        for _ in range(50):
            x = mod(self.g.rand(), w - 32 * size)
            y = mod(self.g.rand(), h - 40 * size)
            t = mod(self.g.rand(), 20)
            a = mod(self.g.rand(), 10)
            col = 32 if a in (2, 5, 7) else 0
            self.slots.append({"a": a, "t": t, "x": x, "y": y, "c": col, "p": 0, "d": 0})
        self.order = list(range(50))

    def act(self, sl):
        s, w, h = self.s, self.w, self.h
        a = sl["a"]
        if a == 10:
            if sl["p"] <= 5:
                sl["c"] += 40
                if sl["c"] >= 120:
                    sl["c"] = 80
                    sl["p"] += 1
                    if sl["p"] >= 6:
                        sl["c"] = 0
            else:
                sl["c"] += 32
                if sl["c"] >= 96 and sl["p"] < 8:
                    sl["c"] = 32
                    sl["p"] += 1
                elif sl["c"] >= 160:
                    sl["c"] = 96
            if sl["p"] == 0:
                sl["x"] += 4 * s
                if sl["x"] >= w:
                    sl["x"] = -32 * s
            return
        if a == 11:
            if sl["p"] <= 5:
                sl["c"] += 40
                if sl["c"] >= 120:
                    sl["c"] = 119
                    sl["p"] += 1
                    if sl["p"] >= 6:
                        sl["c"] = 32
                        sl["x"] += 8 * s
            else:
                sl["c"] += 32
                if sl["c"] >= 127 and sl["p"] < 8:
                    sl["c"] = 64
                    sl["p"] += 1
                elif sl["c"] >= 192:
                    sl["c"] = 128
            if sl["p"] == 0:
                sl["x"] -= 4 * s
                if sl["x"] <= -40 * s:
                    sl["x"] = w
            return
        if a == 12:
            if sl["d"] == 0:
                sl["c"] += 32
                if sl["c"] >= 160:
                    sl["c"], sl["d"] = 128, 1
            else:
                sl["c"] -= 32
                if sl["c"] <= 0:
                    sl["c"], sl["d"] = 0, 0
            return
        dx, dy, rule = MOVES[a]
        sl["c"] = advance(rule, sl["c"])
        if a in (13, 14):
            sl["t"] = 0
        sl["x"] += dx * s
        sl["y"] += dy * s
        if dx > 0 and sl["x"] >= w:
            sl["x"] = -32 * s
            if a == 13:
                sl["t"] = 32
        if dx < 0 and sl["x"] <= -32 * s:
            sl["x"] = w
            if a == 14:
                sl["t"] = 32
        if dy > 0 and sl["y"] >= h:
            sl["y"] = -40 * s
        if dy < 0 and sl["y"] <= -40 * s:
            sl["y"] = h

    def step(self, sl):
        sl["t"] = 0
        cur = sl["a"]
        cell = TABLE[cur][mod(self.g.rand(), 5)]
        if cell == "R":
            nxt = 10 if mod(self.g.rand(), 5) == 0 else 1
            if nxt == 10:
                sl["p"] = 0
        elif cell == "L":
            nxt = 11 if mod(self.g.rand(), 5) == 0 else 2
            if nxt == 11:
                sl["p"] = 0
                sl["x"] -= 8 * self.s
        elif isinstance(cell, str):
            nxt = int(cell[:-1])
            sl["p"] = 0
        else:
            nxt = cell
        sl["a"] = nxt
        if nxt in (2, 5, 7, 14):
            sl["c"] = 32
        elif nxt == 10:
            sl["c"] = 128 if sl["p"] != 0 else 0
        elif nxt == 11:
            sl["c"] = 39 if sl["p"] == 0 else 160
        else:
            sl["c"] = 0

    def tick(self):
        s, w, h = self.s, self.w, self.h
        for i in range(self.girls):
            sl = self.slots[self.order[i]]
            self.act(sl)
            sl["t"] += 1
            if sl["t"] < 32:
                continue
            on = 0 <= sl["x"] <= w - 32 * s and 0 <= sl["y"] <= h - 40 * s
            if not on and sl["a"] not in (10, 11, 13, 14):
                continue
            self.step(sl)
        active = list(range(max(self.girls, 0)))
        active.sort(key=lambda k: self.slots[k]["y"])  # Python's sort is stable
        self.order[: len(active)] = active

    def line(self, k):
        slots = [[sl["a"], sl["t"], sl["x"], sl["y"], sl["c"], sl["p"], sl["d"]] for sl in self.slots]
        order = self.order[: max(self.girls, 0)]
        return json.dumps({"tick": k, "slots": slots, "drawOrder": order}, separators=(",", ":"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--screen", default="1024x768")
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--ticks", type=int, default=300)
    ap.add_argument("--girls", type=int, default=1)
    ap.add_argument("--girl-size", type=int, default=1)
    ap.add_argument("--compare")
    o = ap.parse_args()
    w, h = (int(v) for v in o.screen.split("x"))
    scene = Scene(w, h, o.seed, o.girls, o.girl_size)
    lines = [scene.line(0)]
    for k in range(1, o.ticks + 1):
        scene.tick()
        lines.append(scene.line(k))
    if not o.compare:
        print("\n".join(lines))
        return 0
    with open(o.compare) as f:
        got = f.read().splitlines()
    if len(got) != len(lines):
        print(f"trace has {len(got)} lines, the model {len(lines)}", file=sys.stderr)
        return 1
    for k, (a, b) in enumerate(zip(got, lines)):
        if a != b:
            print(f"line {k} differs:\n  trace: {a[:300]}\n  model: {b[:300]}", file=sys.stderr)
            return 1
    print(f"{len(lines)} lines agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
