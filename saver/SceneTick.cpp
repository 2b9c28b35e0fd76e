// The scene tick: seeding, the per-tick pass over the sprites, the behaviour state machine and
// the back-to-front draw order.
#include "SaverWindow.h"

namespace {

// One cell of the behaviour table: the next action, or, where a second draw decides, the action
// taken when that draw is 0 (`onSecondDrawZero`) and the one taken otherwise (`next`).
struct Transition {
    signed char next;
    signed char onSecondDrawZero;  // -1: no second draw
};

// Row: the current action; column: rand() % 5.
const Transition kBehaviour[15][5] = {
    {{0, -1}, {6, -1}, {7, -1}, {8, -1}, {9, -1}},    // WalkDown
    {{1, -1}, {4, -1}, {4, -1}, {6, -1}, {1, 10}},    // WalkRight
    {{2, -1}, {5, -1}, {7, -1}, {7, -1}, {2, 11}},    // WalkLeft
    {{4, -1}, {5, -1}, {5, -1}, {3, -1}, {3, -1}},    // WalkUp
    {{1, -1}, {3, -1}, {3, -1}, {4, -1}, {4, -1}},    // WalkUpRight
    {{2, -1}, {2, -1}, {3, -1}, {5, -1}, {5, -1}},    // WalkUpLeft
    {{0, -1}, {1, -1}, {1, -1}, {6, -1}, {8, -1}},    // WalkDownRight
    {{0, -1}, {0, -1}, {2, -1}, {7, -1}, {9, -1}},    // WalkDownLeft
    {{0, -1}, {6, -1}, {7, -1}, {8, -1}, {12, -1}},   // IdleA
    {{0, -1}, {6, -1}, {7, -1}, {9, -1}, {12, -1}},   // IdleB
    {{13, -1}, {13, -1}, {10, -1}, {10, -1}, {10, -1}},  // StopRight
    {{14, -1}, {14, -1}, {11, -1}, {11, -1}, {11, -1}},  // StopLeft
    {{0, -1}, {6, -1}, {7, -1}, {8, -1}, {12, -1}},   // IdleSwing
    {{1, -1}, {1, -1}, {1, -1}, {1, -1}, {1, -1}},    // LeaveRight
    {{2, -1}, {2, -1}, {2, -1}, {2, -1}, {2, -1}},    // LeaveLeft
};

bool IsStopOrLeave(int a) { return a == StopRight || a == StopLeft || a == LeaveRight || a == LeaveLeft; }

int Positive(int n) { return n > 0 ? n : 1; }

}  // namespace

void SaverWindow::SeedSprites() {
    srand((unsigned)time(nullptr));
    const int s = GirlSize;
    // The footprint is held on the screen when the settings are read, so these stay positive.
    const int xRange = Positive(screenWidth - 32 * s);
    const int yRange = Positive(screenHeight - 40 * s);
    for (int i = 0; i < kSpriteSlots; ++i) {
        x[i] = rand() % xRange;
        y[i] = rand() % yRange;
        tick[i] = rand() % 20;
        action[i] = rand() % 10;
        column[i] = (action[i] == WalkLeft || action[i] == WalkUpLeft || action[i] == WalkDownLeft) ? 32 : 0;
        drawOrder[i] = i;
        phase[i] = 0;
        direction[i] = 0;
    }
}

void SaverWindow::OnTimer(UINT_PTR) {
    const int w = screenWidth, h = screenHeight, s = GirlSize;

    if (Background != 0) {
        FillBackBufferBlack(w, h);
    } else {
        CPalette* displaced = nullptr;
        if (systemPalette) {
            displaced = backBufferDC.SelectPalette(CPalette::FromHandle(systemPalette), FALSE);
            backBufferDC.RealizePalette();
        }
        backBufferDC.BitBlt(0, 0, w, h, &snapshotDC, 0, 0, SRCCOPY);
        if (displaced) backBufferDC.SelectPalette(displaced, FALSE);
    }

    for (int i = 0; i < GirlNum; ++i) {
        const int slot = drawOrder[i];
        RunSpriteAction(slot);
        tick[slot] += 1;
        if (tick[slot] < 32) continue;
        const bool onScreen = 0 <= x[slot] && x[slot] <= w - 32 * s && 0 <= y[slot] && y[slot] <= h - 40 * s;
        // A sprite crossing an edge keeps walking until it is whole again; stops and exits step anyway.
        if (!onScreen && !IsStopOrLeave(action[slot])) continue;
        StepBehaviour(slot);
    }

    SortDrawOrder();
    RECT all = {0, 0, w, h};
    InvalidateRect(&all, TRUE);
}

void SaverWindow::StepBehaviour(int slot) {
    tick[slot] = 0;
    const int current = action[slot];
    const Transition& cell = kBehaviour[current][rand() % 5];
    int next = cell.next;
    if (cell.onSecondDrawZero >= 0 && rand() % 5 == 0) next = cell.onSecondDrawZero;

    if (next != current && IsStopOrLeave(next)) phase[slot] = 0;
    if (next == StopLeft && current != StopLeft) x[slot] -= 8 * GirlSize;
    action[slot] = next;

    switch (next) {
    case WalkLeft:
    case WalkUpLeft:
    case WalkDownLeft:
    case LeaveLeft:
        column[slot] = 32;
        break;
    case StopRight:
        column[slot] = phase[slot] != 0 ? 128 : 0;
        break;
    case StopLeft:
        column[slot] = phase[slot] == 0 ? 39 : 160;
        break;
    default:
        column[slot] = 0;
        break;
    }
}

void SaverWindow::SortDrawOrder() {
    // A stable sort of the active slots by y: lower sprites are drawn later and cover higher ones.
    const int count = GirlNum < kSpriteSlots ? GirlNum : kSpriteSlots;
    for (int i = 0; i < count; ++i) {
        int slot = i;
        int j = i;
        while (j > 0 && y[drawOrder[j - 1]] > y[slot]) {
            drawOrder[j] = drawOrder[j - 1];
            --j;
        }
        drawOrder[j] = slot;
    }
}
