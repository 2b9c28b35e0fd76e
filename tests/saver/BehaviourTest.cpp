// Seeding, the behaviour table, the on-screen rule and the draw order.
#include "support/SaverHarness.h"

#include <gtest/gtest.h>

namespace {

// A saver window seeded on a headless screen, not created, for stepping by hand.
struct Scene {
    explicit Scene(int w = 1024, int h = 768, int64_t seed = 1) {
        headless::Install(w, h, seed);
        window = new SaverWindow;
    }
    ~Scene() {
        if (window->m_hWnd) ::DestroyWindow(window->m_hWnd);  // the window deletes itself
        else delete window;
    }
    void Create() { window->CreateFullScreen(); }
    TestApp app;
    SaverWindow* window;
};

}  // namespace

TEST(Seeding, SlotZeroFromGeneratorSeededWithOne) {
    Scene scene(640, 480, 1);
    SaverWindow* w = scene.window;
    EXPECT_EQ(w->x[0], 41 % (640 - 32));
    EXPECT_EQ(w->y[0], 18467 % (480 - 40));
    EXPECT_EQ(w->tick[0], 14);
    EXPECT_EQ(w->action[0], WalkDown);
    EXPECT_EQ(w->column[0], 0);
}

TEST(Seeding, AllFiftySlotsDrawTwoHundredNumbersInOrder) {
    Scene scene(800, 600, 12345);
    SaverWindow* w = scene.window;
    srand(12345);
    for (int i = 0; i < kSpriteSlots; ++i) {
        ASSERT_EQ(w->x[i], rand() % (800 - 32)) << i;
        ASSERT_EQ(w->y[i], rand() % (600 - 40)) << i;
        ASSERT_EQ(w->tick[i], rand() % 20) << i;
        int a = rand() % 10;
        ASSERT_EQ(w->action[i], a) << i;
        ASSERT_EQ(w->column[i], (a == WalkLeft || a == WalkUpLeft || a == WalkDownLeft) ? 32 : 0);
        ASSERT_EQ(w->drawOrder[i], i);
        ASSERT_EQ(w->phase[i], 0);
        ASSERT_EQ(w->direction[i], 0);
    }
}

TEST(Behaviour, EachStepDrawsFromTheTableAndSetsTheEntryColumn) {
    Scene scene;
    SaverWindow* w = scene.window;
    // current action, draws to feed (as r values), expected action, column, and x change.
    struct Case {
        int current;
        int phase;
        int first;
        int second;  // -1: no second draw
        int next;
        int column;
        int dx;
        int nextPhase;
    } cases[] = {
        {WalkDown, 0, 0, -1, WalkDown, 0, 0, 0},
        {WalkDown, 0, 2, -1, WalkDownLeft, 32, 0, 0},
        {WalkRight, 0, 4, 0, StopRight, 0, 0, 0},
        {WalkRight, 0, 4, 3, WalkRight, 0, 0, 0},
        {WalkLeft, 0, 4, 0, StopLeft, 39, -8, 0},
        {WalkLeft, 0, 4, 1, WalkLeft, 32, 0, 0},
        {WalkUp, 0, 0, -1, WalkUpRight, 0, 0, 0},
        {WalkUpLeft, 0, 0, -1, WalkLeft, 32, 0, 0},
        {IdleB, 0, 4, -1, IdleSwing, 0, 0, 0},
        {StopRight, 8, 0, -1, LeaveRight, 0, 0, 0},
        {StopRight, 8, 3, -1, StopRight, 128, 0, 8},
        {StopLeft, 8, 1, -1, LeaveLeft, 32, 0, 0},
        {StopLeft, 8, 2, -1, StopLeft, 160, 0, 8},
        {LeaveRight, 0, 3, -1, WalkRight, 0, 0, 0},
        {LeaveLeft, 0, 0, -1, WalkLeft, 32, 0, 0},
    };
    for (auto& c : cases) {
        // Find a seed whose next draws give the wanted remainders.
        unsigned seed = 0;
        for (;; ++seed) {
            srand(seed);
            if (rand() % 5 != c.first) continue;
            if (c.second >= 0 && rand() % 5 != c.second) continue;
            break;
        }
        // The draws the step consumes: one, or two where a second draw decides.
        srand(seed);
        rand();
        if (c.second >= 0) rand();
        const int expectedNext = rand();

        srand(seed);
        w->action[0] = c.current;
        w->phase[0] = c.phase;
        w->tick[0] = 40;
        w->x[0] = 500;
        w->y[0] = 300;
        w->direction[0] = 1;
        w->StepBehaviour(0);
        EXPECT_EQ(rand(), expectedNext) << c.current;
        EXPECT_EQ(w->action[0], c.next) << c.current << " r=" << c.first;
        EXPECT_EQ(w->column[0], c.column) << c.current << " r=" << c.first;
        EXPECT_EQ(w->x[0], 500 + c.dx * w->GirlSize) << c.current;
        EXPECT_EQ(w->phase[0], c.nextPhase) << c.current;
        EXPECT_EQ(w->tick[0], 0);
        EXPECT_EQ(w->y[0], 300);
        EXPECT_EQ(w->direction[0], 1);
    }
}

TEST(DrawOrder, StableByYWithTheHighestSpritesFirst) {
    Scene scene;
    SaverWindow* w = scene.window;
    w->GirlNum = 6;
    const int ys[6] = {100, -40, 50, 100, -40, 7};
    for (int i = 0; i < 6; ++i) w->y[i] = ys[i];
    w->y[6] = -1000;  // inactive slots play no part
    for (int i = 0; i < kSpriteSlots; ++i) w->drawOrder[i] = kSpriteSlots - 1 - i;
    w->SortDrawOrder();
    const int expected[6] = {1, 4, 5, 2, 0, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w->drawOrder[i], expected[i]) << i;
}

TEST(Tick, OnScreenRuleHoldsTheStepForSpritesCrossingAnEdge) {
    Scene scene(1024, 768, 9);
    SaverWindow* w = scene.window;
    scene.Create();  // the back buffer and surfaces the tick draws into
    w->GirlNum = 1;
    w->GirlSize = 2;
    w->drawOrder[0] = 0;
    // A WalkRight sprite overdue for its step while crossing the right edge.
    w->action[0] = WalkRight;
    w->tick[0] = 40;
    w->x[0] = 1020;
    w->y[0] = 100;
    w->column[0] = 0;
    w->OnTimer(1);
    EXPECT_EQ(w->x[0], -64);  // wrapped in the same tick
    EXPECT_EQ(w->tick[0], 41);
    while (w->x[0] < 0) {
        w->OnTimer(1);
        if (w->x[0] < 0) {
            EXPECT_GT(w->tick[0], 41);
        }
    }
    EXPECT_EQ(w->x[0], 0);
    EXPECT_EQ(w->tick[0], 0);  // the step ran on the first tick fully on screen
}

TEST(Tick, ExactScreenEdgesCountAsOnScreen) {
    Scene scene(640, 480, 2);
    SaverWindow* w = scene.window;
    scene.Create();
    w->GirlNum = 1;
    w->GirlSize = 1;
    w->drawOrder[0] = 0;
    w->action[0] = IdleA;  // does not move
    w->x[0] = 640 - 32;
    w->y[0] = 480 - 40;
    w->tick[0] = 31;
    w->OnTimer(1);
    EXPECT_EQ(w->tick[0], 0);
    w->x[0] = -1;
    w->tick[0] = 31;
    w->OnTimer(1);
    EXPECT_EQ(w->tick[0], 32);
}

TEST(Tick, NoActiveSpritesStillRestoresAndInvalidates) {
    Scene scene(320, 240, 2);
    SaverWindow* w = scene.window;
    scene.Create();
    for (int n : {0, -5}) {
        w->GirlNum = n;
        int before = w->tick[0];
        w->OnTimer(1);
        EXPECT_EQ(w->tick[0], before);
        RECT update;
        EXPECT_TRUE(GetUpdateRect(w->m_hWnd, &update, FALSE));
        EXPECT_EQ(update.right, 320);
        EXPECT_EQ(update.bottom, 240);
    }
}
