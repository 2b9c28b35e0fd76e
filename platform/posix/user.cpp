// USER on Linux: windows, the message queue, painting and timers.
// Messages come one at a time in the platform's order: posted messages, then input, then the quit
// request, then paints, then timers.
#include "backend.h"
#include "gdi_internal.h"
#include "state.h"
#include "user_input.h"
#include "user_internal.h"
#include "user_state.h"
#include "win32/kernel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

namespace posix_user {

// Keeps the windows, message queues and timers of one process in the state that S() returns.
// Windows are records found by handle; SendMessageA calls a window's procedure at once, while
// posted messages and input wait in S() until GetMessageA or PeekMessageA takes them through
// NextMessage. Paints and timers are not queued: NextMessage derives them from the invalid flags
// and due times. A procedure may destroy windows or start a nested loop, so a WindowRec pointer
// has to be looked up again after a message is sent. Creation, showing and destruction send their
// messages in a fixed order.
UserState& S() { return Platform().user.Get(); }

// Puts the pointer in the middle of the screen the first time a position is needed. Once
// cursorKnown is set, the stored position is left alone.
void EnsureCursor() {
    auto& s = S();
    if (!s.cursorKnown) {
        SurfaceView screen = CurrentBackend().Screen();
        s.cursor = {screen.width / 2, screen.height / 2};
        s.cursorKnown = true;
    }
}

// A null record is not top level. A window with an owner but without WS_CHILD is, and its
// rectangle is in screen coordinates.
bool IsTopLevel(const WindowRec* w) { return w && !(w->style & WS_CHILD); }

// The visible top-level window under a screen point, topmost first (the newest counts as topmost).
HWND TopLevelAt(POINT p) {
    HWND best = nullptr;
    bool bestTopmost = false;
    for (auto& [h, w] : S().windows) {
        if (!IsTopLevel(w.get()) || !w->visible || w->destroying) continue;
        // The right and bottom edges lie outside the window: one with left 0 and right 100 is hit
        // at x = 99 but not at x = 100.
        if (p.x < w->rect.left || p.x >= w->rect.right || p.y < w->rect.top || p.y >= w->rect.bottom) continue;
        bool topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
        // A later window replaces the best one so far, except that a plain window never replaces a
        // WS_EX_TOPMOST one. With topmost A visited first and plain B second, A stays; with two
        // topmost windows the second wins.
        if (!best || topmost || !bestTopmost) {
            best = h;
            bestTopmost = topmost;
        }
    }
    return best;
}

// With `send` set, NextMessage hands the entry straight to the window procedure and never returns
// it from the message loop. A null window drops the input.
void QueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool send) {
    if (!window) return;
    auto& s = S();
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = (DWORD)CurrentBackend().NowMs();
    msg.pt = s.cursor;
    // Only the last entry is looked at, so order against other input is kept: two moves in a row
    // leave one entry with the newer point, but move, button down, move stays three entries.
    if (message == WM_MOUSEMOVE && !s.input.empty() && !s.input.back().send &&
        s.input.back().msg.message == WM_MOUSEMOVE && s.input.back().msg.hwnd == window) {
        s.input.back().msg = msg;  // pointer moves coalesce, as on the platform
        return;
    }
    s.input.push_back({msg, send});
}

// The casts through short keep negative offsets in 16 bits. With the pointer at x = 5 and the
// window's left edge at 20, the offset -15 travels as 0xFFF1, which a receiver that reads a signed
// word turns back into -15.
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

namespace {

// Class names compare without regard to case, so "Button" and "BUTTON" are the same class. The
// name must not be null; callers check that first.
const ClassRec* FindClass(LPCSTR name) {
    for (auto& c : S().classes)
        if (strcasecmp(c.name.c_str(), name) == 0) return &c;
    return nullptr;
}

// Active window and focus are set before the first message, so a handler that asks for them sees
// the new state, and one that activates the same window again returns at the check above instead
// of recursing.
void Activate(HWND window) {
    auto& s = S();
    if (s.active == window) return;
    s.active = window;
    s.focus = window;
    SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
    SendMessageA(window, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    SendMessageA(window, WM_SETFOCUS, 0, 0);
}

// Does its work only on the change from hidden to visible. The caller sets the WS_VISIBLE style
// bit; this sets the `visible` flag, on which painting and hit testing depend.
void Show(WindowRec* w) {
    if (w->visible) return;
    w->visible = true;
    SendMessageA(w->handle, WM_SHOWWINDOW, TRUE, 0);
    if (!PosixWindow(w->handle)) return;
    // The whole client area becomes due for painting with its background erased. Nothing is
    // painted here; NextMessage produces the WM_PAINT later, or UpdateWindow sends it.
    w->invalid = true;
    w->erase = true;
    w->update = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    if (IsTopLevel(w)) {
        CurrentBackend().WindowShown(w->handle, w->rect);
        if (!(w->style & WS_DISABLED)) Activate(w->handle);
        // A window that appears under the pointer gets a pointer move, as on the platform.
        EnsureCursor();
        QueuePointerMove();
    }
}

// Clears out what still names a window that is going away. A timer left behind would come due
// again and again for a handle nobody answers. Messages posted with a null window are kept.
void DropMessagesFor(HWND window) {
    auto& s = S();
    s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(), [&](const MSG& m) { return m.hwnd == window; }),
                   s.posted.end());
    s.input.erase(std::remove_if(s.input.begin(), s.input.end(), [&](const QueuedInput& q) { return q.msg.hwnd == window; }),
                  s.input.end());
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [&](const TimerRec& t) { return t.window == window; }),
                   s.timers.end());
}

// WM_DESTROY goes from the top down: the parent hears it while its children still exist. The
// record is looked up again after the message, and the child list is copied because handlers may
// change it.
void SendDestroy(HWND window) {
    WindowRec* w = PosixWindow(window);
    if (!w) return;
    SendMessageA(window, WM_DESTROY, 0, 0);
    w = PosixWindow(window);
    if (!w) return;
    std::vector<HWND> children = w->children;
    for (HWND child : children) SendDestroy(child);
}

// WM_NCDESTROY goes from the bottom up, and each record is erased right after its own message, so
// a window can still be looked up while it handles this last one.
void SendNcDestroy(HWND window) {
    WindowRec* w = PosixWindow(window);
    if (!w) return;
    // The copy is needed: each child removes itself from this list during its own call, which
    // would upset a loop over the list itself.
    std::vector<HWND> children = w->children;
    for (HWND child : children) SendNcDestroy(child);
    SendMessageA(window, WM_NCDESTROY, 0, 0);
    auto& s = S();
    if (WindowRec* parent = PosixWindow(w->parent)) {
        auto& c = parent->children;
        c.erase(std::remove(c.begin(), c.end(), window), c.end());
    }
    // This comes after WM_NCDESTROY, so that messages the handler posted to its own window, or
    // timers it set, go as well.
    DropMessagesFor(window);
    // Activation and focus are not handed to another window; both stay null until something sets
    // them.
    if (s.active == window) s.active = nullptr;
    if (s.focus == window) s.focus = nullptr;
    s.windows.erase(window);
}

// A window counts as long as its invalid flag is set. Nothing is taken from a queue, so WM_PAINT
// comes back until BeginPaint or ValidateRect clears the flag, and timers wait behind it
// meanwhile.
HWND FirstInvalidWindow() {
    for (auto& [h, w] : S().windows)
        if (w->invalid && w->visible && !w->destroying) return h;
    return nullptr;
}

// Of two timers due at the same moment the one earlier in the list wins. The pointer leads into
// the list, so it must not be kept across SetTimer, KillTimer or the destruction of a window.
TimerRec* EarliestTimer() {
    TimerRec* best = nullptr;
    for (auto& t : S().timers)
        if (!best || t.due < best->due) best = &t;
    return best;
}

// One message, or false when there is none and `wait` is false. A false result with `quit`
// set means WM_QUIT.
bool NextMessage(MSG* msg, bool wait, bool remove) {
    auto& s = S();
    for (;;) {
        if (!s.posted.empty()) {
            *msg = s.posted.front();
            if (remove) s.posted.pop_front();
            return true;
        }
        // Input comes before paints and timers, so what has arrived is read on every pass.
        CurrentBackend().Poll();
        // These entries are delivered here even when the caller only peeks. Each one is copied and
        // popped before the call, because its handler may run a message loop of its own and would
        // otherwise meet the same entry again.
        while (!s.input.empty() && s.input.front().send) {
            QueuedInput q = s.input.front();
            s.input.pop_front();
            if (IsWindow(q.msg.hwnd)) SendMessageA(q.msg.hwnd, q.msg.message, q.msg.wParam, q.msg.lParam);
        }
        if (!s.input.empty()) {
            *msg = s.input.front().msg;
            // A peek that leaves the message in place also skips WM_SETCURSOR, which is sent once
            // the message is really taken.
            if (!remove) return true;
            s.input.pop_front();
            UINT m = msg->message;
            if (m == WM_MOUSEMOVE || (m >= WM_LBUTTONDOWN && m <= WM_MBUTTONDBLCLK)) {
                // The platform asks the window for its pointer shape before each pointer message.
                if (IsWindow(msg->hwnd)) SendMessageA(msg->hwnd, WM_SETCURSOR, (WPARAM)msg->hwnd, MAKELPARAM(HTCLIENT, m));
            }
            // The WM_SETCURSOR handler may have destroyed the window. The message is then dropped
            // and the search starts again.
            if (!IsWindow(msg->hwnd)) continue;
            return true;
        }
        // The quit request is a flag, not a queue entry, so it is seen only when posted messages
        // and input have run out. A peek without removal leaves it set.
        if (s.quitPending) {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = (WPARAM)s.quitCode;
            if (remove) s.quitPending = false;
            return true;
        }
        if (HWND w = FirstInvalidWindow()) {
            *msg = MSG{};
            msg->hwnd = w;
            msg->message = WM_PAINT;
            return true;
        }
        uint64_t now = CurrentBackend().NowMs();
        if (TimerRec* t = EarliestTimer(); t && t->due <= now) {
            *msg = MSG{};
            msg->hwnd = t->window;
            msg->message = WM_TIMER;
            msg->wParam = t->id;
            msg->lParam = (LPARAM)t->proc;
            msg->time = (DWORD)now;
            // The next due time counts from now, not from the missed one, so a slow program does
            // not collect a backlog. With a period of 100, a timer due at 1000 but taken at 1350
            // comes next at 1450, with one message for the whole gap.
            if (remove) t->due = now + t->period;
            return true;
        }
        if (!wait) {
            // Let the back end deliver what has arrived without blocking.
            CurrentBackend().Wait(true, now);
            // Only posted messages and input are checked after the wait. If either has arrived,
            // another full pass picks it up in the usual order.
            if (s.posted.empty() && s.input.empty()) return false;
            continue;
        }
        // The earliest timer gives the wait its deadline; without timers there is none. When the
        // back end reports false, a WM_QUIT with code -1 is made up on the spot, so GetMessageA
        // returns FALSE and the caller's loop ends instead of spinning.
        TimerRec* t = EarliestTimer();
        if (!CurrentBackend().Wait(t != nullptr, t ? t->due : 0)) {
            fprintf(stderr, "chibisaver: the message loop has nothing left to wait for\n");
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = (WPARAM)-1;
            return true;
        }
    }
}

}  // namespace

// Returns null for null, unknown and destroyed handles, which is how the functions here test a
// handle. Records are held by unique_ptr, so adding or removing other windows does not move them;
// a pointer dies only with its own window.
WindowRec* PosixWindow(HWND window) {
    auto& w = S().windows;
    auto it = w.find(window);
    return it == w.end() ? nullptr : it->second.get();
}

// Copies the prototype and sends no messages; the callers do that. The new window joins its
// parent's child list whether or not it has WS_CHILD, so an owned dialog is also reached when its
// owner is destroyed.
HWND PosixCreateWindowRecord(const WindowRec& prototype) {
    auto& s = S();
    // Handles are not used again within the process: an object that an earlier platform's window
    // left behind (a framework window object) never answers for a new window.
    static uintptr_t lastHandle = 0x10010;
    // Being static, the counter outlives the user state. The first handle is 0x10014, the next
    // 0x10018.
    HWND handle = (HWND)(lastHandle += 4);
    auto rec = std::make_unique<WindowRec>(prototype);
    rec->handle = handle;
    if (WindowRec* parent = PosixWindow(rec->parent)) parent->children.push_back(handle);
    s.windows[handle] = std::move(rec);
    return handle;
}

// A child's rectangle is relative to its parent, so the parents' origins are added up to and
// including the first top-level window. A child at left 10, in a child at 100, in a top-level
// window at 500, gives 610. A window without WS_CHILD gets no offset, even with an owner.
RECT PosixWindowScreenRect(HWND window) {
    WindowRec* w = PosixWindow(window);
    if (!w) return RECT{};
    RECT r = w->rect;
    for (WindowRec* p = PosixWindow(w->parent); p && (w->style & WS_CHILD); w = p, p = PosixWindow(p->parent)) {
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
        if (!(p->style & WS_CHILD)) break;
    }
    return r;
}

// Fails with 0 for a name that is already registered. Otherwise the result is 0xC000 plus the
// number of classes, 0xC001 for the first, so it is never mistaken for failure.
WORD RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || FindClass(wc->lpszClassName)) return 0;
    ClassRec c;
    c.wc = *wc;
    // Lookups go by this name; the pointer inside the stored WNDCLASSA is still the one the caller
    // passed.
    c.name = wc->lpszClassName;
    S().classes.push_back(c);
    return (WORD)(0xC000 + S().classes.size());
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR name, LPWNDCLASSA wc) {
    const ClassRec* c = name ? FindClass(name) : nullptr;
    if (!c) return FALSE;
    if (wc) *wc = c->wc;
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
    const ClassRec* c = className ? FindClass(className) : nullptr;
    if (!c) {
        SetLastError(1407);  // no such class
        return nullptr;
    }
    if ((style & WS_CHILD) && !PosixWindow(parent)) return nullptr;
    // The class values are copied into the window before its procedure runs, so the class pointer
    // is not needed once messages start.
    WindowRec proto;
    proto.className = c->name;
    proto.proc = c->wc.lpfnWndProc;
    // WS_VISIBLE is held back until creation has succeeded; Show then makes the window visible.
    // The procedure still sees the full style in the CREATESTRUCTA.
    proto.style = style & ~WS_VISIBLE;
    proto.exStyle = exStyle;
    proto.rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    proto.parent = parent;
    // For a child window the menu argument carries the control id; for others it is only passed on
    // in the CREATESTRUCTA.
    proto.id = (style & WS_CHILD) ? (int)(INT_PTR)menu : 0;
    proto.classStyle = c->wc.style;
    proto.cursor = c->wc.hCursor;
    proto.background = c->wc.hbrBackground;
    proto.text = title ? title : "";
    HWND window = PosixCreateWindowRecord(proto);

    CREATESTRUCTA cs{};
    cs.lpCreateParams = parameter;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = (LONG)style;
    cs.lpszName = title;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // Creation stops if WM_NCCREATE returns 0 or WM_CREATE returns -1. DestroyWindow then sends
    // the usual destroy messages, so a procedure must cope with them after a creation it refused
    // itself.
    if (!SendMessageA(window, WM_NCCREATE, 0, (LPARAM)&cs) || SendMessageA(window, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    if (WindowRec* w = PosixWindow(window)) {
        if (style & WS_VISIBLE) {
            w->style |= WS_VISIBLE;
            Show(w);
        }
    }
    // Showing the window ran its procedure again, which may have destroyed it, so the handle is
    // checked once more before it is returned.
    return PosixWindow(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window) {
    WindowRec* w = PosixWindow(window);
    if (!w || w->destroying) return FALSE;
    // Set before any message goes out: a handler that calls DestroyWindow on the same window gets
    // FALSE instead of starting a second round.
    w->destroying = true;
    if (w->visible && IsTopLevel(w)) CurrentBackend().WindowDestroyed(window);
    w->visible = false;
    SendDestroy(window);
    SendNcDestroy(window);
    return TRUE;
}

BOOL IsWindow(HWND window) { return PosixWindow(window) != nullptr; }

BOOL IsWindowVisible(HWND window) {
    WindowRec* w = PosixWindow(window);
    return w && w->visible;
}

// Any command but SW_HIDE simply shows the window. The result is the earlier visibility, not
// success. For the back end, hiding a top-level window is the same call as destroying it.
BOOL ShowWindow(HWND window, int command) {
    WindowRec* w = PosixWindow(window);
    if (!w) return FALSE;
    BOOL was = w->visible;
    if (command == SW_HIDE) {
        if (w->visible && IsTopLevel(w)) CurrentBackend().WindowDestroyed(window);
        w->visible = false;
        w->style &= ~WS_VISIBLE;
    } else {
        w->style |= WS_VISIBLE;
        Show(w);
    }
    return was;
}

// Sends WM_PAINT at once, past the queue and everything waiting in it, but only if something is
// due for painting.
BOOL UpdateWindow(HWND window) {
    WindowRec* w = PosixWindow(window);
    if (!w) return FALSE;
    if (w->invalid && w->visible) SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

HWND GetParent(HWND window) {
    WindowRec* w = PosixWindow(window);
    return w ? w->parent : nullptr;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    WindowRec* w = PosixWindow(window);
    if (!w || !rect) return FALSE;
    *rect = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    if (!PosixWindow(window) || !rect) return FALSE;
    *rect = PosixWindowScreenRect(window);
    return TRUE;
}

HWND GetActiveWindow(void) { return S().active; }

HWND SetActiveWindow(HWND window) {
    HWND previous = S().active;
    if (WindowRec* w = PosixWindow(window); w && IsTopLevel(w)) Activate(window);
    return previous;
}

HWND GetFocus(void) { return S().focus; }

HWND SetFocus(HWND window) {
    auto& s = S();
    HWND previous = s.focus;
    if (window && !IsWindow(window)) return nullptr;
    if (previous == window) return previous;
    // The old window is told first, while GetFocus still names it, and learns the new window from
    // wParam. The new window is told after the focus has moved.
    if (previous && IsWindow(previous)) SendMessageA(previous, WM_KILLFOCUS, (WPARAM)window, 0);
    s.focus = window;
    if (window) SendMessageA(window, WM_SETFOCUS, (WPARAM)previous, 0);
    return previous;
}

// The flag and the style bit change together because both are read: the controls test `enabled`,
// Show tests WS_DISABLED. The result tells whether the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable) {
    WindowRec* w = PosixWindow(window);
    if (!w) return FALSE;
    BOOL wasDisabled = !w->enabled;
    w->enabled = enable != FALSE;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    return wasDisabled;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRec* w = PosixWindow(window);
    if (!w) return 0;
    switch (message) {
    case WM_NCCREATE:
        // CreateWindowExA needs a nonzero answer here, or it destroys the new window.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETCURSOR:
        // A parent gets the first say over the pointer shape; the window's own cursor is used only
        // if the parent declines, and only over the client area.
        if (w->parent && (w->style & WS_CHILD) && SendMessageA(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        if (LOWORD(lParam) == HTCLIENT && w->cursor) {
            SetCursor(w->cursor);
            return TRUE;
        }
        return FALSE;
    case WM_ERASEBKGND:
        if (w->background) {
            RECT r;
            GetClientRect(window, &r);
            FillRect((HDC)wParam, &r, w->background);
            return 1;
        }
        // With no brush nothing is erased, and BeginPaint passes that on to the painter by setting
        // fErase.
        return 0;
    // An empty paint still has to run: BeginPaint clears the invalid flag, without which
    // NextMessage would return this WM_PAINT forever.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_NCACTIVATE:
        return TRUE;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved for the system and are masked off
        // before the comparison.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        // VK_F1 + 3 is F4, and bit 29 of lParam says Alt was down. The close request is posted, so
        // it runs after this key has been dealt with.
        if (wParam == VK_F1 + 3 && (lParam & (1 << 29))) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_GETTEXT: {
        if (!lParam || wParam == 0) return 0;
        // One byte is kept for the terminator. A buffer of 4 and the text "Hello" give "Hel" and a
        // result of 3; a buffer of 0 returns 0 and writes nothing.
        size_t n = std::min<size_t>(w->text.size(), wParam - 1);
        memcpy((char*)lParam, w->text.data(), n);
        ((char*)lParam)[n] = 0;
        return (LRESULT)n;
    }
    case WM_SETTEXT:
        w->text = lParam ? (const char*)lParam : "";
        return TRUE;
    default:
        return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

// The window and range filters are ignored: any message may come back. The loop in NextMessage
// blocks until there is one.
BOOL GetMessageA(LPMSG msg, HWND, UINT, UINT) {
    NextMessage(msg, true, true);
    return msg->message != WM_QUIT;
}

BOOL PeekMessageA(LPMSG msg, HWND, UINT, UINT, UINT remove) {
    return NextMessage(msg, false, (remove & PM_REMOVE) != 0);
}

// No character messages are made from keys on this platform.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    WindowRec* w = PosixWindow(msg->hwnd);
    if (!w) return 0;
    // A timer set with a procedure calls it directly and the window procedure does not see the
    // message. Without one, lParam is 0 and WM_TIMER takes the normal way below.
    if (msg->message == WM_TIMER && msg->lParam) {
        ((TIMERPROC)msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    return w->proc ? w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

// A null window is allowed; DispatchMessageA later ignores such a message, so the loop itself must
// look for it.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !IsWindow(window)) return FALSE;
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.pt = S().cursor;
    S().posted.push_back(msg);
    return TRUE;
}

// Calls the procedure directly, so the handler has finished when this returns. An unknown window
// or a missing procedure gives 0, which a caller cannot tell from an answer of 0.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRec* w = PosixWindow(window);
    if (!w || !w->proc) return 0;
    return w->proc(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    S().quitPending = true;
    S().quitCode = exitCode;
}

// A null rectangle means the whole client area. The request is clipped to that area first, and if
// nothing remains the window is not marked at all.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    WindowRec* w = PosixWindow(window);
    if (!w) return FALSE;
    RECT client = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    RECT r = rect ? *rect : client;
    r.left = std::max(r.left, client.left);
    r.top = std::max(r.top, client.top);
    r.right = std::min(r.right, client.right);
    r.bottom = std::min(r.bottom, client.bottom);
    if (r.left >= r.right || r.top >= r.bottom) return TRUE;
    // Only one rectangle is kept, the bounds of all requests: {0,0,10,10} and {20,20,30,30} become
    // {0,0,30,30}, including the space between them.
    if (w->invalid) {
        w->update.left = std::min(w->update.left, r.left);
        w->update.top = std::min(w->update.top, r.top);
        w->update.right = std::max(w->update.right, r.right);
        w->update.bottom = std::max(w->update.bottom, r.bottom);
    } else {
        w->update = r;
    }
    w->invalid = true;
    // Once asked for, erasing stays due until the next paint; a later request without it does not
    // take it back.
    if (erase) w->erase = true;
    return TRUE;
}

// The rectangle is ignored: the call clears the whole pending area and any pending erase.
BOOL ValidateRect(HWND window, const RECT*) {
    WindowRec* w = PosixWindow(window);
    if (!w) return FALSE;
    w->invalid = false;
    w->erase = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
    WindowRec* w = PosixWindow(window);
    if (!w || !w->invalid) {
        if (rect) *rect = RECT{};
        return FALSE;
    }
    if (rect) *rect = w->update;
    return TRUE;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    WindowRec* w = PosixWindow(window);
    if (!w || !paint) return nullptr;
    *paint = PAINTSTRUCT{};
    HDC dc = GdiCreateWindowDc(window);
    DcRec* rec = GdiDc(dc);
    RECT update = w->invalid ? w->update : RECT{};
    if (rec) {
        // Drawing through this context is limited to the update area. When nothing was invalid,
        // that rectangle is empty.
        rec->paintClip = true;
        rec->clipRect = update;
    }
    bool erase = w->erase;
    // Cleared before the background is erased, so an InvalidateRect from the erase handler counts
    // as new damage and leads to another paint.
    w->invalid = false;
    w->erase = false;
    paint->hdc = dc;
    paint->rcPaint = update;
    paint->fErase = FALSE;
    if (erase) paint->fErase = SendMessageA(window, WM_ERASEBKGND, (WPARAM)dc, 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (paint && paint->hdc) GdiDeleteWindowDc(paint->hdc);
    return TRUE;
}

// A null window is passed on to GDI, while a stale handle is refused. Unlike BeginPaint, this sets
// no clip to the update area and leaves the invalid flag alone.
HDC GetDC(HWND window) {
    if (window && !IsWindow(window)) return nullptr;
    return GdiCreateWindowDc(window);
}

int ReleaseDC(HWND, HDC dc) {
    if (!GdiDc(dc)) return 0;
    GdiDeleteWindowDc(dc);
    return 1;
}

HWND WindowFromDC(HDC dc) {
    DcRec* rec = GdiDc(dc);
    return rec ? rec->window : nullptr;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    if (!window || !IsWindow(window)) return 0;
    // Short periods are raised to the minimum, and long ones cut to the largest positive 32-bit
    // value.
    if (elapse < USER_TIMER_MINIMUM) elapse = USER_TIMER_MINIMUM;
    if (elapse > 0x7FFFFFFF) elapse = 0x7FFFFFFF;
    uint64_t due = CurrentBackend().NowMs() + elapse;
    for (auto& t : S().timers) {
        // Window and id together name a timer. Setting it again replaces its procedure and
        // restarts the period from now instead of adding a second one.
        if (t.window == window && t.id == id) {
            t.period = elapse;
            t.due = due;
            t.proc = procedure;
            return id;
        }
    }
    S().timers.push_back({window, id, elapse, due, procedure});
    return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    auto& t = S().timers;
    auto it = std::find_if(t.begin(), t.end(), [&](const TimerRec& r) { return r.window == window && r.id == id; });
    if (it == t.end()) return FALSE;
    t.erase(it);
    return TRUE;
}

LONG GetWindowLongA(HWND window, int index) {
    WindowRec* w = PosixWindow(window);
    if (!w) return 0;
    // Visibility is taken from the flag as well as the style, since dialog controls are created
    // with the flag already set. Indexes other than the style and the id answer 0.
    if (index == GWL_STYLE) return (LONG)(w->style | (w->visible ? WS_VISIBLE : 0));
    if (index == GWL_ID) return w->id;
    return 0;
}

// Text goes through messages, so a window procedure can see or replace the request; DefWindowProcA
// does the actual storing and copying.
BOOL SetWindowTextA(HWND window, LPCSTR text) { return (BOOL)SendMessageA(window, WM_SETTEXT, 0, (LPARAM)text); }

int GetWindowTextA(HWND window, LPSTR text, int size) {
    return (int)SendMessageA(window, WM_GETTEXT, (WPARAM)size, (LPARAM)text);
}
