// USER on Linux: the message queue, painting and timers.
// Messages come one at a time in the platform's order: posted messages, then input, then the quit
// request, then paints, then timers.
#include "backend.h"
#include "gdi_window_dc.h"
#include "user_internal.h"
#include "user_state.h"

#include <stdio.h>

#include <algorithm>

namespace posix_user {

// Supplies the message loop, in which only posted messages and input are stored. NextMessage makes
// WM_QUIT, WM_PAINT and WM_TIMER on the spot from the quit flag, the windows' invalid flags and
// the timers' due times. DispatchMessageA passes a retrieved message to its window procedure,
// while SendMessageA calls the procedure directly and skips the queue. InvalidateRect marks a
// window and BeginPaint clears the mark, so a visible window that handles WM_PAINT without
// BeginPaint gets it again and again.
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
    // Only the newest entry can be replaced, so the order around clicks holds: two moves in a row
    // leave the second, but move, press, move stays three entries.
    if (message == WM_MOUSEMOVE && !s.input.empty() && !s.input.back().send &&
        s.input.back().msg.message == WM_MOUSEMOVE && s.input.back().msg.hwnd == window) {
        s.input.back().msg = msg;  // pointer moves coalesce, as on the platform
        return;
    }
    s.input.push_back({msg, send});
}

void DropMessagesFor(HWND window) {
    auto& s = S();
    s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(), [&](const MSG& m) { return m.hwnd == window; }),
                   s.posted.end());
    s.input.erase(std::remove_if(s.input.begin(), s.input.end(), [&](const QueuedInput& q) { return q.msg.hwnd == window; }),
                  s.input.end());
    // A timer left behind would still come due and wake the loop for a window that is gone.
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [&](const TimerRec& t) { return t.window == window; }),
                   s.timers.end());
}

}  // namespace posix_user

using namespace posix_user;

namespace {

HWND FirstInvalidWindow() {
    // Goes in handle order, not stacking order. A hidden window keeps its mark and is painted once
    // it is visible.
    for (auto& [h, w] : S().windows)
        if (w->invalid && w->visible && !w->destroying) return h;
    return nullptr;
}

TimerRec* EarliestTimer() {
    TimerRec* best = nullptr;
    // On a tie the timer added first wins. The result points into the vector, so it must not be
    // kept across a call that may add or remove timers.
    for (auto& t : S().timers)
        if (!best || t.due < best->due) best = &t;
    return best;
}

// One message, or false when there is none and `wait` is false. A false result with `quit`
// set means WM_QUIT.
bool NextMessage(MSG* msg, bool wait, bool remove) {
    auto& s = S();
    for (;;) {
        // While posted messages remain, the back end is not polled.
        if (!s.posted.empty()) {
            *msg = s.posted.front();
            if (remove) s.posted.pop_front();
            return true;
        }
        // Input comes before paints and timers, so what has arrived is read on every pass.
        CurrentBackend().Poll();
        while (!s.input.empty() && s.input.front().send) {
            // Copied and removed before the call, because the window procedure may itself queue,
            // drop or fetch messages. Sent entries are delivered even when the caller only peeks.
            QueuedInput q = s.input.front();
            s.input.pop_front();
            if (IsWindow(q.msg.hwnd)) SendMessageA(q.msg.hwnd, q.msg.message, q.msg.wParam, q.msg.lParam);
        }
        if (!s.input.empty()) {
            *msg = s.input.front().msg;
            // A peek leaves the entry in place and asks for no pointer shape; that happens when
            // the message is taken.
            if (!remove) return true;
            s.input.pop_front();
            UINT m = msg->message;
            if (m == WM_MOUSEMOVE || (m >= WM_LBUTTONDOWN && m <= WM_MBUTTONDBLCLK)) {
                // The platform asks the window for its pointer shape before each pointer message.
                if (IsWindow(msg->hwnd)) SendMessageA(msg->hwnd, WM_SETCURSOR, (WPARAM)msg->hwnd, MAKELPARAM(HTCLIENT, m));
            }
            // The window may be gone by now, for instance destroyed while handling WM_SETCURSOR;
            // its message is dropped and the search starts over.
            if (!IsWindow(msg->hwnd)) continue;
            return true;
        }
        if (s.quitPending) {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = (WPARAM)s.quitCode;
            // The request is delivered once, so a nested loop that takes it must post it again for
            // the loop outside.
            if (remove) s.quitPending = false;
            return true;
        }
        // Nothing is removed here whatever `remove` says; the mark stays until BeginPaint.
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
            // Counted from now, not from the old due time, so missed ticks do not pile up: a 100
            // ms timer due at 1000 but taken at 1350 fires once and is next due at 1450.
            if (remove) t->due = now + t->period;
            return true;
        }
        if (!wait) {
            // Let the back end deliver what has arrived without blocking.
            CurrentBackend().Wait(true, now);
            if (s.posted.empty() && s.input.empty()) return false;
            continue;
        }
        TimerRec* t = EarliestTimer();
        // Timers already due were returned above, so this sleeps until the next one, or without a
        // deadline when there is none. A false result becomes WM_QUIT, which makes GetMessageA
        // return FALSE and ends the caller's loop.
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

BOOL UpdateWindow(HWND window) {
    WindowRec* w = PosixWindow(window);
    if (!w) return FALSE;
    // Paints right away, ahead of everything queued.
    if (w->invalid && w->visible) SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL GetMessageA(LPMSG msg, HWND, UINT, UINT) {
    NextMessage(msg, true, true);
    return msg->message != WM_QUIT;
}

BOOL PeekMessageA(LPMSG msg, HWND, UINT, UINT, UINT remove) {
    return NextMessage(msg, false, (remove & PM_REMOVE) != 0);
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    WindowRec* w = PosixWindow(msg->hwnd);
    if (!w) return 0;
    // A timer with its own procedure, carried in lParam by NextMessage, bypasses the window
    // procedure.
    if (msg->message == WM_TIMER && msg->lParam) {
        ((TIMERPROC)msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    return w->proc ? w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is accepted; DispatchMessageA later ignores such a message, so the loop itself
    // has to act on it.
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

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRec* w = PosixWindow(window);
    if (!w || !w->proc) return 0;
    return w->proc(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    // A flag rather than a queue entry: repeated calls merge, the last exit code wins, and posted
    // messages and input still come first.
    S().quitPending = true;
    S().quitCode = exitCode;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    WindowRec* w = PosixWindow(window);
    if (!w) return FALSE;
    RECT client = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    RECT r = rect ? *rect : client;
    r.left = std::max(r.left, client.left);
    r.top = std::max(r.top, client.top);
    r.right = std::min(r.right, client.right);
    r.bottom = std::min(r.bottom, client.bottom);
    // Nothing is left inside the client area, so no paint is requested, yet the call succeeds.
    if (r.left >= r.right || r.top >= r.bottom) return TRUE;
    if (w->invalid) {
        // The update area is one bounding rectangle: adding (50,50)-(60,60) to (0,0)-(10,10) gives
        // (0,0)-(60,60).
        w->update.left = std::min(w->update.left, r.left);
        w->update.top = std::min(w->update.top, r.top);
        w->update.right = std::max(w->update.right, r.right);
        w->update.bottom = std::max(w->update.bottom, r.bottom);
    } else {
        w->update = r;
    }
    w->invalid = true;
    // Once asked for, erasing stays due until BeginPaint, even if later calls pass FALSE.
    if (erase) w->erase = true;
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
    RECT update = w->invalid ? w->update : RECT{};
    HDC dc = GdiCreateWindowDc(window, PosixWindowScreenRect(window), &update);
    bool erase = w->erase;
    // Cleared before WM_ERASEBKGND is sent, so an InvalidateRect made by that handler asks for a
    // new paint instead of being lost.
    w->invalid = false;
    w->erase = false;
    paint->hdc = dc;
    paint->rcPaint = update;
    paint->fErase = FALSE;
    // A nonzero answer means the window erased its background; otherwise fErase tells the painter
    // to do it.
    if (erase) paint->fErase = SendMessageA(window, WM_ERASEBKGND, (WPARAM)dc, 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (paint && paint->hdc) GdiDeleteWindowDc(paint->hdc);
    return TRUE;
}

HDC GetDC(HWND window) {
    if (window && !IsWindow(window)) return nullptr;
    return GdiCreateWindowDc(window, PosixWindowScreenRect(window));
}

int ReleaseDC(HWND, HDC dc) { return GdiDeleteWindowDc(dc) ? 1 : 0; }

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    if (!window || !IsWindow(window)) return 0;
    // Keeps a period of 0 from making a timer that is due on every pass.
    if (elapse < USER_TIMER_MINIMUM) elapse = USER_TIMER_MINIMUM;
    if (elapse > 0x7FFFFFFF) elapse = 0x7FFFFFFF;
    uint64_t due = CurrentBackend().NowMs() + elapse;
    for (auto& t : S().timers) {
        // The same window and id rearm the existing timer, and its wait starts afresh.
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
    // The loop makes WM_TIMER only when a timer is due, so no tick of its own is left waiting
    // after this.
    t.erase(it);
    return TRUE;
}
