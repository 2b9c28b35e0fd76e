// Which desktop back end shows the saver: the native Wayland one in a Wayland session, the
// daemon's window under XScreenSaver, else SDL's window with X11's picture, present and grab.
// Each back end lives in a folder of its own; only this file knows them all.
#include "../backend.h"
#include "sdl/sdl_backend.h"
#include "wayland/wayland_backend.h"
#include "x11/x11_display.h"
#include "x11/x11_embedded.h"

#include <SDL.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
    // A Wayland session gets the native back end, also where XWayland offers DISPLAY too: through
    // XWayland the desktop's picture is black. A daemon's window to draw in is an X11 one.
    // CHIBI_BACKEND chooses either; SDL is the fallback where the compositor cannot show the saver.
    const char* forced = getenv("CHIBI_BACKEND");
    if (forced && *forced && strcmp(forced, "x11") != 0 && strcmp(forced, "wayland") != 0) {
        if (whyNot) *whyNot = std::string("CHIBI_BACKEND must be x11 or wayland, not '") + forced + "'";
        return nullptr;
    }
    const bool forceWayland = forced && strcmp(forced, "wayland") == 0;
    const bool forceX11 = forced && strcmp(forced, "x11") == 0;
    const char* embedding = getenv("XSCREENSAVER_WINDOW");
    if (forceWayland || (!forceX11 && wayland && *wayland && !(embedding && *embedding))) {
        std::string why;
        if (auto native = CreateWaylandBackend(&why)) return native;
        if (forceWayland) {
            if (whyNot) *whyNot = why;
            return nullptr;
        }
        fprintf(stderr, "chibisaver: %s; trying SDL\n", why.c_str());
    }
    if (forceX11) {
        if (!(x11 && *x11)) {
            if (whyNot) *whyNot = "CHIBI_BACKEND=x11, but DISPLAY is not set";
            return nullptr;
        }
        if (!chosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    if (!chosen && !(x11 && *x11) && !(wayland && *wayland)) {
        if (whyNot) *whyNot = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    std::unique_ptr<X11Display> display = x11 && *x11 ? X11Display::Open() : nullptr;
    if (display) {
        // Under an XScreenSaver daemon: its window is the saver's screen.
        bool bad = false;
        unsigned long window = display->EmbeddingWindow(&bad, whyNot);
        if (bad) return nullptr;
        if (window) {
            auto embedded = CreateEmbeddedBackend(std::move(display), window);
            if (!embedded && whyNot) *whyNot = "the window that XSCREENSAVER_WINDOW names has no size";
            return embedded;
        }
    }
    return CreateSdlBackend(std::move(display), chosen, whyNot);
}
