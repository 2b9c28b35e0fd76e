// The daemon hands its hack one window per monitor, already shown and covering that monitor, and
// hangs the desktop's picture on it. The screen the system sees is that window: its size, its
// picture, and what the saver draws. The daemon reads input itself and ends the hack with SIGTERM,
// so no input is taken from the window (the daemon holds its button events) and the pointer is left
// alone; only exposures are read, to show the picture again, and changes of size, after which the
// saver starts afresh at the new size (x11_restart.h).
#include "x11_embedded.h"

#include "../sdl/sdl_sound.h"
#include "x11_display.h"
#include "x11_present.h"
#include "x11_restart.h"
#include "../../win32/mm.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>

namespace {

// The daemon's window has gone: there is nothing left to show, and the saver ends as it would
// have on the daemon's word.
[[noreturn]] void EndWithoutWindow(unsigned long window) {
    fprintf(stderr, "chibisaver: the window 0x%lx has gone; nothing left to show\n", window);
    exit(0);
}

class EmbeddedBackend;
EmbeddedBackend* running = nullptr;  // the one back end whose window the error handler guards
XErrorHandler beforeOurs = nullptr;
int WindowErrors(Display* display, XErrorEvent* error);

class EmbeddedBackend : public Backend {
public:
    EmbeddedBackend(std::unique_ptr<X11Display> x11, unsigned long window, const RECT& area)
        : x11_(std::move(x11)), window_(window), screen_(area.right - area.left, area.bottom - area.top) {
        // The daemon may take its window away at any moment, between any two requests of ours
        // that name it (the presenter's context, its first put, a look at its size): an error
        // about the window is the word that it has gone, whichever request meets it.
        running = this;
        beforeOurs = XSetErrorHandler(&WindowErrors);
        // A window that went before its end could be watched never tells of its end: the saver
        // ends now, as it would have on hearing of it.
        if (!x11_->WatchWindow(window_)) WindowGone();
        x11_->Snapshot(screen_.view(), area, window_);
    }

    ~EmbeddedBackend() override {
        sound_.Stop();
        XSetErrorHandler(beforeOurs);
        running = nullptr;
    }

    SurfaceView Screen() override { return screen_.view(); }

    uint64_t NowMs() override {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
    }

    bool Wait(bool hasDeadline, uint64_t deadline) override {
        Display* d = x11_->display();
        XFlush(d);
        if (!XPending(d)) {
            uint64_t now = NowMs();
            if (restartAt_ && (!hasDeadline || restartAt_ < deadline)) hasDeadline = true, deadline = restartAt_;
            int timeout = !hasDeadline ? -1 : deadline > now ? (int)std::min<uint64_t>(deadline - now, 0x7FFFFFFF) : 0;
            struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
            if (timeout != 0) poll(&p, 1, timeout);
        }
        Poll();
        return true;
    }

    void Poll() override {
        Display* d = x11_->display();
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (presenter_ && presenter_->Completed(e)) continue;
            if (e.type == Expose && e.xexpose.window == window_ && e.xexpose.count == 0 && presenter_)
                presenter_->Repaint();
            // The daemon's window is gone: there is nothing left to show.
            if (e.type == DestroyNotify && e.xdestroywindow.window == window_) WindowGone();
            // A preview pane or a monitor that changes size: once it has stopped changing for a
            // moment, the scene starts afresh at the new size (one restart for a drag's many sizes).
            if (e.type == ConfigureNotify && e.xconfigure.window == window_)
                restartAt_ = SizeChanged(e.xconfigure.width, e.xconfigure.height) ? NowMs() + kResizeSettleMs : 0;
        }
        if (restartAt_ && NowMs() >= restartAt_) {
            restartAt_ = 0;
            RECT area;
            if (!x11_->WindowRect(window_, &area)) WindowGone();
            if (SizeChanged(area.right - area.left, area.bottom - area.top)) {
                sound_.Stop();
                X11RunAgain(x11_->display());
            }
        }
    }

    uint32_t SceneSalt() override {
        // Several monitors under one daemon start their savers in the same second: the window
        // tells them apart. A multiplicative hash spreads the id's few changing bits over the
        // whole seed.
        return (uint32_t)window_ * 2654435761u;
    }

    bool LivePointer(POINT* at) override { return x11_->Pointer(window_, at, nullptr); }

    void WindowShown(HWND window, const RECT&) override {
        if (presenter_) return;
        shownFor_ = window;
        presenter_ = X11Presenter::Create(x11_->display(), window_, screen_);
        // The window was there when the saver started and has gone since (the daemon was quick).
        if (!presenter_) WindowGone();
        Present({RECT{0, 0, screen_.view().width, screen_.view().height}});
    }

    void WindowDestroyed(HWND window) override {
        if (window == shownFor_) presenter_.reset(), shownFor_ = nullptr;
    }

    void Present(const std::vector<RECT>& rects) override {
        if (presenter_) presenter_->Push(rects);
    }

    void ScreenWillChange() override {
        if (presenter_) presenter_->Settle();
    }

    BOOL PlaySound(const std::string& path, DWORD flags) override {
        return sound_.Play(path, (flags & SND_ASYNC) != 0, (flags & SND_LOOP) != 0) ? TRUE : FALSE;
    }
    BOOL StopSound() override { return sound_.Stop() ? TRUE : FALSE; }

private:
    // The quiet after the last change of size before the restart: well inside the second the new
    // size may take to show, and long enough for a dragged pane's run of sizes to cost one restart.
    static constexpr uint64_t kResizeSettleMs = 300;

public:
    unsigned long window() const { return window_; }
    [[noreturn]] void WindowGone() {
        sound_.Stop();
        EndWithoutWindow(window_);
    }

private:
    bool SizeChanged(int width, int height) const {
        return width > 0 && height > 0 && (width != screen_.view().width || height != screen_.view().height);
    }

    std::unique_ptr<X11Display> x11_;
    unsigned long window_;
    X11ScreenMemory screen_;
    std::unique_ptr<X11Presenter> presenter_;
    HWND shownFor_ = nullptr;
    SdlSound sound_;
    uint64_t restartAt_ = 0;  // when to start afresh at the window's new size; 0 for never
};

int WindowErrors(Display* display, XErrorEvent* error) {
    // Only the errors that say a window or drawable does not exist tell of its end; any other
    // error that happens to carry its id (a BadMatch, a BadAlloc) is a fault, and is reported as one.
    const bool missing = error->error_code == BadWindow || error->error_code == BadDrawable;
    if (running && missing && error->resourceid == running->window()) running->WindowGone();
    return beforeOurs ? beforeOurs(display, error) : 0;
}

}  // namespace

std::unique_ptr<Backend> CreateEmbeddedBackend(std::unique_ptr<X11Display> display, unsigned long window) {
    RECT area;
    // The window was there a moment ago, when its id was checked: it has gone since, and the saver
    // ends as it does whenever its window goes.
    if (!display->WindowRect(window, &area)) EndWithoutWindow(window);
    if (area.right <= area.left || area.bottom <= area.top) return nullptr;
    return std::make_unique<EmbeddedBackend>(std::move(display), window, area);
}
