#include "support/SaverHarness.h"

#include <gtest/gtest.h>

TEST(Seeding, SlotZeroFromGeneratorSeededWithOne) {
    headless::Install(640, 480, 1);
    TestApp app;
    SaverWindow* w = new SaverWindow;
    EXPECT_EQ(w->x[0], 41 % (640 - 32));
    EXPECT_EQ(w->y[0], 18467 % (480 - 40));
    EXPECT_EQ(w->tick[0], 14);
    EXPECT_EQ(w->action[0], WalkDown);
    EXPECT_EQ(w->column[0], 0);
    delete w;
}
