// The saver as a user runs it: the real binary full screen on an X server of the test's own.
#include "Desktop.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr uint32_t kBlue = 0x2050A0, kSand = 0xE0C080;

class SaverOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Desktop::ToolsInstalled()) GTEST_SKIP() << "needs Xvfb and xdotool";
        desktop = std::make_unique<Desktop>(640, 480);
        ASSERT_TRUE(desktop->Ready()) << "Xvfb did not start";
        desktop->SetRootPattern(kBlue, kSand);
    }

    void Settings(int background, int speed, int count = 10, int sound = 0) {
        WriteFile(SettingsPath(), "[Config]\r\nCheckSound=" + std::to_string(sound) + "\r\nGirlNum=" +
                                      std::to_string(count) +
                                      "\r\nBackground=" + std::to_string(background) + "\r\nGirlSize=2\r\nGirlSpeed=" +
                                      std::to_string(speed) + "\r\n");
    }

    std::unique_ptr<Program> Start(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {SaverBinary()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // The sound goes to a file: SDL's disk driver writes what it plays.
        return std::make_unique<Program>(
            argv, std::map<std::string, std::string>{{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", SoundFile()}});
    }
    static std::string SoundFile() { return std::string(getenv("XDG_RUNTIME_DIR")) + "/played.raw"; }

    // How many pixels of the screen show the desktop picture, and how many are black.
    void Count(const ScreenPicture& p, int* desktopPixels, int* blackPixels) {
        *desktopPixels = *blackPixels = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                uint32_t c = p.At(x, y);
                if (c == desktop->RootPatternAt(x, y)) ++*desktopPixels;
                if (c == 0) ++*blackPixels;
            }
    }

    // Waits until the saver's window covers the screen and shows black (its first paint, with
    // the first pointer position taken).
    void WaitForBlackSaver() {
        WindowGeometry w;
        ASSERT_TRUE(desktop->WaitForWindow(&w, 30)) << "the saver's window did not appear";
        EXPECT_EQ(w.width, desktop->width());
        EXPECT_EQ(w.height, desktop->height());
        for (int i = 0; i < 1500; ++i) {
            int shown = 0, black = 0;
            Count(desktop->Capture(), &shown, &black);
            if (black > desktop->width() * desktop->height() / 2) return;
            SleepMs(20);
        }
        FAIL() << "the saver never painted black";
    }

    std::unique_ptr<Desktop> desktop;
};

TEST_F(SaverOnX, ShowsTheDesktopAsItWasThenTheSpritesOverIt) {
    // A long period: the first paint shows the snapshot well before the first tick.
    Settings(0, 1500, 30);
    auto saver = Start({"/s"});
    WindowGeometry w;
    ASSERT_TRUE(desktop->WaitForWindow(&w, 30)) << "the saver's window did not appear";
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.width, desktop->width());
    EXPECT_EQ(w.height, desktop->height());

    // The desktop changes once the saver has taken its snapshot: what shows the old picture from
    // now on is the saver's snapshot, not the desktop itself.
    desktop->FillRoot(0x808080);
    int total = desktop->width() * desktop->height();
    bool sawDesktop = false, sawSprites = false;
    for (int i = 0; i < 1500 && !sawSprites; ++i) {
        ASSERT_TRUE(saver->Running()) << "the saver ended by itself";
        int shown = 0, black = 0;
        Count(desktop->Capture(), &shown, &black);
        if (shown == total) sawDesktop = true;
        // Sprites over the snapshot: most of the screen is still the desktop, some is not.
        if (sawDesktop && shown < total - 2000 && shown > total / 2) sawSprites = true;
        SleepMs(20);
    }
    EXPECT_TRUE(sawDesktop) << "the first picture is the desktop";
    EXPECT_TRUE(sawSprites) << "then sprites walk over it";

    ASSERT_TRUE(desktop->Xdotool("key space"));
    int code = -1;
    ASSERT_TRUE(saver->WaitForExit(20, &code));
    EXPECT_EQ(code, 0);
}

TEST_F(SaverOnX, AKeyAButtonOrAMoveOfFourPixelsEndsIt) {
    const char* gestures[] = {"key a",  "key Alt_L", "key Escape", "click 1", "click 3", "click 2",
                              "mousemove_relative -- 2 2", "mousemove_relative -- -4 0"};
    for (const char* gesture : gestures) {
        SCOPED_TRACE(gesture);
        Settings(1, 30);
        auto saver = Start({"/s"});
        WaitForBlackSaver();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(desktop->Xdotool(gesture));
        int code = -1;
        ASSERT_TRUE(saver->WaitForExit(20, &code)) << "the saver did not end";
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(desktop->FindWindow(nullptr));
    }
}

TEST_F(SaverOnX, MovesOfThreePixelsFromTheFirstPositionDoNotEndIt) {
    Settings(1, 30);
    auto saver = Start({"/s"});
    WaitForBlackSaver();
    if (HasFatalFailure()) return;
    const char* moves[] = {"2 1", "-2 -1", "1 2", "-1 -2", "0 3", "-3 -3", "6 0"};
    for (const char* move : moves) {
        ASSERT_TRUE(desktop->Xdotool(std::string("mousemove_relative -- ") + move));
        SleepMs(300);
        EXPECT_TRUE(saver->Running()) << "ended after the move " << move;
    }
    // Now 3 right and 0 down from the start: one more pixel down is 4.
    ASSERT_TRUE(desktop->Xdotool("mousemove_relative -- 0 1"));
    int code = -1;
    ASSERT_TRUE(saver->WaitForExit(20, &code));
    EXPECT_EQ(code, 0);
}

TEST_F(SaverOnX, HerTunePlaysOnlyWithCheckSoundOne) {
    for (int sound : {1, 0, 2}) {
        SCOPED_TRACE(sound);
        remove(SoundFile().c_str());
        Settings(1, 30, 10, sound);
        auto saver = Start({"/s"});
        WaitForBlackSaver();
        if (HasFatalFailure()) return;
        SleepMs(500);
        ASSERT_TRUE(desktop->Xdotool("key space"));
        int code = -1;
        ASSERT_TRUE(saver->WaitForExit(20, &code));
        EXPECT_EQ(code, 0);
        std::string played = ReadFile(SoundFile());
        bool audible = played.find_first_not_of(std::string(1, '\0')) != std::string::npos;
        EXPECT_EQ(audible, sound == 1) << played.size() << " bytes played";
    }
}

TEST_F(SaverOnX, PreviewAndSaverWithAWindowNumberEndAtOnce) {
    const std::vector<std::string> lines[] = {{"/p", "1234"}, {"/s", "1234"}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line[0]);
        auto program = Start(line);
        int code = -1;
        bool ended = false;
        bool sawWindow = false;
        for (int i = 0; i < 500 && !ended; ++i) {
            sawWindow = sawWindow || desktop->FindWindow(nullptr);
            ended = program->WaitForExit(0.02, &code);
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(sawWindow);
    }
}

}  // namespace

namespace {

// The saver and the settings dialog alike: without a display there is nothing to show, and a
// caller (a menu entry, a script) learns it from the exit code.
TEST(SaverWithoutDisplay, SaysSoAndExitsWithOne) {
    const struct {
        const char* mode;
        const char* message;
    } cases[] = {{"/s", "chibisaver: cannot show the saver: no display"},
                 {"/c", "chibisaver: cannot show the dialog: no display"}};
    std::string log = std::string(getenv("XDG_RUNTIME_DIR")) + "/program.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Program program({SaverBinary(), c.mode}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
        int code = -1;
        ASSERT_TRUE(program.WaitForExit(20, &code));
        EXPECT_EQ(code, 1);
        EXPECT_NE(ReadFile(log).find(c.message), std::string::npos) << ReadFile(log);
    }
}

// Installed under a path that holds a quote, a newline or a control character, the program still
// takes `/s` for the saver: without a display it says so, rather than ending at once, silently,
// as it does for a command line it does not know.
TEST(SaverWithoutDisplay, AProgramNameOfAnyBytesStillFindsTheMode) {
    char real[PATH_MAX];
    ASSERT_NE(realpath(SaverBinary().c_str(), real), nullptr);
    std::string dir = std::string(getenv("XDG_RUNTIME_DIR"));
    std::string log = dir + "/program.log";
    for (const char* name : {"chibi\"saver", "chibi\nsaver", "chibi\x01saver", "chibi\x1bsaver"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        std::string link = dir + "/" + name;
        remove(link.c_str());
        ASSERT_EQ(symlink(real, link.c_str()), 0);
        remove(log.c_str());
        Program program({link, "/s"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
        int code = -1;
        ASSERT_TRUE(program.WaitForExit(20, &code));
        EXPECT_EQ(code, 1);
        EXPECT_NE(ReadFile(log).find("chibisaver: cannot show the saver: no display"), std::string::npos)
            << ReadFile(log);
        remove(link.c_str());
    }
}

}  // namespace

namespace {

// On a large screen a tick and its paint can take the whole timer period, so a due timer or a
// paint waits on every pass of the loop: a key must end the saver all the same.
TEST(SaverOnALargeScreen, AKeyEndsItWhenEveryTickTakesThePeriod) {
    if (!Desktop::ToolsInstalled()) GTEST_SKIP() << "needs Xvfb and xdotool";
    Desktop desktop(3840, 2160);
    ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start";
    WriteFile(SettingsPath(), "[Config]\r\nCheckSound=0\r\nGirlNum=50\r\nBackground=0\r\nGirlSize=4\r\nGirlSpeed=10\r\n");
    Program saver({SaverBinary(), "/s"}, {{"SDL_AUDIODRIVER", "dummy"}});
    WindowGeometry w;
    ASSERT_TRUE(desktop.WaitForWindow(&w, 30)) << "the saver's window did not appear";
    SleepMs(1500);
    ASSERT_TRUE(saver.Running());
    ASSERT_TRUE(desktop.Xdotool("key space"));
    int code = -1;
    ASSERT_TRUE(saver.WaitForExit(10, &code)) << "the saver did not end within 10 s of a key";
    EXPECT_EQ(code, 0);
}

}  // namespace
