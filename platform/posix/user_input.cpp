// USER on Linux: input and the pointer: the pointer's position and shape, the input the back ends
// hand over, and the little else that input needs (metrics, the clipboard, the key state).
#include "backend.h"
#include "user_input.h"
#include "user_internal.h"
#include "user_state.h"

#include <stdlib.h>

#include <algorithm>

namespace posix_user {

// Keeps the pointer's position in the shared state and turns what a back end reports into queued
// messages. Moves and clicks go to the top-level window under the stored pointer, in that window's
// client coordinates; keys go to the focus window, or else the active one. The position is unknown
// until first needed, so the pointer functions call EnsureCursor before they read or change it.
// Window procedures do not run from the input functions: the message loop delivers the entries
// later.
void EnsureCursor() {
    auto& s = S();
    if (!s.cursorKnown) {
        SurfaceView screen = CurrentBackend().Screen();
        s.cursor = {screen.width / 2, screen.height / 2};
        s.cursorKnown = true;
    }
}

// Packs x in the low word and y in the high word. The casts keep the low 16 bits, so a point left
// of or above the window survives as a negative short: pointer x 90 against a window at 100 gives
// -10, packed as 0xFFF6.
LPARAM ClientPoint(HWND window, POINT screen) {
    RECT r = PosixWindowScreenRect(window);
    return MAKELPARAM((WORD)(short)(screen.x - r.left), (WORD)(short)(screen.y - r.top));
}

void QueuePointerMove() {
    auto& s = S();
    HWND target = TopLevelAt(s.cursor);
    if (target) QueueInput(target, WM_MOUSEMOVE, 0, ClientPoint(target, s.cursor));
}

}  // namespace posix_user

using namespace posix_user;

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return CurrentBackend().Screen().width;
    case SM_CYSCREEN:
        return CurrentBackend().Screen().height;
    default:
        return 0;
    }
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    EnsureCursor();
    // The display's own answer where it has one: another client may have moved the pointer
    // without this process seeing a single motion (a grab), as the platform reads it live too.
    POINT live;
    // The live position is clamped and returned but not stored, so the next PosixPointerInput
    // still compares against the old position and queues its move.
    if (CurrentBackend().LivePointer(&live)) {
        SurfaceView screen = CurrentBackend().Screen();
        live.x = std::max(0, std::min<int>(live.x, screen.width - 1));
        live.y = std::max(0, std::min<int>(live.y, screen.height - 1));
        *point = live;
        return TRUE;
    }
    *point = S().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    EnsureCursor();
    SurfaceView screen = CurrentBackend().Screen();
    // The pointer stays on the screen.
    x = std::max(0, std::min(x, screen.width - 1));
    y = std::max(0, std::min(y, screen.height - 1));
    auto& s = S();
    if (s.cursor.x == x && s.cursor.y == y) return TRUE;
    // Stored before the back end is told: if the display reports this same position back,
    // PosixPointerInput finds it equal and queues no second move.
    s.cursor = {x, y};
    CurrentBackend().PointerMoved(x, y);
    QueuePointerMove();
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = S().currentCursor;
    S().currentCursor = cursor;
    // A null cursor and the transparent resource cursor both hide the pointer.
    CurrentBackend().PointerVisible(cursor != nullptr && !PosixCursorIsTransparent(cursor));
    return previous;
}

HCURSOR GetCursor(void) { return S().currentCursor; }

namespace {
// Resource cursors and icons are tokens: the resource id, tagged. Cursor 101 is the transparent
// cursor of the resources (AND mask all ones, XOR mask all zeros).
constexpr uintptr_t kCursorTag = 0x7C000000;
constexpr uintptr_t kIconTag = 0x7D000000;
}  // namespace

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    // Only integer resource ids are accepted. They fit in 16 bits, below the tag's bits, so id 101
    // (0x65) becomes 0x7C000065 and a cursor token never equals an icon token.
    if (!IS_INTRESOURCE(name)) return nullptr;
    return (HCURSOR)(kCursorTag | (uintptr_t)name);
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    return (HICON)(kIconTag | (uintptr_t)name);
}

bool PosixCursorIsTransparent(HCURSOR cursor) { return (uintptr_t)cursor == (kCursorTag | 101); }

BOOL OpenClipboard(HWND owner) {
    auto& s = S();
    // The owner that holds the clipboard may open it again; a different one is refused.
    if (s.clipboardOpen && s.clipboardOwner != owner) return FALSE;
    s.clipboardOpen = true;
    s.clipboardOwner = owner;
    return TRUE;
}

short GetKeyState(int) { return 0; }

// --- input from the back ends ---------------------------------------------------------------------

HWND PosixInputWindow() {
    auto& s = S();
    if (s.active && IsWindow(s.active)) return s.active;
    return nullptr;
}

void PosixPointerInput(int x, int y) {
    EnsureCursor();
    SurfaceView screen = CurrentBackend().Screen();
    x = std::max(0, std::min(x, screen.width - 1));
    y = std::max(0, std::min(y, screen.height - 1));
    auto& s = S();
    // A report without movement queues nothing. PointerMoved is not called here, because this move
    // came from the display.
    if (s.cursor.x == x && s.cursor.y == y) return;
    s.cursor = {x, y};
    QueuePointerMove();
}

void PosixButtonInput(int button, bool down) {
    EnsureCursor();
    auto& s = S();
    HWND target = TopLevelAt(s.cursor);
    if (!target) return;
    static const UINT downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT ups[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static const WPARAM keys[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
    // The button number indexes the three tables below, so others are dropped first.
    if (button < 0 || button > 2) return;
    UINT message = down ? downs[button] : ups[button];
    if (down) {
        uint64_t now = CurrentBackend().NowMs();
        WindowRec* w = PosixWindow(target);
        // A double click needs a class that asks for it, the same button, at most 500 ms and at
        // most 2 pixels on each axis since the last press.
        bool dbl = w && (w->classStyle & CS_DBLCLKS) && s.lastClickMessage == message &&
                   now - s.lastClickTime <= 500 && std::abs(s.lastClickPos.x - s.cursor.x) <= 2 &&
                   std::abs(s.lastClickPos.y - s.cursor.y) <= 2;
        if (dbl) {
            message = message + 2;  // the DBLCLK message follows the UP message
            // Forgetting the press makes a third quick click start a new pair instead of a second
            // double click.
            s.lastClickMessage = 0;
        } else {
            s.lastClickMessage = downs[button];
            s.lastClickTime = now;
            s.lastClickPos = s.cursor;
        }
    }
    QueueInput(target, message, down ? keys[button] : 0, ClientPoint(target, s.cursor));
}

void PosixKeyInput(int virtualKey, bool down, bool alt) {
    HWND target = S().focus && IsWindow(S().focus) ? S().focus : PosixInputWindow();
    if (!target) return;
    // Alt itself, F10 (VK_F1 + 9) and any key pressed with Alt are system keys.
    bool sys = alt || virtualKey == VK_MENU || virtualKey == VK_F1 + 9;
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Bit 0 is a repeat count of 1, bit 29 says Alt is held, and bits 30 and 31 mark a release.
    LPARAM lParam = 1 | (alt ? (1 << 29) : 0) | (down ? 0 : (3u << 30));
    QueueInput(target, message, (WPARAM)virtualKey, lParam);
}

void PosixFocusInput(bool active) {
    auto& s = S();
    if (active) {
        for (auto& [h, w] : s.windows)
            if (IsTopLevel(w.get()) && w->visible && !w->destroying) {
                QueueInput(h, WM_ACTIVATEAPP, TRUE, 0, true);
                QueueInput(h, WM_NCACTIVATE, TRUE, 0, true);
                QueueInput(h, WM_ACTIVATE, WA_ACTIVE, 0, true);
                // The state changes at once, while the three messages wait their turn in the
                // queue. Only the first visible top-level window in handle order is activated.
                s.active = s.focus = h;
                break;
            }
        return;
    }
    HWND window = s.active;
    if (!window) return;
    QueueInput(window, WM_NCACTIVATE, FALSE, 0, true);
    QueueInput(window, WM_ACTIVATE, WA_INACTIVE, 0, true);
    QueueInput(window, WM_ACTIVATEAPP, FALSE, 0, true);
    QueueInput(window, WM_KILLFOCUS, 0, 0, true);
    s.active = nullptr;
    s.focus = nullptr;
}

void PosixCloseInput() {
    if (HWND window = PosixInputWindow()) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}
