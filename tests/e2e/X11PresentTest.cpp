// The presenter on a real X server, with shared memory and without: the window shows what was
// pushed, the pixels may change as soon as the presenter is settled, and a window that goes away
// under it ends nothing.
#include "Desktop.h"
#include "platform/posix/backend/x11/x11_present.h"

#include <gtest/gtest.h>
// After gtest, whose own names Xlib's macros (None, Bool) would replace.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 240;

void Fill(const SurfaceView& view, const RECT& r, uint32_t colour) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) view.Row(y)[x] = colour;
}

// The program's own handler of X errors: what the presenter leaves to it.
int programErrors = 0;
int CountError(Display*, XErrorEvent*) {
    ++programErrors;
    return 0;
}

// Pixels of `r` in the screen's picture that are not `colour`.
int Others(const ScreenPicture& p, const RECT& r, uint32_t colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += p.At(x, y) != colour;
    return n;
}

TEST(X11Present, ShowsWhatWasPushedAndOutlivesItsWindow) {
    if (!Desktop::ToolsInstalled()) GTEST_SKIP() << "needs Xvfb";
    struct Case {
        const char* name;
        std::vector<std::string> server;
    } cases[] = {{"MIT-SHM", {}}, {"without MIT-SHM", {"-extension", "MIT-SHM"}}};
    const RECT all = {0, 0, kWidth, kHeight}, part = {40, 30, 200, 100};
    const uint32_t red = 0xC03020, green = 0x20A040, blue = 0x2040C0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop(kWidth, kHeight, c.server);
        ASSERT_TRUE(desktop.Ready());
        programErrors = 0;
        auto* previous = XSetErrorHandler(&CountError);
        Display* display = XOpenDisplay(desktop.displayName().c_str());
        ASSERT_TRUE(display);
        unsigned long window = desktop.CreateWindow(0, 0, kWidth, kHeight, 0, true);
        X11ScreenMemory screen(kWidth, kHeight);
        EXPECT_EQ(screen.segment() >= 0, true) << "the screen's pixels lie in a shared segment";
        auto presenter = X11Presenter::Create(display, window, screen);
        ASSERT_TRUE(presenter);

        // Pixels that change right after the presenter settles are not what the window shows.
        Fill(screen.view(), all, red);
        presenter->Push({all});
        presenter->Settle();
        Fill(screen.view(), all, green);
        XSync(display, False);
        EXPECT_EQ(Others(desktop.Capture(), all, red), 0);

        // Only the pushed rectangles change; a push waits behind none before it.
        Fill(screen.view(), part, blue);
        presenter->Push({part});
        presenter->Push({RECT{-10, -10, 0, 0}, part});
        presenter->Settle();
        XSync(display, False);
        ScreenPicture p = desktop.Capture();
        EXPECT_EQ(Others(p, part, blue), 0);
        EXPECT_EQ(Others(p, RECT{0, 0, kWidth, part.top}, red), 0);

        // The window goes away: its puts fail, and the errors come after the push has returned,
        // whenever the connection is read. None of them ends the program.
        desktop.DestroyWindow(window);
        presenter->Push({all});
        presenter->Settle();
        presenter->Push({part});
        presenter->Repaint();
        XSync(display, False);
        presenter.reset();
        XCloseDisplay(display);
        EXPECT_EQ(programErrors, 0) << "errors of the presenter's puts reached the program's handler";
        XSetErrorHandler(previous);
    }
}

// One push of several rectangles apart from one another, as a frame of several sprites gives:
// the server's pixels show each of them, and nothing else of what changed on the screen.
TEST(X11Present, APushOfSeveralSeparateRectanglesShowsEachOfThem) {
    if (!Desktop::ToolsInstalled()) GTEST_SKIP() << "needs Xvfb";
    const std::vector<std::string> servers[] = {{}, {"-extension", "MIT-SHM"}};
    const RECT all = {0, 0, kWidth, kHeight};
    const struct {
        RECT rect;
        uint32_t colour;
    } pushed[] = {{{10, 10, 60, 40}, 0xC03020}, {{100, 50, 150, 90}, 0x20A040}, {{200, 150, 300, 230}, 0x2040C0},
                  {{5, 200, 6, 201}, 0xE0C080}};
    const RECT unpushed = {20, 120, 90, 180};
    const uint32_t white = 0xFFFFFF;
    for (const auto& server : servers) {
        SCOPED_TRACE(server.empty() ? "MIT-SHM" : "without MIT-SHM");
        Desktop desktop(kWidth, kHeight, server);
        ASSERT_TRUE(desktop.Ready());
        Display* display = XOpenDisplay(desktop.displayName().c_str());
        ASSERT_TRUE(display);
        unsigned long window = desktop.CreateWindow(0, 0, kWidth, kHeight, 0, true);
        X11ScreenMemory screen(kWidth, kHeight);
        auto presenter = X11Presenter::Create(display, window, screen);
        ASSERT_TRUE(presenter);
        Fill(screen.view(), all, white);
        presenter->Push({all});
        presenter->Settle();
        std::vector<RECT> rects;
        for (const auto& p : pushed) {
            Fill(screen.view(), p.rect, p.colour);
            rects.push_back(p.rect);
        }
        Fill(screen.view(), unpushed, 0);
        presenter->Push(rects);
        presenter->Settle();
        XSync(display, False);
        ScreenPicture picture = desktop.Capture();
        int shown = 0;
        for (const auto& p : pushed) {
            EXPECT_EQ(Others(picture, p.rect, p.colour), 0)
                << "rectangle at " << p.rect.left << "," << p.rect.top << " is not what was pushed";
            shown += (p.rect.right - p.rect.left) * (p.rect.bottom - p.rect.top);
        }
        EXPECT_EQ(Others(picture, all, white), shown) << "pixels outside the pushed rectangles changed";
        // The window loses its pixels (an exposure): the repaint brings all of them back as the
        // memory holds them now (the unpushed part too), not only those of the push before.
        XClearWindow(display, window);
        XSync(display, False);
        presenter->Repaint();
        presenter->Settle();
        XSync(display, False);
        picture = desktop.Capture();
        EXPECT_EQ(Others(picture, unpushed, 0), 0) << "the repaint is cut by the push before";
        EXPECT_EQ(Others(picture, all, white), shown + (unpushed.right - unpushed.left) * (unpushed.bottom - unpushed.top))
            << "the repaint is cut by the push before";
        // The next frame changes one rectangle, outside all of those: it shows whole, as if no
        // push had come before it.
        Fill(screen.view(), unpushed, 0x80C0E0);
        presenter->Push({unpushed});
        presenter->Settle();
        XSync(display, False);
        EXPECT_EQ(Others(desktop.Capture(), unpushed, 0x80C0E0), 0) << "a push of one rectangle is cut by the one before";
        presenter.reset();
        XCloseDisplay(display);
    }
}

// A window of depth 16: the pixels are converted, exactly, in every rectangle of a push and
// nowhere else, with shared memory and without.
TEST(X11Present, ConvertsEveryRectangleOfAPushAtDepth16) {
    if (!Desktop::ToolsInstalled()) GTEST_SKIP() << "needs Xvfb";
    const std::vector<std::string> screen = {"-screen", "0", "320x240x16"};
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "MIT-SHM" : "without MIT-SHM");
        std::vector<std::string> server = screen;
        if (!shared) server.insert(server.end(), {"-extension", "MIT-SHM"});
        Desktop desktop(kWidth, kHeight, server);
        ASSERT_TRUE(desktop.Ready());
        Display* display = XOpenDisplay(desktop.displayName().c_str());
        ASSERT_TRUE(display);
        ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), 16);
        unsigned long window = desktop.CreateWindow(0, 0, kWidth, kHeight, 0, true);
        X11ScreenMemory memory(kWidth, kHeight);
        auto presenter = X11Presenter::Create(display, window, memory);
        ASSERT_TRUE(presenter);
        // Every pixel a colour of its own, so that a pixel out of place or a channel mixed up shows.
        const SurfaceView& view = memory.view();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) view.Row(y)[x] = (uint32_t)(x * 7 % 256) << 16 | (uint32_t)(y * 5 % 256) << 8 | (uint32_t)((x + y) % 256);
        // Several separate rectangles in one push, one of them reaching past the edge; the rest
        // of the window stays black.
        const std::vector<RECT> rects = {{3, 5, 70, 41}, {101, 7, 102, 200}, {150, 120, 400, 300}, {0, 230, 60, 240}};
        presenter->Push(rects);
        presenter->Settle();
        XSync(display, False);
        XImage* image = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        ASSERT_TRUE(image);
        int wrong = 0, first = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                bool inside = false;
                for (const RECT& r : rects) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                uint32_t c = view.Row(y)[x];
                unsigned long want = inside ? ((c >> 19 & 0x1F) << 11 | (c >> 10 & 0x3F) << 5 | (c >> 3 & 0x1F)) : 0;
                if (XGetPixel(image, x, y) != want && wrong++ == 0) first = y * kWidth + x;
            }
        EXPECT_EQ(wrong, 0) << "first at (" << first % kWidth << ", " << first / kWidth << ")";
        XDestroyImage(image);
        presenter.reset();
        XCloseDisplay(display);
    }
}

}  // namespace
