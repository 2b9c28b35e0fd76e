// A whole run pinned down: a fixed seed, screen and test sheets give one exact screen after 60
// ticks. Any change in the behaviour, the actions, the blit or the stretch shows here.
#include "SpriteFixture.h"

#include "tests/oracle/stretch_cases.h"

class SpriteGolden : public SpriteFixture {};

TEST_F(SpriteGolden, SixtyTicksOfTwentySpritesGiveThePinnedScreen) {
    headless::Install(320, 240, 11);
    app.reset(new TestApp);
    window = CreateSaver([](SaverWindow& w) {
        w.GirlNum = 20;
        w.GirlSize = 2;
        w.Background = 1;
        w.GirlSpeed = 20;
    });
    screenWidth = 320;
    screenHeight = 240;
    UseCellSheets();
    SaverRunResult run = RunLoop(60 * 20 - 10);
    ASSERT_FALSE(run.ended);
    EXPECT_EQ(60, run.ticks);
    SurfaceView screen = headless::Screen();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < screen.height; ++y) pixels.insert(pixels.end(), screen.Row(y), screen.Row(y) + screen.width);
    EXPECT_EQ(0x66fa11d5u, stretch_cases::Hash(pixels.data(), (int)pixels.size()));
}
