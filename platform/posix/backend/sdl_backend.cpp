// The desktop back end: SDL2 for the window, input and sound, X11 for the desktop's picture.
// The saver's screen is a surface of the primary display's size; the window shows it once USER
// shows its top-level window, and every present uploads the changed part and shows it at once.
#include "../backend.h"
#include "../user_input.h"
#include "../win32/mm.h"
#include "../win32/user.h"
#include "sdl_sound.h"
#include "x11_snapshot.h"

#include <SDL.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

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

class SdlBackend : public Backend {
public:
    explicit SdlBackend(const SDL_Rect& bounds) : bounds_(bounds) {
        screen_.Resize(bounds.w, bounds.h, 0);
        // The desktop as it is now, before any window of ours appears; black without X11.
        TakeX11Snapshot(screen_.view);
    }

    ~SdlBackend() override {
        sound_.Stop();
        DestroyWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    SurfaceView Screen() override { return screen_.view; }
    uint64_t NowMs() override { return SDL_GetTicks64(); }

    bool Wait(bool hasDeadline, uint64_t deadline) override {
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
        while (SDL_PollEvent(&event)) Handle(event);
    }

    void PointerMoved(int x, int y) override {
        // USER moved the pointer; the motion event that the warp produces comes back as input
        // and brings USER the position the display really gave the pointer.
        SDL_WarpMouseGlobal(bounds_.x + x, bounds_.y + y);
    }

    void PointerVisible(bool visible) override {
        pointerVisible_ = visible;
        if (window_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }

    void WindowShown(HWND window, const RECT&) override {
        if (window_) return;
        shownFor_ = window;
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        // Every click ends the saver, also one that comes with the window's focus.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // A window manager is asked for full screen, so that no panel stays above the saver. On an
        // X server without one the borderless window of the screen's size already covers it, and
        // asking would make SDL unmap and map the window again while input may already arrive.
        Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || strcmp(driver, "x11") != 0 || X11WindowManagerRuns()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow("chibisaver", bounds_.x, bounds_.y, bounds_.w, bounds_.h, flags);
        if (!window_) {
            fprintf(stderr, "chibisaver: cannot open the saver's window: %s\n", SDL_GetError());
            return;
        }
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_)
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, bounds_.w,
                                         bounds_.h);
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
        if (!texture_) return;
        bool any = false;
        for (const RECT& rect : rects) {
            SDL_Rect r{std::max<int>(rect.left, 0), std::max<int>(rect.top, 0), 0, 0};
            r.w = std::min<int>(rect.right, bounds_.w) - r.x;
            r.h = std::min<int>(rect.bottom, bounds_.h) - r.y;
            if (r.w <= 0 || r.h <= 0) continue;
            const SurfaceView& v = screen_.view;
            SDL_UpdateTexture(texture_, &r, v.Row(r.y) + r.x, (int)(v.stride * (ptrdiff_t)sizeof(uint32_t)));
            any = true;
        }
        if (!any) return;
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    BOOL PlaySound(const std::string& path, DWORD flags) override {
        return sound_.Play(path, (flags & SND_ASYNC) != 0, (flags & SND_LOOP) != 0) ? TRUE : FALSE;
    }
    BOOL StopSound() override { return sound_.Stop() ? TRUE : FALSE; }

private:
    void DestroyWindow() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        shownFor_ = nullptr;
    }

    void Handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            int vk = VirtualKey(e.key.keysym);
            bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
            PosixKeyInput(vk, down, alt && !(vk == VK_MENU && !down));
            break;
        }
        case SDL_MOUSEMOTION: {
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
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) PosixFocusInput(false);
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) PosixFocusInput(true);
            else if (e.window.event == SDL_WINDOWEVENT_CLOSE) PosixCloseInput();
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED && renderer_) {
                SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
                SDL_RenderPresent(renderer_);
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
    OwnedSurface screen_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    HWND shownFor_ = nullptr;
    bool pointerVisible_ = true;
    SdlSound sound_;
};

}  // namespace

std::unique_ptr<Backend> CreateDesktopBackend(std::string* whyNot) {
    // The screen saver must not be held off by its own window.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // SIGTERM and SIGINT end the process as usual: SDL would turn them into a close request,
    // which the saver's window ignores.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Only a desktop's display counts, unless the user chose SDL's video driver himself: SDL
    // would otherwise settle for a driver that shows nothing.
    bool chosen = getenv("SDL_VIDEODRIVER") && *getenv("SDL_VIDEODRIVER");
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if (!chosen && !(x11 && *x11) && !(wayland && *wayland)) {
        if (whyNot) *whyNot = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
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
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) {
        if (whyNot) *whyNot = std::string("the display has no screen (") + SDL_GetError() + ")";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::make_unique<SdlBackend>(bounds);
}
