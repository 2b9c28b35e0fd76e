// The fifteen sprite actions. Each draws the slot's current frame, then advances its column (and
// sub-state), moves it and wraps it at the screen edges. The walks, the idles and the exits share
// one shape, kept as a table; the stops and the swing have sequences of their own.
#include "SaverWindow.h"

namespace {

enum ColumnRule { EightFrames, EightMirroredFrames, SevenFrames, OwnSequence };

struct ActionShape {
    int row;
    bool mirrored;
    ColumnRule rule;
    int dx;  // move per tick in units of GirlSize; its sign picks the horizontal wrap
    int dy;  // likewise for the vertical wrap
    bool leaves;  // holds tick at 0 until it wraps off the screen, then sets it to 32
};

const ActionShape kShapes[15] = {
    {0, false, EightFrames, 0, 3, false},           // WalkDown
    {1, false, EightFrames, 4, 0, false},           // WalkRight
    {1, true, EightMirroredFrames, -4, 0, false},   // WalkLeft
    {4, false, EightFrames, 0, -3, false},          // WalkUp
    {2, false, EightFrames, 4, -3, false},          // WalkUpRight
    {2, true, EightMirroredFrames, -4, -3, false},  // WalkUpLeft
    {3, false, EightFrames, 4, 3, false},           // WalkDownRight
    {3, true, EightMirroredFrames, -4, 3, false},   // WalkDownLeft
    {5, false, SevenFrames, 0, 0, false},           // IdleA
    {9, false, SevenFrames, 0, 0, false},           // IdleB
    {6, false, OwnSequence, 4, 0, false},           // StopRight
    {6, true, OwnSequence, -4, 0, false},           // StopLeft
    {10, false, OwnSequence, 0, 0, false},          // IdleSwing
    {7, false, EightFrames, 3, 0, true},            // LeaveRight
    {7, true, EightMirroredFrames, -3, 0, true},    // LeaveLeft
};

int NextColumn(ColumnRule rule, int column) {
    column += 32;
    switch (rule) {
    case EightFrames:
        return column >= 256 ? 0 : column;
    case EightMirroredFrames:
        // 255, not 256: a mirrored frame is addressed by its right-hand column.
        return column == 256 ? 255 : column > 256 ? 32 : column;
    case SevenFrames:
        return column >= 224 ? 0 : column;
    default:
        return column;
    }
}

}  // namespace

void SaverWindow::RunSpriteAction(int slot) {
    const int s = GirlSize, w = screenWidth, h = screenHeight;
    const int a = action[slot];
    int& cx = x[slot];
    int& cy = y[slot];
    int& col = column[slot];
    int& ph = phase[slot];

    switch (a) {
    case StopRight:
        if (ph <= 5) {
            DrawSpriteFrame(cx, cy, col, 6, 40, FALSE);
            col += 40;
            if (col >= 120) {
                col = 80;
                ph += 1;
                if (ph >= 6) col = 0;
            }
        } else {
            DrawSpriteFrame(cx, cy, col, 8, 32, FALSE);
            col += 32;
            if (col >= 96 && ph < 8) {
                col = 32;
                ph += 1;
            } else if (col >= 160) {
                col = 96;
            }
        }
        if (ph == 0) {
            cx += 4 * s;
            if (cx >= w) cx = -32 * s;
        }
        return;

    case StopLeft:
        if (ph <= 5) {
            DrawSpriteFrame(cx, cy, col, 6, 40, TRUE);
            col += 40;
            if (col >= 120) {
                col = 119;
                ph += 1;
                if (ph >= 6) {
                    col = 32;
                    cx += 8 * s;
                }
            }
        } else {
            DrawSpriteFrame(cx, cy, col, 8, 32, TRUE);
            col += 32;
            if (col >= 127 && ph < 8) {
                col = 64;
                ph += 1;
            } else if (col >= 192) {
                col = 128;
            }
        }
        if (ph == 0) {
            cx -= 4 * s;
            // The wide frame is 40 pixels, so it is gone only at -40·S.
            if (cx <= -40 * s) cx = w;
        }
        return;

    case IdleSwing: {
        int& dir = direction[slot];
        DrawSpriteFrame(cx, cy, col, 10 + dir, 32, FALSE);
        if (dir == 0) {
            col += 32;
            if (col >= 160) {
                col = 128;
                dir = 1;
            }
        } else {
            col -= 32;
            if (col <= 0) {
                col = 0;
                dir = 0;
            }
        }
        return;
    }

    default:
        break;
    }

    if (a < 0 || a >= 15) return;
    const ActionShape& shape = kShapes[a];
    DrawSpriteFrame(cx, cy, col, shape.row, 32, shape.mirrored ? TRUE : FALSE);
    col = NextColumn(shape.rule, col);
    if (shape.leaves) tick[slot] = 0;
    cx += shape.dx * s;
    cy += shape.dy * s;
    bool wrapped = false;
    if (shape.dx > 0 && cx >= w) cx = -32 * s, wrapped = true;
    if (shape.dx < 0 && cx <= -32 * s) cx = w, wrapped = true;
    if (shape.dy > 0 && cy >= h) cy = -40 * s;
    if (shape.dy < 0 && cy <= -40 * s) cy = h;
    // An exit makes its behaviour step run in the very tick it leaves the screen.
    if (shape.leaves && wrapped) tick[slot] = 32;
}
