// The daemon hands its hack one window per monitor, already shown and covering that monitor, and
// hangs the desktop's picture on it. The screen the system sees is that window: its size, its
// picture, and what the saver draws. The daemon reads input itself and ends the hack with SIGTERM,
// so no input is taken from the window (the daemon holds its button events) and the pointer is left
// alone; only exposures are read, to show the picture again.
#include "x11_embedded.h"

#include "sdl_sound.h"
#include "x11_display.h"
#include "x11_present.h"
#include "../win32/mm.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>

namespace {

class EmbeddedBackend : public Backend {
public:
    EmbeddedBackend(std::unique_ptr<X11Display> x11, unsigned long window, const RECT& area)
        : x11_(std::move(x11)), window_(window), screen_(area.right - area.left, area.bottom - area.top) {
        x11_->WatchWindow(window_);
        x11_->Snapshot(screen_.view(), area, window_);
    }

    ~EmbeddedBackend() override { sound_.Stop(); }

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
            if (e.type == DestroyNotify && e.xdestroywindow.window == window_) exit(0);
        }
    }

    bool LivePointer(POINT* at) override { return x11_->Pointer(window_, at, nullptr); }

    void WindowShown(HWND window, const RECT&) override {
        if (presenter_) return;
        shownFor_ = window;
        presenter_ = X11Presenter::Create(x11_->display(), window_, screen_);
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
    std::unique_ptr<X11Display> x11_;
    unsigned long window_;
    X11ScreenMemory screen_;
    std::unique_ptr<X11Presenter> presenter_;
    HWND shownFor_ = nullptr;
    SdlSound sound_;
};

}  // namespace

std::unique_ptr<Backend> CreateEmbeddedBackend(std::unique_ptr<X11Display> display, unsigned long window) {
    RECT area;
    if (!display->WindowRect(window, &area) || area.right <= area.left || area.bottom <= area.top) return nullptr;
    return std::make_unique<EmbeddedBackend>(std::move(display), window, area);
}
