// The saver on X11 as the platform behaves there: how its frames reach the server, keys held
// before it appears, the pointer as the server knows it, a window handed over through
// XSCREENSAVER_WINDOW, and a screen of several monitors.
#include "Desktop.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines names (None, Bool) that its templates use.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>

namespace {

constexpr uint32_t kBlue = 0x2050A0, kSand = 0xE0C080, kRose = 0xC03060, kMint = 0x60C090;

std::string SaverSettings(int background, int count, int size, int speed = 30) {
    return "[Config]\r\nCheckSound=0\r\nGirlNum=" + std::to_string(count) + "\r\nBackground=" +
           std::to_string(background) + "\r\nGirlSize=" + std::to_string(size) +
           "\r\nGirlSpeed=" + std::to_string(speed) + "\r\n";
}

std::unique_ptr<Program> StartSaver(const std::map<std::string, std::string>& environment = {}) {
    auto env = environment;
    env["SDL_AUDIODRIVER"] = "dummy";
    return std::make_unique<Program>(std::vector<std::string>{SaverBinary(), "/s"}, env);
}

// Pixels of `area` in `p` that show the pattern in colours a and b (40-pixel squares counted from
// the area's own origin, as `origin` gives it).
int PatternPixels(const ScreenPicture& p, int left, int top, int right, int bottom, int originX, int originY,
                  uint32_t a, uint32_t b) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (p.At(x, y) == ((((x - originX) / 40 + (y - originY) / 40) % 2) ? a : b)) ++n;
    return n;
}

// Waits until the picture of `area` shows sprites over the pattern: most of it is the pattern,
// some of it not. False after `seconds`.
bool WaitForSpritesOver(Desktop& desktop, int left, int top, int right, int bottom, int originX, int originY,
                        uint32_t a, uint32_t b, double seconds) {
    int total = (right - left) * (bottom - top);
    for (int i = 0; i < seconds * 20; ++i) {
        int shown = PatternPixels(desktop.Capture(), left, top, right, bottom, originX, originY, a, b);
        if (shown > total / 2 && shown < total - 200) return true;
        SleepMs(50);
    }
    return false;
}

std::string ProcessFile(pid_t pid, const char* name) {
    return ReadFile("/proc/" + std::to_string(pid) + "/" + name);
}

class X11Saver : public ::testing::Test {
protected:
    void Open(const std::vector<std::string>& serverArguments = {}) {
        if (!Desktop::ToolsInstalled()) GTEST_SKIP() << "needs Xvfb and xdotool";
        desktop = std::make_unique<Desktop>(640, 480, serverArguments);
        ASSERT_TRUE(desktop->Ready()) << "Xvfb did not start";
        desktop->SetRootPattern(kBlue, kSand);
    }

    // Starts the saver over black and waits for its first picture.
    std::unique_ptr<Program> StartBlackSaver() {
        WriteFile(SettingsPath(), SaverSettings(1, 10, 2));
        auto saver = StartSaver();
        WindowGeometry w;
        EXPECT_TRUE(desktop->WaitForWindow(&w, 30)) << "the saver's window did not appear";
        for (int i = 0; i < 500; ++i) {
            ScreenPicture p = desktop->Capture();
            if (p.At(5, 5) == 0 && p.At(p.width - 5, p.height - 5) == 0) return saver;
            SleepMs(20);
        }
        ADD_FAILURE() << "the saver never painted black";
        return saver;
    }

    std::unique_ptr<Desktop> desktop;
};

// No OpenGL and no threads of a renderer: the frames go to the server as images, through shared
// memory where the server offers it, and all the same where it does not.
TEST_F(X11Saver, PresentsThroughSharedMemoryOrPlainImagesWithoutOpenGL) {
    struct Case {
        const char* name;
        std::vector<std::string> server;
        bool shared;
    } cases[] = {{"MIT-SHM", {}, true}, {"without MIT-SHM", {"-extension", "MIT-SHM"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reset();
        Open(c.server);
        if (IsSkipped() || HasFatalFailure()) return;
        WriteFile(SettingsPath(), SaverSettings(0, 30, 2));
        auto saver = StartSaver();
        WindowGeometry w;
        ASSERT_TRUE(desktop->WaitForWindow(&w, 30)) << "the saver's window did not appear";
        EXPECT_TRUE(WaitForSpritesOver(*desktop, 0, 0, 640, 480, 0, 0, kBlue, kSand, 20)) << "no sprites over the desktop";
        // The server maps the saver's segment only when it reads the frames from shared memory.
        std::string serverMaps = ProcessFile(desktop->serverPid(), "maps");
        EXPECT_EQ(serverMaps.find("/SYSV") != std::string::npos, c.shared) << "the server maps a shared segment";
        std::string maps = ProcessFile(saver->pid(), "maps");
        for (const char* library : {"libGL", "libEGL", "libGLX", "_dri.so", "libgallium"})
            EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
        // Without sound the one thread of the system is all there is.
        std::string status = ProcessFile(saver->pid(), "status");
        EXPECT_NE(status.find("Threads:\t1\n"), std::string::npos) << status;
        ASSERT_TRUE(desktop->Xdotool("key space"));
        int code = -1;
        ASSERT_TRUE(saver->WaitForExit(20, &code));
        EXPECT_EQ(code, 0);
    }
}

// A saver started from a keyboard shortcut appears while the shortcut's modifier is still down:
// that key was pressed before the saver showed, and neither it nor its release ends the saver.
TEST_F(X11Saver, AModifierHeldWhenItAppearsEndsNothing) {
    Open();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* key : {"Shift_L", "Control_L", "Alt_L", "Shift_R"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(desktop->Xdotool(std::string("keydown ") + key));
        auto saver = StartBlackSaver();
        if (HasFailure()) return;
        // Past the moment the window takes the focus.
        SleepMs(800);
        EXPECT_TRUE(saver->Running()) << "ended by the key held before it appeared";
        ASSERT_TRUE(desktop->Xdotool(std::string("keyup ") + key));
        SleepMs(400);
        EXPECT_TRUE(saver->Running()) << "ended by the release";
        // A press while it shows counts.
        ASSERT_TRUE(desktop->Xdotool(std::string("key ") + key));
        int code = -1;
        ASSERT_TRUE(saver->WaitForExit(20, &code)) << "a press while it shows did not end it";
        EXPECT_EQ(code, 0);
    }
}

// Another client holds the pointer (so the saver cannot take it), moves it away and takes the
// focus: the saver sees no motion, and its check on losing the focus must measure where the
// pointer really is.
TEST_F(X11Saver, APointerTakenAwayByAnotherClientEndsItWhenTheFocusGoes) {
    Open();
    if (IsSkipped() || HasFatalFailure()) return;
    unsigned long other = desktop->CreateWindow(0, 0, 20, 20, kRose, true);
    ASSERT_TRUE(desktop->GrabPointer(other));
    auto saver = StartBlackSaver();
    if (HasFailure()) return;
    // Past the saver's last try for the pointer.
    SleepMs(2500);
    ASSERT_TRUE(saver->Running());
    desktop->MovePointerAndFocus(other, 100, 80);
    int code = -1;
    EXPECT_TRUE(saver->WaitForExit(10, &code)) << "still running with the pointer far from where it was";
    EXPECT_EQ(code, 0);
}

// Two savers started at once (two idle watchers set up): the first key ends the one that holds
// the keyboard, and the next key the other, whether it took the keyboard once the first let it go
// or stopped asking and kept the focus.
TEST_F(X11Saver, TwoSaversAtOnceBothEndOnKeys) {
    Open();
    if (IsSkipped() || HasFatalFailure()) return;
    for (int firstKeyAfterMs : {800, 3000}) {
        SCOPED_TRACE("first key after " + std::to_string(firstKeyAfterMs) + " ms");
        WriteFile(SettingsPath(), SaverSettings(1, 10, 2));
        // Without a session bus SDL would start one for the display, and the second saver would
        // wait for it until the first one ends.
        const std::map<std::string, std::string> noBus = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
        std::unique_ptr<Program> savers[2] = {StartSaver(noBus), StartSaver(noBus)};
        for (int i = 0; i < 1500 && desktop->SaverWindows() < 2; ++i) SleepMs(20);
        ASSERT_EQ(desktop->SaverWindows(), 2) << "the two savers' windows did not appear";
        SleepMs(firstKeyAfterMs);
        ASSERT_TRUE(savers[0]->Running() && savers[1]->Running());
        for (int key = 0; key < 2; ++key) {
            ASSERT_TRUE(desktop->Xdotool("key space"));
            int running = 2 - key;
            for (int i = 0; i < 200 && running != 1 - key; ++i) {
                SleepMs(50);
                running = savers[0]->Running() + savers[1]->Running();
            }
            ASSERT_EQ(running, 1 - key) << "key " << key + 1 << " ended " << 2 - key - running << " savers";
        }
        for (auto& saver : savers) {
            int code = -1;
            ASSERT_TRUE(saver->WaitForExit(1, &code));
            EXPECT_EQ(code, 0);
        }
    }
}

// Another client holds the keyboard while she shows (a menu left open), and a window takes the
// focus meanwhile (it asks for attention): the key that comes the very moment the holder lets go
// is still hers, and ends her; the window gets none.
TEST_F(X11Saver, TheKeyAsAnotherClientLetsGoOfTheKeyboardIsHers) {
    Open();
    if (IsSkipped() || HasFatalFailure()) return;
    Display* holder = XOpenDisplay(desktop->displayName().c_str());
    ASSERT_NE(holder, nullptr);
    Window own = XCreateSimpleWindow(holder, DefaultRootWindow(holder), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(holder, own);
    XSync(holder, False);
    ASSERT_EQ(XGrabKeyboard(holder, own, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XSync(holder, False);
    unsigned long other = desktop->CreateWindow(10, 10, 50, 50, kRose, false);
    desktop->WatchKeys(other);
    auto saver = StartBlackSaver();
    if (HasFailure()) return;
    // Past her first run of tries, into the slower ones.
    SleepMs(2500);
    desktop->Focus(other);
    SleepMs(700);
    ASSERT_TRUE(saver->Running());
    // The grab's end and the key in one go: no try of hers comes between them.
    const KeyCode space = XKeysymToKeycode(holder, XK_space);
    XUngrabKeyboard(holder, CurrentTime);
    XTestFakeKeyEvent(holder, space, True, CurrentTime);
    XTestFakeKeyEvent(holder, space, False, CurrentTime);
    XSync(holder, False);
    int code = -1;
    EXPECT_TRUE(saver->WaitForExit(5, &code)) << "the key did not end her";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(desktop->KeysReceived(other), 0) << "the window that took the focus got the key";
    XCloseDisplay(holder);
}

// A window that has the focus, given it before the saver shows or taken back while it shows (as a
// window that asks for attention does), gets no key: the first key is the saver's, and ends it.
TEST_F(X11Saver, AWindowWithTheFocusGetsNoKeyWhileItShows) {
    Open();
    if (IsSkipped() || HasFatalFailure()) return;
    for (bool focusAgain : {false, true}) {
        SCOPED_TRACE(focusAgain ? "focus taken while it shows" : "focus given before it shows");
        unsigned long other = desktop->CreateWindow(10, 10, 50, 50, kRose, false);
        desktop->WatchKeys(other);
        desktop->Focus(other);
        auto saver = StartBlackSaver();
        if (HasFailure()) return;
        SleepMs(500);
        if (focusAgain) desktop->Focus(other);
        SleepMs(300);
        ASSERT_TRUE(saver->Running());
        ASSERT_TRUE(desktop->Xdotool("key a"));
        int code = -1;
        EXPECT_TRUE(saver->WaitForExit(10, &code)) << "the key did not end the saver";
        EXPECT_EQ(code, 0);
        EXPECT_EQ(desktop->KeysReceived(other), 0) << "the window with the focus got the key";
        desktop->DestroyWindow(other);
    }
}

// The pointer going over another window stacked above the saver is no motion of the saver's; it
// ends the saver only once it moves over the saver again.
TEST_F(X11Saver, ThePointerOverAWindowAboveItEndsNothing) {
    Open();
    if (IsSkipped() || HasFatalFailure()) return;
    auto saver = StartBlackSaver();
    if (HasFailure()) return;
    SleepMs(500);
    desktop->CreateWindow(400, 300, 200, 150, kRose, true);
    ASSERT_TRUE(desktop->Xdotool("mousemove 500 370"));
    SleepMs(300);
    ASSERT_TRUE(desktop->Xdotool("mousemove 560 420"));
    SleepMs(800);
    EXPECT_TRUE(saver->Running()) << "ended by moves over another window";
    ASSERT_TRUE(desktop->Xdotool("mousemove 100 100"));
    int code = -1;
    ASSERT_TRUE(saver->WaitForExit(20, &code)) << "a move over the saver did not end it";
    EXPECT_EQ(code, 0);
}

// With XSCREENSAVER_WINDOW the saver draws into that window, at its size, over the picture the
// window carries (or the desktop under it), and opens no window of its own.
TEST_F(X11Saver, DrawsIntoTheWindowThatXScreenSaverHandsOver) {
    Open();
    if (IsSkipped() || HasFatalFailure()) return;
    const int left = 100, top = 60, width = 320, height = 240;
    for (bool screenshot : {false, true}) {
        SCOPED_TRACE(screenshot ? "with _SCREENSAVER_SCREENSHOT" : "over the root window");
        // Over the root window the window shows what was there before it (no background of its own),
        // as the daemon's window shows the desktop.
        unsigned long window = desktop->CreateWindow(left, top, width, height, screenshot ? 0 : kNoBackground, false);
        uint32_t a = kBlue, b = kSand;
        int originX = 0, originY = 0;
        if (screenshot) {
            desktop->SetScreenshot(window, width, height, kRose, kMint);
            a = kRose, b = kMint, originX = left, originY = top;
        }
        // A long period: the first picture stays long enough to be seen whole.
        WriteFile(SettingsPath(), SaverSettings(0, 20, 1, 1000));
        std::ostringstream id;
        id << "0x" << std::hex << window;
        auto saver = StartSaver({{"XSCREENSAVER_WINDOW", id.str()}});

        // First the whole window shows the picture, then sprites walk over it.
        bool whole = false;
        for (int i = 0; i < 600 && !whole; ++i) {
            whole = PatternPixels(desktop->Capture(), left, top, left + width, top + height, originX, originY, a, b) ==
                    width * height;
            if (!whole) SleepMs(20);
        }
        EXPECT_TRUE(whole) << "the window never showed the whole picture";
        EXPECT_TRUE(WaitForSpritesOver(*desktop, left, top, left + width, top + height, originX, originY, a, b, 20))
            << "no sprites inside the window";
        // Nothing outside the window changed, and no window of the saver's own appeared.
        ScreenPicture p = desktop->Capture();
        int outside = PatternPixels(p, 0, 0, 640, 480, 0, 0, kBlue, kSand) -
                      PatternPixels(p, left, top, left + width, top + height, 0, 0, kBlue, kSand);
        EXPECT_EQ(outside, 640 * 480 - width * height);
        EXPECT_FALSE(desktop->FindWindow(nullptr));
        EXPECT_TRUE(saver->Running());

        // The daemon ends its hack with SIGTERM; a saver whose window is gone has nothing left to
        // show and ends by itself.
        int code = -1;
        if (!screenshot) {
            saver->Signal(SIGTERM);
            ASSERT_TRUE(saver->WaitForExit(10, &code)) << "SIGTERM did not end it";
            EXPECT_EQ(code, 128 + SIGTERM);
            desktop->DestroyWindow(window);
        } else {
            desktop->DestroyWindow(window);
            ASSERT_TRUE(saver->WaitForExit(10, &code)) << "still running without its window";
            EXPECT_EQ(code, 0);
        }
    }
}

TEST_F(X11Saver, AWindowNumberThatNamesNoWindowIsAnError) {
    Open();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string log = std::string(getenv("XDG_RUNTIME_DIR")) + "/program.log";
    remove(log.c_str());
    auto saver = StartSaver({{"XSCREENSAVER_WINDOW", "0x7fffff0"}});
    int code = -1;
    ASSERT_TRUE(saver->WaitForExit(20, &code));
    EXPECT_EQ(code, 1);
    EXPECT_NE(ReadFile(log).find("chibisaver: cannot show the saver: XSCREENSAVER_WINDOW names no window"),
              std::string::npos)
        << ReadFile(log);
    EXPECT_FALSE(desktop->FindWindow(nullptr));
}

// An X screen of two monitors side by side: the saver's window covers both, and the girls walk on
// both.
TEST_F(X11Saver, CoversEveryMonitorOfTheScreen) {
    if (!Desktop::NestedInstalled()) GTEST_SKIP() << "needs Xvfb, Xephyr and xdotool";
    desktop = std::make_unique<Desktop>(std::vector<int>{640, 640}, 480);
    ASSERT_TRUE(desktop->Ready()) << "the X servers did not start";
    desktop->SetRootPattern(kBlue, kSand);
    ASSERT_EQ(desktop->width(), 1280);
    WriteFile(SettingsPath(), SaverSettings(0, 50, 1));
    auto saver = StartSaver();
    WindowGeometry w;
    ASSERT_TRUE(desktop->WaitForWindow(&w, 30)) << "the saver's window did not appear";
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.width, 1280);
    EXPECT_EQ(w.height, 480);
    EXPECT_TRUE(WaitForSpritesOver(*desktop, 0, 0, 640, 480, 0, 0, kBlue, kSand, 20)) << "none on the first monitor";
    EXPECT_TRUE(WaitForSpritesOver(*desktop, 640, 0, 1280, 480, 0, 0, kBlue, kSand, 20)) << "none on the second monitor";
    ASSERT_TRUE(desktop->Xdotool("key space"));
    int code = -1;
    ASSERT_TRUE(saver->WaitForExit(20, &code));
    EXPECT_EQ(code, 0);
}

}  // namespace
