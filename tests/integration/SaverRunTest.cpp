#include "support/SaverHarness.h"

#include <gtest/gtest.h>

TEST(SaverRun, AKeyEndsTheRunWithExitCodeZero) {
    headless::Install(320, 240, 5);
    TestApp app;
    CreateSaver();
    headless::At(500, [] { PosixKeyInput('A', true, false); });
    SaverRunResult r = RunLoop(5000);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.endedAt, 500u);
    EXPECT_GT(r.ticks, 10);
}
