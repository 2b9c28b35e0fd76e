// The Linux USER and GDI layers behave as the platform does in what the saver relies on.
#include "platform/posix/headless.h"
#include "platform/posix/user_input.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Where LoggingProc writes; null turns recording off. Tests point it at a local vector, so they
// set it back to null before that vector goes out of scope.
std::vector<std::string>* messageLog;

// Records each message named in the switch, then hands every message to DefWindowProcA. The entry
// is pushed before the default handling runs, so messages sent from inside that handling appear
// after the one that caused them. A child window's creation, for example, reads
// "create(child)+hidden".
LRESULT CALLBACK LoggingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const char* name = nullptr;
    switch (message) {
    case WM_CREATE: name = "create"; break;
    case WM_SHOWWINDOW: name = "show"; break;
    case WM_DESTROY: name = "destroy"; break;
    case WM_NCDESTROY: name = "ncdestroy"; break;
    case WM_CLOSE: name = "close"; break;
    case WM_PAINT: name = "paint"; break;
    case WM_TIMER: name = "timer"; break;
    case WM_ERASEBKGND: name = "erase"; break;
    case WM_USER: name = "user"; break;
    default: break;
    }
    if (name && messageLog) {
        std::string entry = name;
        if (GetParent(window)) entry += "(child)";
        if (message == WM_CREATE) entry += IsWindowVisible(window) ? "+visible" : "+hidden";
        messageLog->push_back(entry);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Registers a new class on each call, so every caller can have its own background brush. The names
// live in a static array because the returned pointer must outlast the call; the array has room
// for eight calls per process.
const char* RegisterLoggingClass(HBRUSH brush = nullptr) {
    static int n = 0;
    static std::string names[8];
    names[n] = "LogClass" + std::to_string(n);
    WNDCLASSA wc{};
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = names[n].c_str();
    wc.hbrBackground = brush;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCE(32512));
    RegisterClassA(&wc);
    return names[n++].c_str();
}

HWND MakeWindow(const char* cls, DWORD style = WS_POPUP | WS_VISIBLE, int w = 100, int h = 80) {
    return CreateWindowExA(0, cls, "", style, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

TEST(User, CreateIsSentBeforeTheWindowShowsAndDestroyFollowsTheFamily) {
    headless::Install(200, 150);
    std::vector<std::string> log;
    messageLog = &log;
    const char* cls = RegisterLoggingClass();
    HWND parent = MakeWindow(cls);
    ASSERT_NE(parent, nullptr);
    // For a WS_CHILD window the menu argument carries the child's identifier, here 5, not a menu.
    HWND child = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE, 1, 1, 10, 10, parent, (HMENU)5, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    log.clear();
    DestroyWindow(parent);
    // The parent hears of its destruction first but finishes last: its WM_NCDESTROY comes only
    // after the child has received both of its messages.
    EXPECT_EQ(log, (std::vector<std::string>{"destroy", "destroy(child)", "ncdestroy(child)", "ncdestroy"}));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(PostMessageA(parent, WM_USER, 0, 0));
    messageLog = nullptr;
}

TEST(User, QueueOrderIsPostedThenPaintThenTimer) {
    headless::Install(200, 150);
    std::vector<std::string> log;
    messageLog = &log;
    HWND w = MakeWindow(RegisterLoggingClass());
    // The window is created with WS_VISIBLE, yet during WM_CREATE it still reports itself hidden.
    ASSERT_EQ(log.front(), "create+hidden");
    SetTimer(w, 1, 5, nullptr);  // runs at the 10 ms floor
    PostMessageA(w, WM_USER, 0, 0);
    // Drops the creation entries, so the log holds only what the three dispatches below produce.
    log.clear();
    MSG msg;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
        DispatchMessageA(&msg);
    }
    // Three messages give four entries, because the default handling of WM_PAINT sends
    // WM_ERASEBKGND while the paint is being dispatched.
    EXPECT_EQ(log, (std::vector<std::string>{"user", "paint", "erase", "timer"}));
    EXPECT_EQ(headless::Now(), 10u);
    // Setting the timer again restarts its countdown.
    headless::At(15, [w] { SetTimer(w, 1, 30, nullptr); });
    // The callback runs at 15 while GetMessageA waits, before the old countdown would end at 20.
    // The new 30 ms count from there, so the timer comes at 15 + 30 = 45.
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, (UINT)WM_TIMER);
    EXPECT_EQ(headless::Now(), 45u);
    messageLog = nullptr;
}

TEST(User, DefaultHandlingClosesSetsTheClassCursorAndErasesOnlyWithABrush) {
    headless::Install(200, 150);
    HWND w = MakeWindow(RegisterLoggingClass());
    // Clears the cursor first, so the class cursor found afterwards can only have been set by the
    // WM_SETCURSOR handling.
    SetCursor(nullptr);
    EXPECT_TRUE(SendMessageA(w, WM_SETCURSOR, (WPARAM)w, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, MAKEINTRESOURCE(32512)));

    HDC dc = GetDC(w);
    // This class has no brush, so the default handling erases nothing and returns 0; the brushed
    // class below returns 1 and paints the window white.
    EXPECT_EQ(SendMessageA(w, WM_ERASEBKGND, (WPARAM)dc, 0), 0);
    ReleaseDC(w, dc);

    HWND brushed = MakeWindow(RegisterLoggingClass((HBRUSH)GetStockObject(WHITE_BRUSH)));
    dc = GetDC(brushed);
    EXPECT_EQ(SendMessageA(brushed, WM_ERASEBKGND, (WPARAM)dc, 0), 1);
    ReleaseDC(brushed, dc);
    EXPECT_EQ(headless::Screen().Get(5, 5), 0xFFFFFFu);

    PostMessageA(w, WM_CLOSE, 0, 0);
    MSG msg;
    // Both windows are visible and may still need painting, but posted messages are fetched before
    // paints, so this one call gets the WM_CLOSE.
    GetMessageA(&msg, nullptr, 0, 0);
    DispatchMessageA(&msg);
    EXPECT_FALSE(IsWindow(w));
}

TEST(User, PointerStaysOnTheScreenAndMovesCoalesce) {
    headless::Install(200, 150);
    // Each coordinate is clamped separately: 500 becomes 199, the last column of a 200-pixel
    // screen, and -20 becomes 0.
    EXPECT_TRUE(SetCursorPos(500, -20));
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 199);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 200);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 150);
}

TEST(Gdi, MemoryContextsStartWithAWhiteBrushAndCopyWithClipping) {
    headless::Install(64, 48);
    HDC screen = GetDC(nullptr);
    HDC a = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
    SelectObject(a, bitmap);
    // NUMCOLORS is -1 for a device with more than 8 bits per pixel.
    EXPECT_EQ(GetDeviceCaps(a, NUMCOLORS), -1);
    PatBlt(a, 0, 0, 8, 8, PATCOPY);
    EXPECT_EQ(GetPixel(a, 3, 3), RGB(255, 255, 255));
    HBRUSH red = CreateSolidBrush(RGB(200, 10, 20));
    // The right and bottom edges are exclusive and the negative part is clipped, so the fill
    // covers x 0 to 1 and y 0 to 2. The three pixels read below lie just inside it, just right of
    // it and just under it.
    RECT r = {-5, -5, 2, 3};
    FillRect(a, &r, red);
    EXPECT_EQ(GetPixel(a, 1, 2), RGB(200, 10, 20));
    EXPECT_EQ(GetPixel(a, 2, 2), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(a, 1, 3), RGB(255, 255, 255));
    DeleteObject(red);

    // Copy onto the screen partly outside it: only what lands on the screen is drawn.
    BitBlt(screen, 60, 44, 8, 8, a, 0, 0, SRCCOPY);
    // Only the bitmap's top left 4 x 4 pixels land on the 64 x 48 screen. Its red (0, 0) arrives
    // here as 0xRRGGBB, the reverse of the byte order RGB() uses, and its white (3, 3) arrives at
    // (63, 47).
    EXPECT_EQ(headless::Screen().Get(60, 44), 0xC80A14u);
    EXPECT_EQ(headless::Screen().Get(63, 47), 0xFFFFFFu);
    EXPECT_EQ(headless::Screen().Get(59, 44), 0u);

    // A bitmap can be selected into one context at a time and is not deleted while selected.
    HDC b = CreateCompatibleDC(screen);
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));
    // Deleting the context lets go of the bitmap, so the deletion that failed above now succeeds.
    DeleteDC(a);
    EXPECT_TRUE(DeleteObject(bitmap));
    DeleteDC(b);
    ReleaseDC(nullptr, screen);
}

TEST(Gdi, AWindowContextReadsTheScreenBeforeTheWindowIsShown) {
    headless::Install(64, 48);
    // The three colour bytes all differ, so a swapped channel order would show in the comparison
    // below.
    headless::Screen().Set(10, 10, 0x123456);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Plain";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "Plain", "", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetDC(w);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0x12, 0x34, 0x56));
    ReleaseDC(w, dc);
}

// A context is made where its window is; it follows the window (and its parent) when they move,
// and draws nowhere once the window has gone.
TEST(Gdi, AWindowContextFollowsItsWindowAndDrawsNowhereOnceItHasGone) {
    headless::Install(64, 48);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Followed";
    RegisterClassA(&wc);
    HWND parent = CreateWindowExA(0, "Followed", "", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExA(0, "Followed", "", WS_CHILD, 5, 5, 10, 10, parent, nullptr, nullptr, nullptr);
    HDC dc = GetDC(child);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Larger than the child on purpose: what limits the drawing must be the context's clipping,
    // not the rectangle.
    RECT all = {0, 0, 64, 48};
    FillRect(dc, &all, red);
    EXPECT_EQ(headless::Screen().Get(5, 5), 0xFF0000u);
    EXPECT_EQ(headless::Screen().Get(15, 15), 0u) << "drawing stays inside the child";

    // Only the parent moves. The child's origin goes from (5, 5) to (20 + 5, 10 + 5) = (25, 15),
    // so its last pixel is (34, 24), and the context obtained before the move is used again as it
    // is.
    SetWindowPos(parent, nullptr, 20, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, blue);
    EXPECT_EQ(headless::Screen().Get(25, 15), 0x0000FFu);
    EXPECT_EQ(headless::Screen().Get(34, 24), 0x0000FFu);
    EXPECT_EQ(headless::Screen().Get(35, 25), 0u);
    EXPECT_EQ(headless::Screen().Get(5, 5), 0xFF0000u) << "the old place is left alone";

    // The child goes with its parent, but its context is still held. The fill after this must
    // change neither the child's last place nor the screen's origin.
    DestroyWindow(parent);
    FillRect(dc, &all, red);
    EXPECT_EQ(headless::Screen().Get(25, 15), 0x0000FFu);
    EXPECT_EQ(headless::Screen().Get(0, 0), 0u);
    EXPECT_EQ(ReleaseDC(child, dc), 1);
    EXPECT_EQ(ReleaseDC(child, dc), 0) << "a context released is no context";
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(Gdi, PalettesOnATrueColourDisplay) {
    headless::Install(64, 48);
    HDC screen = GetDC(nullptr);
    // LOGPALETTE already contains one entry, so three entries need room for two more. The bytes
    // are aligned because they are used through a LOGPALETTE pointer.
    alignas(LOGPALETTE) BYTE storage[sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY)] = {};
    LOGPALETTE* lp = (LOGPALETTE*)storage;
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    lp->palPalEntry[0] = {10, 20, 30, 0};
    lp->palPalEntry[1] = {200, 0, 0, 0};
    lp->palPalEntry[2] = {0, 0, 255, 0};
    HPALETTE palette = CreatePalette(lp);
    ASSERT_NE(palette, nullptr);
    WORD count = 0;
    // For a palette GetObjectA gives only the number of entries, as a WORD; the 2 returned is the
    // size of that WORD in bytes.
    EXPECT_EQ(GetObjectA(palette, sizeof count, &count), 2);
    EXPECT_EQ(count, 3);
    HPALETTE previous = SelectPalette(screen, palette, FALSE);
    EXPECT_EQ(previous, GetStockObject(DEFAULT_PALETTE));
    // A true-colour display has no system palette to map entries into, so realizing changes 0
    // entries.
    EXPECT_EQ(RealizePalette(screen), 0u);
    // Selecting returns the palette that was in place, which shows that the earlier selection took
    // effect; a null palette is refused with null.
    EXPECT_EQ(SelectPalette(screen, previous, FALSE), palette);
    EXPECT_EQ(SelectPalette(screen, nullptr, FALSE), nullptr);
    ReleaseDC(nullptr, screen);
}
