// USER on Linux: window classes and windows: making and destroying them, showing, activation and
// focus, their rectangles, relations and text, and the default window procedure.
#include "backend.h"
#include "gdi_window_dc.h"
#include "state.h"
#include "user_internal.h"
#include "user_state.h"
#include "win32/gdi.h"
#include "win32/kernel.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <memory>

namespace posix_user {

// Keeps window classes and window records in one shared state and implements the window calls on
// top of it. Creation copies what it needs from the class into a record, sends WM_NCCREATE and
// WM_CREATE, and shows the window only if both succeed. Destruction makes two passes over the
// tree: WM_DESTROY from the parent down, then WM_NCDESTROY from the leaves up, erasing records as
// it goes. A window procedure can destroy windows while it handles a message, so a handle, checked
// through PosixWindow, is the lasting way to name a window and a WindowRec pointer is not.
UserState& S() { return Platform().user.Get(); }

// Goes by the WS_CHILD style and not by the parent field, so a popup with an owner still counts as
// top-level. Null does not.
bool IsTopLevel(const WindowRec* w) { return w && !(w->style & WS_CHILD); }

// The visible top-level window under a screen point, topmost first (the newest counts as topmost).
HWND TopLevelAt(POINT p) {
    HWND best = nullptr;
    bool bestTopmost = false;
    for (auto& [h, w] : S().windows) {
        if (!IsTopLevel(w.get()) || !w->visible || w->destroying) continue;
        // Right and bottom are exclusive: a window from 0 to 100 contains x 99 but not x 100.
        if (p.x < w->rect.left || p.x >= w->rect.right || p.y < w->rect.top || p.y >= w->rect.bottom) continue;
        bool topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
        // A later entry replaces the best so far unless the best is topmost and the later one is
        // not. Plain A, topmost B, plain C, met in that order, give B.
        if (!best || topmost || !bestTopmost) {
            best = h;
            bestTopmost = topmost;
        }
    }
    return best;
}

}  // namespace posix_user

using namespace posix_user;

namespace {

// Compares names without regard to case and needs a non-null name, which the callers check. The
// result points into the class list, so callers copy from it at once.
const ClassRec* FindClass(LPCSTR name) {
    for (auto& c : S().classes)
        if (strcasecmp(c.name.c_str(), name) == 0) return &c;
    return nullptr;
}

// The new state is stored before the first message, so a handler that asks for the active or focus
// window already sees this one, and a nested call for the same window returns at once.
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

void Show(WindowRec* w) {
    if (w->visible) return;
    w->visible = true;
    SendMessageA(w->handle, WM_SHOWWINDOW, TRUE, 0);
    if (!PosixWindow(w->handle)) return;
    w->invalid = true;
    w->erase = true;
    // The update area is in client coordinates and covers the whole window: left 100 and right 420
    // give 0 to 320.
    w->update = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    if (IsTopLevel(w)) {
        CurrentBackend().WindowShown(w->handle, w->rect);
        // A window created or left disabled is shown without taking activation or focus.
        if (!(w->style & WS_DISABLED)) Activate(w->handle);
        // A window that appears under the pointer gets a pointer move, as on the platform.
        EnsureCursor();
        QueuePointerMove();
    }
}

void SendDestroy(HWND window) {
    WindowRec* w = PosixWindow(window);
    if (!w) return;
    SendMessageA(window, WM_DESTROY, 0, 0);
    // Looked up again because the WM_DESTROY handler may have destroyed this window; only the root
    // of the destruction carries the destroying flag.
    w = PosixWindow(window);
    if (!w) return;
    // Works on a copy, since a handler that destroys a child edits the parent's own list during
    // the walk.
    std::vector<HWND> children = w->children;
    for (HWND child : children) SendDestroy(child);
}

// Each recursive call takes its child off this window's list, which is why the walk runs over a
// copy. Children go first so that their parent's record still exists while they are unlinked.
void SendNcDestroy(HWND window) {
    WindowRec* w = PosixWindow(window);
    if (!w) return;
    std::vector<HWND> children = w->children;
    for (HWND child : children) SendNcDestroy(child);
    SendMessageA(window, WM_NCDESTROY, 0, 0);
    auto& s = S();
    if (WindowRec* parent = PosixWindow(w->parent)) {
        auto& c = parent->children;
        c.erase(std::remove(c.begin(), c.end(), window), c.end());
    }
    DropMessagesFor(window);
    // GetActiveWindow and GetFocus return these handles unchecked, so they must not outlive the
    // record. No other window is activated in its place.
    if (s.active == window) s.active = nullptr;
    if (s.focus == window) s.focus = nullptr;
    s.windows.erase(window);
    // A context still held for it draws nowhere.
    GdiWindowMoved(window, RECT{});
}

// Tells GDI where the window's client area and its children's now lie.
void TellGdiWhere(HWND window) {
    // Child rectangles are relative to the parent, so moving a parent shifts its descendants on
    // screen without changing their records; hence the walk down the tree.
    GdiWindowMoved(window, PosixWindowScreenRect(window));
    if (WindowRec* w = PosixWindow(window))
        for (HWND child : w->children) TellGdiWhere(child);
}

}  // namespace

// The validity test behind the public calls: null, unknown and destroyed handles give null. The
// map owns the record, and the pointer lasts until SendNcDestroy erases it.
WindowRec* PosixWindow(HWND window) {
    auto& w = S().windows;
    auto it = w.find(window);
    return it == w.end() ? nullptr : it->second.get();
}

HWND PosixCreateWindowRecord(const WindowRec& prototype) {
    auto& s = S();
    // Handles are not used again within the process: an object that an earlier platform's window
    // left behind (a framework window object) never answers for a new window.
    static uintptr_t lastHandle = 0x10010;
    HWND handle = (HWND)(lastHandle += 4);
    auto rec = std::make_unique<WindowRec>(prototype);
    rec->handle = handle;
    // Children are kept in creation order, which GetWindow relies on. An owned top-level window is
    // listed here too, so it is destroyed along with its owner.
    if (WindowRec* parent = PosixWindow(rec->parent)) parent->children.push_back(handle);
    s.windows[handle] = std::move(rec);
    return handle;
}

RECT PosixWindowScreenRect(HWND window) {
    WindowRec* w = PosixWindow(window);
    if (!w) return RECT{};
    RECT r = w->rect;
    // Adds each ancestor's origin up to the first top-level one: a child at (10, 20) in a dialog
    // at (100, 50) starts at (110, 70).
    for (WindowRec* p = PosixWindow(w->parent); p && (w->style & WS_CHILD); w = p, p = PosixWindow(p->parent)) {
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
        // A top-level rectangle is already in screen coordinates, so adding its owner's origin
        // would shift the result.
        if (!(p->style & WS_CHILD)) break;
    }
    return r;
}

WORD RegisterClassA(const WNDCLASSA* wc) {
    // Zero reports failure, also for a name already registered in another case.
    if (!wc || !wc->lpszClassName || FindClass(wc->lpszClassName)) return 0;
    ClassRec c;
    c.wc = *wc;
    c.name = wc->lpszClassName;
    S().classes.push_back(c);
    // The first class gets 0xC001, the second 0xC002.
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
    // A child's coordinates mean nothing without a live parent. No error code is set in this case.
    if ((style & WS_CHILD) && !PosixWindow(parent)) return nullptr;
    WindowRec proto;
    proto.className = c->name;
    proto.proc = c->wc.lpfnWndProc;
    // WS_VISIBLE is held back until the create messages have succeeded.
    proto.style = style & ~WS_VISIBLE;
    proto.exStyle = exStyle;
    // Negative sizes become empty rectangles: x 10 with width -5 gives left and right 10. The
    // create structure below still carries the raw values.
    proto.rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    proto.parent = parent;
    // For a child the menu argument carries the control's id.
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
    // WM_CREATE is sent only if WM_NCCREATE returned nonzero, and fails only with -1. Either
    // failure goes through the full destruction.
    if (!SendMessageA(window, WM_NCCREATE, 0, (LPARAM)&cs) || SendMessageA(window, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    // The create handlers may have destroyed the window, and so may those run by Show, so the
    // handle is checked both here and at the return.
    if (WindowRec* w = PosixWindow(window)) {
        if (style & WS_VISIBLE) {
            w->style |= WS_VISIBLE;
            Show(w);
        }
    }
    return PosixWindow(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window) {
    WindowRec* w = PosixWindow(window);
    if (!w || w->destroying) return FALSE;
    // Set before any message goes out, so a WM_DESTROY handler that calls DestroyWindow again gets
    // FALSE instead of recursing.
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
    // Only the window's own flag counts: a shown child of a hidden parent still gives TRUE.
    return w && w->visible;
}

BOOL ShowWindow(HWND window, int command) {
    WindowRec* w = PosixWindow(window);
    if (!w) return FALSE;
    // The result is the earlier visibility, not success, so it is read before anything changes.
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

HWND GetFocus(void) { return S().focus; }

HWND SetFocus(HWND window) {
    auto& s = S();
    HWND previous = s.focus;
    // Null is accepted and clears the focus; a dead handle is refused and leaves it unchanged.
    if (window && !IsWindow(window)) return nullptr;
    if (previous == window) return previous;
    if (previous && IsWindow(previous)) SendMessageA(previous, WM_KILLFOCUS, (WPARAM)window, 0);
    s.focus = window;
    if (window) SendMessageA(window, WM_SETFOCUS, (WPARAM)previous, 0);
    return previous;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    WindowRec* w = PosixWindow(window);
    if (!w) return FALSE;
    BOOL wasDisabled = !w->enabled;
    // Both the flag and the style bit are written: the result above comes from the flag, while
    // Show tests the bit.
    w->enabled = enable != FALSE;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    return wasDisabled;
}

HWND GetWindow(HWND window, UINT relation) {
    WindowRec* w = PosixWindow(window);
    if (!w) return nullptr;
    if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    WindowRec* parent = PosixWindow(w->parent);
    if (!parent || !(w->style & WS_CHILD)) return nullptr;
    auto& c = parent->children;
    auto at = std::find(c.begin(), c.end(), window);
    if (at == c.end()) return nullptr;
    // With children A, B and C, the window after B is C, and C has none after it.
    if (relation == GW_HWNDNEXT) return at + 1 == c.end() ? nullptr : *(at + 1);
    if (relation == GW_HWNDPREV) return at == c.begin() ? nullptr : *(at - 1);
    return nullptr;
}

// Moving and sizing: only the dialog framework moves windows, and only top-level ones move here.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
    WindowRec* w = PosixWindow(window);
    if (!w) return FALSE;
    // With this flag the size arguments are ignored: {10, 10, 110, 60} moved to (0, 0) becomes {0,
    // 0, 100, 50}.
    if (flags & SWP_NOSIZE) {
        width = w->rect.right - w->rect.left;
        height = w->rect.bottom - w->rect.top;
    }
    w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    TellGdiWhere(window);
    return TRUE;
}

BOOL IsChild(HWND parent, HWND window) {
    // Climbs through any depth of children but stops at a top-level window, so an owned popup is
    // not a child of its owner.
    for (WindowRec* w = PosixWindow(window); w && (w->style & WS_CHILD); w = PosixWindow(w->parent))
        if (w->parent == parent) return TRUE;
    return FALSE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRec* w = PosixWindow(window);
    if (!w) return 0;
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETCURSOR:
        // The parent is asked first, and a nonzero answer from it keeps this window from setting
        // its own cursor.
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
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_NCACTIVATE:
        return TRUE;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command: 0xF063 is still SC_CLOSE.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        // VK_F1 + 3 is F4, and bit 29 says Alt is held. Posting lets the key handler finish before
        // the window closes.
        if (wParam == VK_F1 + 3 && (lParam & (1 << 29))) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_GETTEXT: {
        // A size of zero must leave here, as wParam - 1 would wrap to a huge count below.
        if (!lParam || wParam == 0) return 0;
        // The size includes the terminator: "Hello" with size 4 copies "Hel", ends it and returns
        // 3.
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

LONG GetWindowLongA(HWND window, int index) {
    WindowRec* w = PosixWindow(window);
    if (!w) return 0;
    // The visible bit comes from the live flag as well as from the stored style.
    if (index == GWL_STYLE) return (LONG)(w->style | (w->visible ? WS_VISIBLE : 0));
    if (index == GWL_ID) return w->id;
    return 0;
}

int GetWindowTextA(HWND window, LPSTR text, int size) {
    return (int)SendMessageA(window, WM_GETTEXT, (WPARAM)size, (LPARAM)text);
}
