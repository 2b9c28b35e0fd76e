// The action routines, watched through what they draw: with a sheet whose pixels name their own
// column and line, each tick's frame (row, column, width, mirroring) and position are read back
// from the back buffer.
#include "SpriteFixture.h"

#include <string>

using namespace test_sheets;

namespace {
struct Frame {
    int x, y, row, column, width;
    bool mirrored;
};
}  // namespace

class SpriteActions : public SpriteFixture {
protected:
    void Start(int girlSize, int action, int x, int y, int column, int phase = 0, int direction = 0) {
        Open(640, 480, girlSize);
        UsePlaceSheets();
        s = girlSize;
        window->action[0] = action;
        window->x[0] = x;
        window->y[0] = y;
        window->column[0] = column;
        window->phase[0] = phase;
        window->direction[0] = direction;
        window->tick[0] = 0;
    }
    // Runs one tick of slot 0's action and reads back the frame it drew.
    Frame Step() {
        FillBackBuffer(0);
        window->RunSpriteAction(0);
        auto pixels = BackBuffer();
        RECT r = Drawn(pixels, 0);
        Frame f{};
        f.x = r.left;
        f.y = r.top;
        f.width = (r.right - r.left) / s;
        uint32_t first = pixels[(size_t)(r.top * screenWidth + r.left)];
        uint32_t second = pixels[(size_t)(r.top * screenWidth + r.left + s)];
        f.column = PlaceColumn(first);
        f.row = (PlaceLine(first) - 3) / 40;
        f.mirrored = PlaceColumn(second) == f.column - 1;
        EXPECT_EQ(40 * s, r.bottom - r.top);
        return f;
    }
    int s = 1;
};

TEST_F(SpriteActions, SharedShapesDrawTheirRowsAndColumnsAndMove) {
    struct {
        int action, row, firstColumn;
        bool mirrored;
        int dx, dy;
        std::vector<int> columns;
    } cases[] = {
        {WalkDown, 0, 0, false, 0, 3, {0, 32, 64, 96, 128, 160, 192, 224, 0, 32}},
        {WalkRight, 1, 0, false, 4, 0, {0, 32, 64, 96, 128, 160, 192, 224, 0}},
        {WalkLeft, 1, 32, true, -4, 0, {32, 64, 96, 128, 160, 192, 224, 255, 32, 64}},
        {WalkUp, 4, 0, false, 0, -3, {0, 32, 64, 96, 128, 160, 192, 224, 0}},
        {WalkUpRight, 2, 0, false, 4, -3, {0, 32, 64, 96, 128, 160, 192, 224, 0}},
        {WalkUpLeft, 2, 32, true, -4, -3, {32, 64, 96, 128, 160, 192, 224, 255, 32}},
        {WalkDownRight, 3, 0, false, 4, 3, {0, 32, 64, 96, 128, 160, 192, 224, 0}},
        {WalkDownLeft, 3, 32, true, -4, 3, {32, 64, 96, 128, 160, 192, 224, 255, 32}},
        {IdleA, 5, 0, false, 0, 0, {0, 32, 64, 96, 128, 160, 192, 0, 32}},
        {IdleB, 9, 0, false, 0, 0, {0, 32, 64, 96, 128, 160, 192, 0}},
        {LeaveRight, 7, 0, false, 3, 0, {0, 32, 64, 96, 128, 160, 192, 224, 0}},
        {LeaveLeft, 7, 32, true, -3, 0, {32, 64, 96, 128, 160, 192, 224, 255, 32}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE("action " + std::to_string(c.action));
        Start(2, c.action, 250, 150, c.firstColumn);
        for (size_t i = 0; i < c.columns.size(); ++i) {
            Frame f = Step();
            EXPECT_EQ(c.row, f.row);
            EXPECT_EQ(32, f.width);
            EXPECT_EQ(c.mirrored, f.mirrored);
            EXPECT_EQ(c.columns[i], f.column) << "tick " << i;
            EXPECT_EQ(250 + (int)i * c.dx * 2, f.x) << "tick " << i;
            EXPECT_EQ(150 + (int)i * c.dy * 2, f.y) << "tick " << i;
        }
        EXPECT_EQ(250 + (int)c.columns.size() * c.dx * 2, window->x[0]);
        EXPECT_EQ(150 + (int)c.columns.size() * c.dy * 2, window->y[0]);
        EXPECT_EQ(0, window->phase[0]);
    }
}

// Two wide braking steps, the last one held through phases 0 to 5, then the turn and wave, and
// the resting loop after 32 ticks.
TEST_F(SpriteActions, StopsBrakeHoldWaveAndRest) {
    struct Tick {
        int row, width, column, x;
    };
    struct {
        const char* name;
        int girlSize, action, x, column;
        bool mirrored;
        std::vector<Tick> ticks;
        int finalX;
    } cases[] = {
        {"StopRight",
         2,
         StopRight,
         200,
         0,
         false,
         {{6, 40, 0, 200},   {6, 40, 40, 208},  {6, 40, 80, 216}, {6, 40, 80, 216}, {6, 40, 80, 216},
          {6, 40, 80, 216},  {6, 40, 80, 216},  {6, 40, 80, 216}, {8, 32, 0, 216},  {8, 32, 32, 216},
          {8, 32, 64, 216},  {8, 32, 32, 216},  {8, 32, 64, 216}, {8, 32, 32, 216}, {8, 32, 64, 216},
          {8, 32, 96, 216},  {8, 32, 128, 216}, {8, 32, 96, 216}, {8, 32, 128, 216}},
         // 8·S to the right in all.
         216},
        // Entering from WalkLeft at x 100 with S = 1 moved the sprite to 92 and set column 39.
        {"StopLeft",
         1,
         StopLeft,
         100 - 8,
         39,
         true,
         {{6, 40, 39, 92},  {6, 40, 79, 88},  {6, 40, 119, 84}, {6, 40, 119, 84}, {6, 40, 119, 84},
          {6, 40, 119, 84}, {6, 40, 119, 84}, {6, 40, 119, 84}, {8, 32, 32, 92},  {8, 32, 64, 92},
          {8, 32, 96, 92},  {8, 32, 64, 92},  {8, 32, 96, 92},  {8, 32, 64, 92},  {8, 32, 96, 92},
          {8, 32, 128, 92}, {8, 32, 160, 92}, {8, 32, 128, 92}, {8, 32, 160, 92}},
         // With the shift on entry, 8·S to the left in all.
         92},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.girlSize, c.action, c.x, 150, c.column);
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            Frame f = Step();
            EXPECT_EQ(c.ticks[i].row, f.row) << "tick " << i;
            EXPECT_EQ(c.ticks[i].width, f.width) << "tick " << i;
            EXPECT_EQ(c.mirrored, f.mirrored) << "tick " << i;
            EXPECT_EQ(c.ticks[i].column, f.column) << "tick " << i;
            EXPECT_EQ(c.ticks[i].x, f.x) << "tick " << i;
        }
        for (size_t i = c.ticks.size(); i < 32; ++i) Step();
        EXPECT_EQ(8, window->phase[0]);
        EXPECT_EQ(c.finalX, window->x[0]);
    }
}

TEST_F(SpriteActions, IdleSwingRunsANineTickCycle) {
    Start(1, IdleSwing, 200, 150, 0);
    const int rows[] = {10, 10, 10, 10, 10, 11, 11, 11, 11};
    const int columns[] = {0, 32, 64, 96, 128, 128, 96, 64, 32};
    for (int i = 0; i < 18; ++i) {
        Frame f = Step();
        EXPECT_EQ(rows[i % 9], f.row) << "tick " << i;
        EXPECT_EQ(columns[i % 9], f.column) << "tick " << i;
        EXPECT_FALSE(f.mirrored);
        EXPECT_EQ(200, f.x);
    }
}

TEST_F(SpriteActions, IdleSwingKeepsADirectionLeftAtOne) {
    Start(1, IdleSwing, 200, 150, 0, 0, 1);
    Frame first = Step();
    EXPECT_EQ(11, first.row);
    EXPECT_EQ(0, first.column);
    EXPECT_EQ(0, window->direction[0]);
    const int columns[] = {0, 32, 64, 96, 128};
    for (int c : columns) {
        Frame f = Step();
        EXPECT_EQ(10, f.row);
        EXPECT_EQ(c, f.column);
    }
    EXPECT_EQ(11, Step().row);
}

// The wraps, on the slot's values alone (no sheets): S = 2 on a 1024 x 768 screen.
class SpriteWraps : public SpriteFixture {
protected:
    void SetUp() override { Open(1024, 768, 2); }
    void Set(int action, int x, int y, int phase = 0) {
        window->action[0] = action;
        window->x[0] = x;
        window->y[0] = y;
        window->column[0] = 0;
        window->phase[0] = phase;
        window->tick[0] = 5;
    }
};

TEST_F(SpriteWraps, AtTheExactThresholds) {
    struct {
        int action, x, y, phase, x1, y1;
    } cases[] = {
        {WalkRight, 1016, 100, 0, -64, 100},      // reaches 1024 and wraps in the same tick
        {WalkRight, 1015, 100, 0, 1023, 100},     // 1023 stays, nearly off screen
        {WalkLeft, -56, 100, 0, 1024, 100},       // reaches -64: wraps
        {WalkLeft, -55, 100, 0, -63, 100},
        {WalkUp, 100, -74, 0, 100, 768},          // reaches -80: wraps to H
        {WalkUp, 100, -73, 0, 100, -79},
        {WalkDown, 100, 762, 0, 100, -80},        // reaches H: wraps to -80
        {WalkDown, 100, 761, 0, 100, 767},
        {WalkUpRight, 1016, -74, 0, -64, 768},    // both wraps in one tick
        {WalkDownLeft, -56, 762, 0, 1024, -80},
        {StopRight, 1016, 100, 0, -64, 100},
        {StopLeft, -72, 100, 0, 1024, 100},       // the wide frame is gone only at -40·S
        {StopLeft, -60, 100, 0, -68, 100},        // past -32·S and still there
        {StopLeft, -72, 100, 1, -72, 100},        // holding: no move, no wrap
        {IdleA, -200, -200, 0, -200, -200},       // no move, no wrap
    };
    for (auto& c : cases) {
        Set(c.action, c.x, c.y, c.phase);
        window->RunSpriteAction(0);
        EXPECT_EQ(c.x1, window->x[0]) << "action " << c.action << " at " << c.x << "," << c.y;
        EXPECT_EQ(c.y1, window->y[0]) << "action " << c.action << " at " << c.x << "," << c.y;
    }
}

TEST_F(SpriteWraps, LeavingHoldsTheTickAtZeroUntilTheWrap) {
    struct {
        int action, x, ticksToWrap, wrappedX;
    } cases[] = {{LeaveRight, 1024 - 6 * 4, 4, -64}, {LeaveLeft, -64 + 6 * 4, 4, 1024}};
    for (auto& c : cases) {
        Set(c.action, c.x, 100);
        for (int i = 1; i < c.ticksToWrap; ++i) {
            window->RunSpriteAction(0);
            EXPECT_EQ(0, window->tick[0]) << "action " << c.action << " tick " << i;
            window->tick[0] += 1;  // as the scene tick does
        }
        window->RunSpriteAction(0);
        EXPECT_EQ(32, window->tick[0]) << "action " << c.action;
        EXPECT_EQ(c.wrappedX, window->x[0]) << "action " << c.action;
    }
}
