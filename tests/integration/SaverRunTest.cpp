// Whole saver runs on the headless back end: the first picture, the input rules that end the
// saver, and the timing of the ticks.
#include "support/SaverHarness.h"

#include <gtest/gtest.h>

namespace {

constexpr int W = 320, H = 240;

// The formula must stay identical to the one in ScreenIsDesktop. The terms are not cut to 8 bits:
// x * 7 passes 255 from x = 37, and y * 3 runs into the red bits from y = 86, so both sides have
// to overflow alike.
void PaintDesktop() {
    SurfaceView screen = headless::Screen();
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) screen.Set(x, y, (uint32_t)((x * 7) << 16 | (y * 3) << 8 | ((x ^ y) & 0xFF)));
}

bool ScreenIsDesktop() {
    SurfaceView screen = headless::Screen();
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            if (screen.Get(x, y) != (uint32_t)((x * 7) << 16 | (y * 3) << 8 | ((x ^ y) & 0xFF))) return false;
    return true;
}

bool ScreenIsBlack() {
    SurfaceView screen = headless::Screen();
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            if (screen.Get(x, y) != 0) return false;
    return true;
}

// A saver over a desktop picture, the pointer at (100, 100) before it starts.
struct SaverOnDesktop {
    // The order matters: the display must exist before it is painted, and the picture and pointer
    // must be in place before the saver starts, since it takes its snapshot and first position
    // from them. The app member is constructed before this body runs.
    explicit SaverOnDesktop(int background = 1, int speed = 1) {
        headless::Install(W, H, 42);
        PaintDesktop();
        PosixPointerInput(100, 100);
        window = CreateSaver([&](SaverWindow& w) {
            w.Background = background;
            w.GirlSpeed = speed;
        });
        hwnd = window->m_hWnd;
    }
    TestApp app;
    SaverWindow* window;
    // A copy of the handle, so that IsWindow can be asked about it after a run without going
    // through window.
    HWND hwnd;
};

}  // namespace

TEST(FirstPaint, DesktopBackgroundShowsTheScreenAsItWas) {
    SaverOnDesktop run(0);
    // Only the background here: the build tree's real sheets would draw sprites over it.
    GlobalFree(run.window->imageSheet), run.window->imageSheet = nullptr;
    GlobalFree(run.window->maskSheet), run.window->maskSheet = nullptr;
    // Stopping at time 0 allows the first paint but no tick, as the earliest tick comes at 10 ms.
    SaverRunResult r = RunLoop(0);
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(r.paints, 1);
    EXPECT_TRUE(ScreenIsDesktop());
    RunLoop(200);  // later ticks restore the same snapshot
    EXPECT_TRUE(ScreenIsDesktop());
}

TEST(FirstPaint, NonZeroBackgroundShowsBlack) {
    for (int background : {1, 7, -1}) {
        SaverOnDesktop run(background);
        RunLoop(0);
        EXPECT_TRUE(ScreenIsBlack()) << background;
        ::DestroyWindow(run.hwnd);
        // Gives the loop a turn after the window is destroyed, before the next round installs a
        // new display.
        RunLoop(1);
    }
}

TEST(Ending, KeysAndButtonsEndWithExitCodeZero) {
    struct Case {
        const char* name;
        std::function<void()> input;
    } cases[] = {
        {"key", [] { PosixKeyInput('A', true, false); }},
        {"alt", [] { PosixKeyInput(VK_MENU, true, true); }},
        {"left", [] { PosixButtonInput(0, true); }},
        {"right", [] { PosixButtonInput(1, true); }},
        {"middle", [] { PosixButtonInput(2, true); }},
    };
    for (auto& c : cases) {
        SaverOnDesktop run;
        // At speed 1 a tick comes every 10 ms, so about 25 fit in before the input. The check for
        // more than 5 shows that the saver was running and that the input ended it.
        headless::At(headless::Now() + 250, c.input);
        SaverRunResult r = RunLoop(headless::Now() + 5000);
        ASSERT_TRUE(r.ended) << c.name;
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_FALSE(IsWindow(run.hwnd)) << c.name;
        EXPECT_GT(r.ticks, 5) << c.name;
    }
}

TEST(Ending, ReleasesAndKeyUpsEndNothing) {
    SaverOnDesktop run;
    headless::At(100, [] { PosixKeyInput('A', false, false); });
    headless::At(200, [] { PosixButtonInput(0, false); });
    SaverRunResult r = RunLoop(1000);
    EXPECT_FALSE(r.ended);
}

TEST(PointerRule, DistanceIsMeasuredFromTheFirstPosition) {
    // The cases fit the sum of both distances, with 4 or more ending the saver: (2, 1) gives 3 and
    // stays, (2, 2) gives 4 and ends. A straight-line distance would not fit, since (2, 2) is
    // nearer than (-3, 0).
    struct Case {
        int dx, dy;
        bool ends;
    } cases[] = {{2, 1, false}, {2, 2, true}, {-3, 0, false}, {0, -4, true}, {4, 0, true}};
    for (auto& c : cases) {
        SaverOnDesktop run;
        headless::At(100, [&] { PosixPointerInput(100 + c.dx, 100 + c.dy); });
        SaverRunResult r = RunLoop(1000);
        EXPECT_EQ(r.ended, c.ends) << c.dx << "," << c.dy;
        if (r.ended) {
            EXPECT_EQ(r.exitCode, 0);
        }
        // A saver that is still running has to be destroyed before the next case; one that ended
        // has already lost its window.
        if (!r.ended) ::DestroyWindow(run.hwnd), RunLoop(1001);
    }
}

TEST(PointerRule, ThreePixelsAwayAndBackManyTimesNeverEnds) {
    SaverOnDesktop run;
    // The moves add up to 240 pixels while the pointer is never more than 3 from its start, so a
    // rule that summed the movement would end the saver.
    for (int i = 0; i < 40; ++i) {
        headless::At(50 + 20 * i, [] { PosixPointerInput(103, 100); });
        headless::At(60 + 20 * i, [] { PosixPointerInput(100, 100); });
    }
    SaverRunResult r = RunLoop(2000);
    EXPECT_FALSE(r.ended);
}

TEST(PointerRule, DeactivationNearTheFirstPositionDoesNotEnd) {
    SaverOnDesktop run;
    headless::At(100, [] { PosixPointerInput(101, 101); });
    headless::At(200, [] { PosixFocusInput(false); });
    SaverRunResult r = RunLoop(1000);
    EXPECT_FALSE(r.ended);
}

// The nudge moves the pointer one right and one up; where the screen stops the first step on both
// axes (the corner), it goes one left instead. On an edge the first step moves on one axis only,
// so the nudge still goes right, and the screen keeps the pointer on it.
struct NudgeCase {
    const char* name;
    POINT from;
    // Numbered as PosixButtonInput takes it: 0 is left, 1 right and 2 middle.
    int button;
    POINT to;
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the structure.
void PrintTo(const NudgeCase& c, std::ostream* out) { *out << c.name; }

class PointerNudge : public ::testing::TestWithParam<NudgeCase> {};

TEST_P(PointerNudge, AButtonMovesThePointerOneUpAndToTheRightOrLeftAtTheCorner) {
    const NudgeCase& c = GetParam();
    headless::Install(W, H, 1);
    TestApp app;
    // Placed before the saver is created, so this is the first position it sees and not a movement
    // that could end the run.
    PosixPointerInput(c.from.x, c.from.y);
    CreateSaver();
    headless::At(100, [&c] { PosixButtonInput(c.button, true); });
    SaverRunResult r = RunLoop(1000);
    ASSERT_TRUE(r.ended);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, c.to.x);
    EXPECT_EQ(p.y, c.to.y);
}

// The last argument supplies the test name suffixes. GoogleTest accepts only letters, digits and
// underscores there, so the case names have no spaces.
INSTANTIATE_TEST_SUITE_P(Where, PointerNudge,
                         ::testing::Values(NudgeCase{"Middle", {100, 100}, 0, {101, 99}},
                                           NudgeCase{"RightEdge", {W - 1, 100}, 0, {W - 1, 99}},
                                           NudgeCase{"BottomEdge", {100, H - 1}, 2, {101, H - 2}},
                                           NudgeCase{"BottomRightCorner", {W - 1, H - 1}, 1, {W - 2, H - 2}}),
                         [](const ::testing::TestParamInfo<NudgeCase>& info) { return std::string(info.param.name); });

TEST(SystemCommands, ScreenSaveAndCloseAreSwallowed) {
    SaverOnDesktop run;
    HWND hwnd = run.hwnd;
    headless::At(100, [hwnd] { PostMessageA(hwnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0); });
    headless::At(200, [hwnd] { PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); });
    headless::At(300, [] { PosixCloseInput(); });
    SaverRunResult r = RunLoop(1000);
    EXPECT_FALSE(r.ended);
    EXPECT_TRUE(IsWindow(hwnd));
    // Sent directly as well, because a posted message gives no result: a swallowed command must
    // return 0.
    EXPECT_EQ(SendMessageA(hwnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
}

TEST(Timing, TicksFollowTheSpeedWithTheTimersTenMillisecondFloor) {
    for (int speed : {1, 9, 10, 50}) {
        SaverOnDesktop run(1, speed);
        SaverRunResult r = RunLoop(1000);
        // Stops the test before tickTimes[0] is read if there were too few ticks. Even at speed 50
        // a second holds about 20.
        ASSERT_GE(r.tickTimes.size(), 3u);
        uint64_t period = speed < 10 ? 10 : (uint64_t)speed;
        EXPECT_EQ(r.tickTimes[0], period) << speed;
        for (size_t i = 1; i < r.tickTimes.size(); ++i) EXPECT_EQ(r.tickTimes[i] - r.tickTimes[i - 1], period) << speed;
        ::DestroyWindow(run.hwnd);
        RunLoop(1001);
    }
}

TEST(Timing, AnyPaintRestartsTheCountdownToTheNextTick) {
    SaverOnDesktop run(1, 50);
    HWND hwnd = run.hwnd;
    // The paint falls halfway between the ticks at 100 and 150, so a countdown that ignored it
    // would put the third tick at 150.
    headless::At(125, [hwnd] { InvalidateRect(hwnd, nullptr, TRUE); });
    SaverRunResult r = RunLoop(300);
    ASSERT_GE(r.tickTimes.size(), 4u);
    EXPECT_EQ(r.tickTimes[0], 50u);
    EXPECT_EQ(r.tickTimes[1], 100u);
    EXPECT_EQ(r.tickTimes[2], 175u);  // 50 ms after the paint at 125, not at 150
    EXPECT_EQ(r.tickTimes[3], 225u);
}

TEST(Pointer, HiddenFromTheFirstSetCursorOn) {
    SaverOnDesktop run;
    RunLoop(50);
    EXPECT_FALSE(headless::PointerVisible());
}

TEST(Clipboard, HeldFromConstructionSoOthersCannotOpenIt) {
    // The loop is not run at all here, so the clipboard must already be held when creation
    // returns.
    SaverOnDesktop run;
    HWND other = run.hwnd;  // any window but the clipboard's owner (none)
    EXPECT_FALSE(OpenClipboard(other));
}
