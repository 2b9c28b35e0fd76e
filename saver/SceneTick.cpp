// The scene tick: seeding, the per-tick pass over the sprites, the behaviour state machine and
// the back-to-front draw order.
#include "SpriteActions.h"

namespace {

// One cell of the behaviour table: the next action, or, where a second draw decides, the action
// taken when that draw is 0 (`onSecondDrawZero`) and the one taken otherwise (`next`).
struct Transition {
    constexpr Transition(SpriteAction next) : next(next), onSecondDrawZero(-1) {}
    constexpr Transition(SpriteAction next, SpriteAction onSecondDrawZero)
        : next(next), onSecondDrawZero(onSecondDrawZero) {}
    SpriteAction next;
    int onSecondDrawZero;  // -1: no second draw
};

// Row: the current action; column: rand() % 5.
constexpr Transition kBehaviour[kSpriteActionCount][5] = {
    /* WalkDown */ {WalkDown, WalkDownRight, WalkDownLeft, IdleA, IdleB},
    /* WalkRight */ {WalkRight, WalkUpRight, WalkUpRight, WalkDownRight, {WalkRight, StopRight}},
    /* WalkLeft */ {WalkLeft, WalkUpLeft, WalkDownLeft, WalkDownLeft, {WalkLeft, StopLeft}},
    /* WalkUp */ {WalkUpRight, WalkUpLeft, WalkUpLeft, WalkUp, WalkUp},
    /* WalkUpRight */ {WalkRight, WalkUp, WalkUp, WalkUpRight, WalkUpRight},
    /* WalkUpLeft */ {WalkLeft, WalkLeft, WalkUp, WalkUpLeft, WalkUpLeft},
    /* WalkDownRight */ {WalkDown, WalkRight, WalkRight, WalkDownRight, IdleA},
    /* WalkDownLeft */ {WalkDown, WalkDown, WalkLeft, WalkDownLeft, IdleB},
    /* IdleA */ {WalkDown, WalkDownRight, WalkDownLeft, IdleA, IdleSwing},
    /* IdleB */ {WalkDown, WalkDownRight, WalkDownLeft, IdleB, IdleSwing},
    /* StopRight */ {LeaveRight, LeaveRight, StopRight, StopRight, StopRight},
    /* StopLeft */ {LeaveLeft, LeaveLeft, StopLeft, StopLeft, StopLeft},
    /* IdleSwing */ {WalkDown, WalkDownRight, WalkDownLeft, IdleA, IdleSwing},
    /* LeaveRight */ {WalkRight, WalkRight, WalkRight, WalkRight, WalkRight},
    /* LeaveLeft */ {WalkLeft, WalkLeft, WalkLeft, WalkLeft, WalkLeft},
};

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
        column[i] = EntryColumn(action[i], 0);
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
        if (!onScreen && !TraitsOf(action[slot]).stopOrExit) continue;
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

    const SpriteActionTraits& traits = TraitsOf(next);
    if (next != current && traits.stopOrExit) phase[slot] = 0;
    if (next != current) x[slot] += traits.entryShift * GirlSize;
    action[slot] = next;
    column[slot] = EntryColumn(next, phase[slot]);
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
