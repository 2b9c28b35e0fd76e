// The desktop back end: SDL2 for the window, input and sound; X11 for the desktop's picture, the
// pointer and the present. The saver's screen is a surface of the whole X screen (every monitor;
// on other displays the union of SDL's displays); the window shows it once USER shows its
// top-level window, and every present pushes the changed rectangles at once, without OpenGL.
#include "../../backend.h"
#include "../../user_input.h"
#include "../../win32/mm.h"
#include "../../win32/user.h"
#include "sdl_backend.h"
#include "sdl_sound.h"
#include "../x11/x11_display.h"
#include "../x11/x11_grab.h"
#include "../x11/x11_present.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>

namespace {
int VirtualKey(const SDL_Keysym& key) {
    SDL_Keycode k = key.sym;
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
    switch (k) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    default: return 0xFF;  // a key without a virtual-key code of its own still is a key
    }
}

// SDL's keycode for a modifier key held down, from its X keysym; 0 for any other key. SDL makes up
// a press of the modifiers only (other keys held down repeat, as on the platform, and count).
SDL_Keycode HeldModifier(unsigned long keysym) {
    switch (keysym) {
    case XK_Shift_L: return SDLK_LSHIFT;
    case XK_Shift_R: return SDLK_RSHIFT;
    case XK_Control_L: return SDLK_LCTRL;
    case XK_Control_R: return SDLK_RCTRL;
    case XK_Alt_L:
    case XK_Meta_L: return SDLK_LALT;
    case XK_Alt_R:
    case XK_Meta_R: return SDLK_RALT;
    case XK_Super_L: return SDLK_LGUI;
    case XK_Super_R: return SDLK_RGUI;
    case XK_ISO_Level3_Shift:
    case XK_Mode_switch: return SDLK_MODE;
    default: return 0;
    }
}

class SdlBackend : public Backend {
public:
    SdlBackend(const SDL_Rect& bounds, std::unique_ptr<X11Display> x11)
        : bounds_(bounds), x11_(std::move(x11)), screen_(bounds.w, bounds.h) {
        // The desktop as it is now, before any window of ours appears; black without X11.
        if (x11_) x11_->Snapshot(screen_.view(), RECT{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h}, 0);
    }

    ~SdlBackend() override {
        sound_.Stop();
        DestroyWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    SurfaceView Screen() override { return screen_.view(); }
    uint64_t NowMs() override { return SDL_GetTicks64(); }

    bool Wait(bool hasDeadline, uint64_t deadline) override {
        if (windowDisplay_) {
            // With the window shown, SDL hears from the X server, and keeps a few deadlines of its
            // own (the focus it hands on late, key repeat): sleep on its connection, no longer
            // than until SDL's next look.
            Poll();
            // What SDL asked of the server goes out first; reading the connection meanwhile may
            // bring events into Xlib's queue, which no sleep on the connection would notice.
            XFlush(windowDisplay_);
            const uint64_t now = NowMs();
            const uint64_t until = std::min(hasDeadline ? deadline : UINT64_MAX, lastPump_ + kPumpEveryMs);
            int timeout = until > now ? (int)std::min<uint64_t>(until - now, 0x7FFFFFFF) : 0;
            if (timeout != 0 && !XEventsQueued(windowDisplay_, QueuedAlready)) {
                pollfd p = {ConnectionNumber(windowDisplay_), POLLIN, 0};
                poll(&p, 1, timeout);
            }
            Poll();
            return true;
        }
        SDL_Event event;
        bool got;
        if (!hasDeadline) {
            got = SDL_WaitEvent(&event) != 0;
        } else {
            uint64_t now = NowMs();
            int timeout = deadline > now ? (int)std::min<uint64_t>(deadline - now, 0x7FFFFFFF) : 0;
            got = timeout > 0 ? SDL_WaitEventTimeout(&event, timeout) != 0 : SDL_PollEvent(&event) != 0;
        }
        while (got) {
            Handle(event);
            got = SDL_PollEvent(&event) != 0;
        }
        return true;
    }

    void Poll() override {
        SDL_Event event;
        if (windowDisplay_ && NowMs() < lastPump_ + kPumpEveryMs && !XEventsQueued(windowDisplay_, QueuedAlready)) {
            // Nothing queued: SDL need not read the connection unless something has arrived on it,
            // which one look tells; a pump costs a dozen calls, on every pass of the loop.
            pollfd p = {ConnectionNumber(windowDisplay_), POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) {
                while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(event);
                return;
            }
        }
        lastPump_ = NowMs();
        // The keyboard let go by another client is the saver's, and so are its keys.
        if (grab_ && grab_->Retry(lastPump_)) PosixFocusInput(true);
        while (SDL_PollEvent(&event)) Handle(event);
    }

    void PointerMoved(int x, int y) override {
        // USER moved the pointer; the motion event that the warp produces comes back as input
        // and brings USER the position the display really gave the pointer.
        SDL_WarpMouseGlobal(bounds_.x + x, bounds_.y + y);
    }

    bool LivePointer(POINT* at) override {
        if (!x11_ || !window_) return false;
        POINT p;
        if (!x11_->Pointer(x11_->Root(), &p, nullptr)) return false;
        *at = POINT{p.x - bounds_.x, p.y - bounds_.y};
        return true;
    }

    void PointerVisible(bool visible) override {
        pointerVisible_ = visible;
        if (window_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }

    void WindowShown(HWND window, const RECT&) override {
        if (window_) return;
        shownFor_ = window;
        // Keys already held when the saver appears are no key presses of the saver's.
        NoteHeldKeys();
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // Every click ends the saver, also one that comes with the window's focus.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // A window manager is asked for full screen, so that no panel stays above the saver. On an
        // X server without one the borderless window of the screen's size already covers it, and
        // asking would make SDL unmap and map the window again while input may already arrive.
        Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
        bool windowManager = !x11_ || x11_->WindowManagerRuns();
        if (windowManager) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow("chibisaver", bounds_.x, bounds_.y, bounds_.w, bounds_.h, flags);
        if (!window_) {
            fprintf(stderr, "chibisaver: cannot open the saver's window: %s\n", SDL_GetError());
            return;
        }
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (x11_ && SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
            xWindow_ = info.info.x11.window;
            windowDisplay_ = info.info.x11.display;
            presenter_ = X11Presenter::Create(x11_->display(), xWindow_, screen_);
            if (windowManager) SpanMonitors();
            // The keys and the buttons are the saver's while it shows, whichever window had the
            // focus.
            grab_ = std::make_unique<X11InputGrab>(windowDisplay_, xWindow_, NowMs());
        }
        // Elsewhere (Wayland) SDL's own window surface, in the formats SDL offers there.
        if (!presenter_) surface_ = SDL_GetWindowSurface(window_);
        SDL_ShowCursor(pointerVisible_ ? SDL_ENABLE : SDL_DISABLE);
        SDL_RaiseWindow(window_);
        // USER learns where the pointer really is before it reads it.
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        PosixPointerInput(x - bounds_.x, y - bounds_.y);
        Present({RECT{0, 0, bounds_.w, bounds_.h}});
    }

    void WindowDestroyed(HWND window) override {
        if (window == shownFor_) DestroyWindow();
    }

    void Present(const std::vector<RECT>& rects) override {
        if (presenter_) {
            presenter_->Push(rects);
            return;
        }
        if (!surface_) return;
        std::vector<SDL_Rect> pushed;
        const SurfaceView& v = screen_.view();
        for (const RECT& rect : rects) {
            SDL_Rect r{std::max<int>(rect.left, 0), std::max<int>(rect.top, 0), 0, 0};
            r.w = std::min({(int)rect.right, bounds_.w, surface_->w}) - r.x;
            r.h = std::min({(int)rect.bottom, bounds_.h, surface_->h}) - r.y;
            if (r.w <= 0 || r.h <= 0) continue;
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, v.Row(r.y) + r.x,
                              (int)(v.stride * (ptrdiff_t)sizeof(uint32_t)), surface_->format->format,
                              (Uint8*)surface_->pixels + (ptrdiff_t)r.y * surface_->pitch +
                                  r.x * surface_->format->BytesPerPixel,
                              surface_->pitch);
            pushed.push_back(r);
        }
        if (!pushed.empty()) SDL_UpdateWindowSurfaceRects(window_, pushed.data(), (int)pushed.size());
    }

    void ScreenWillChange() override {
        if (presenter_) presenter_->Settle();
    }

    BOOL PlaySound(const std::string& path, DWORD flags) override {
        return sound_.Play(path, (flags & SND_ASYNC) != 0, (flags & SND_LOOP) != 0) ? TRUE : FALSE;
    }
    BOOL StopSound() override { return sound_.Stop() ? TRUE : FALSE; }

private:
    void DestroyWindow() {
        grab_.reset();
        presenter_.reset();
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        surface_ = nullptr;
        xWindow_ = 0;
        windowDisplay_ = nullptr;
        shownFor_ = nullptr;
    }

    // On a screen of several monitors a window manager's full screen is one monitor's: the
    // desktop convention asks it for all of them.
    void SpanMonitors() {
        std::vector<RECT> monitors = x11_->Monitors();
        if (monitors.size() < 2) return;
        long edges[4] = {0, 0, 0, 0};  // the monitors at the top, bottom, left and right edges
        for (size_t i = 0; i < monitors.size(); ++i) {
            if (monitors[i].top < monitors[edges[0]].top) edges[0] = (long)i;
            if (monitors[i].bottom > monitors[edges[1]].bottom) edges[1] = (long)i;
            if (monitors[i].left < monitors[edges[2]].left) edges[2] = (long)i;
            if (monitors[i].right > monitors[edges[3]].right) edges[3] = (long)i;
        }
        Display* d = x11_->display();
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xWindow_;
        e.xclient.message_type = XInternAtom(d, "_NET_WM_FULLSCREEN_MONITORS", False);
        e.xclient.format = 32;
        for (int i = 0; i < 4; ++i) e.xclient.data.l[i] = edges[i];
        e.xclient.data.l[4] = 1;  // a normal application
        WithoutXErrors(d, [&] { XSendEvent(d, x11_->Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e); });
    }

    void NoteHeldKeys() {
        held_.clear();
        if (!x11_) return;
        for (unsigned long keysym : x11_->HeldKeys())
            if (SDL_Keycode k = HeldModifier(keysym)) held_.insert(k);
    }

    // Whether a pointer motion SDL reports is one over the saver's window. Leaving the window
    // for another one stacked above it comes with a motion to where the pointer went, which the
    // platform does not report: that window, not ours, has the pointer.
    bool PointerOverWindow() {
        if (!x11_ || !xWindow_) return true;
        POINT at;
        bool over = true;
        return !x11_->Pointer(xWindow_, &at, &over) || over;
    }

    void Handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            // SDL reports a key held since before the window had the focus as a press when the
            // focus comes; only a press made while the saver shows counts.
            auto held = held_.find(e.key.keysym.sym);
            if (held != held_.end()) {
                if (!down) held_.erase(held);
                break;
            }
            int vk = VirtualKey(e.key.keysym);
            bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
            PosixKeyInput(vk, down, alt && !(vk == VK_MENU && !down));
            break;
        }
        case SDL_MOUSEMOTION: {
            if (!PointerOverWindow()) break;
            int x = e.motion.x, y = e.motion.y;
            if (window_) {
                int wx = 0, wy = 0;
                SDL_GetWindowPosition(window_, &wx, &wy);
                x += wx - bounds_.x;
                y += wy - bounds_.y;
            }
            PosixPointerInput(x, y);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                         : e.button.button == SDL_BUTTON_MIDDLE                                       ? 2
                                                                                                      : -1;
            if (button >= 0) PosixButtonInput(button, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                PosixFocusInput(false);
                // SDL let go of the grabs with the focus. While the keyboard is the saver's again,
                // its keys are, and USER hands keys only to an active window.
                if (grab_ && grab_->Renew()) PosixFocusInput(true);
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                if (grab_) grab_->Renew();
                NoteHeldKeys();
                PosixFocusInput(true);
            } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                PosixCloseInput();
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                if (presenter_) presenter_->Repaint();
                else if (surface_) SDL_UpdateWindowSurface(window_);
            }
            break;
        case SDL_QUIT:
            PosixCloseInput();
            break;
        default:
            break;
        }
    }

    SDL_Rect bounds_;
    std::unique_ptr<X11Display> x11_;
    X11ScreenMemory screen_;
    SDL_Window* window_ = nullptr;
    unsigned long xWindow_ = 0;
    Display* windowDisplay_ = nullptr;  // SDL's own connection, once the window is shown
    // SDL looks at its connection and its own deadlines at least this often.
    static constexpr uint64_t kPumpEveryMs = 50;
    uint64_t lastPump_ = 0;
    std::unique_ptr<X11Presenter> presenter_;
    std::unique_ptr<X11InputGrab> grab_;
    SDL_Surface* surface_ = nullptr;
    HWND shownFor_ = nullptr;
    bool pointerVisible_ = true;
    std::set<SDL_Keycode> held_;
    SdlSound sound_;
};

}  // namespace

std::unique_ptr<Backend> CreateSdlBackend(std::unique_ptr<X11Display> display, bool chosen, std::string* whyNot) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (whyNot) *whyNot = std::string("no display (") + SDL_GetError() + ")";
        return nullptr;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!chosen && (!driver || (strcmp(driver, "x11") != 0 && strcmp(driver, "wayland") != 0))) {
        if (whyNot) *whyNot = std::string("no display (SDL found only its '") + (driver ? driver : "?") + "' video driver)";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    if (!driver || strcmp(driver, "x11") != 0) display.reset();
    // The whole X screen, however many monitors make it up; elsewhere every display SDL knows.
    SDL_Rect bounds{0, 0, 0, 0};
    if (display) {
        bounds = SDL_Rect{0, 0, display->ScreenWidth(), display->ScreenHeight()};
    } else {
        for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
            SDL_Rect r;
            if (SDL_GetDisplayBounds(i, &r) != 0 || r.w <= 0 || r.h <= 0) continue;
            if (bounds.w > 0) SDL_UnionRect(&bounds, &r, &r);
            bounds = r;
        }
    }
    if (bounds.w <= 0 || bounds.h <= 0) {
        if (whyNot) *whyNot = std::string("the display has no screen (") + SDL_GetError() + ")";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::make_unique<SdlBackend>(bounds, std::move(display));
}
