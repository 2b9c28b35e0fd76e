// What the desktop back end asks the X server: the desktop's picture, the screen and its monitors,
// the pointer and the keys held, and the window an XScreenSaver daemon hands its hacks.
#pragma once
#include "../../surface.h"
#include "../../win32/base.h"

#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

class X11Display {
public:
    // A connection of the back end's own to the display that DISPLAY names; null without one.
    static std::unique_ptr<X11Display> Open();
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    _XDisplay* display() const { return display_; }
    unsigned long Root() const;

    // The whole X screen, every monitor on it.
    int ScreenWidth() const;
    int ScreenHeight() const;
    // The monitors that make up the screen, in the server's order; the whole screen when it
    // does not tell.
    std::vector<RECT> Monitors() const;
    // Whether a window manager that follows the desktop conventions runs.
    bool WindowManagerRuns() const;

    // The window that XSCREENSAVER_WINDOW names: 0 when the variable is unset or empty, and then
    // `*bad` false; 0 with `*bad` true (`*why` says why) when it names no window of this display
    // or none the saver can draw in (an input-only one, one of a colour-mapped visual).
    unsigned long EmbeddingWindow(bool* bad, std::string* why) const;
    // A window's size, and where it lies on the screen.
    bool WindowRect(unsigned long window, RECT* rect) const;
    // Selects the events this process needs from a window it does not own: exposures, its size
    // and its end. False when the window has gone.
    bool WatchWindow(unsigned long window) const;

    // Copies the desktop's picture under `area` (screen pixels) into `into`: from the
    // _SCREENSAVER_SCREENSHOT pixmap that `window` carries, when it carries one; else, when a
    // viewable window of a daemon covers the desktop there, from the wallpaper (_XROOTPMAP_ID,
    // ESETROOT_PMAP_ID); else from the root window. False (and `into` left as it was) when there
    // is nothing to read.
    bool Snapshot(const SurfaceView& into, const RECT& area, unsigned long window) const;

    // The pointer's position relative to `window`'s origin. `*over` tells whether the pointer is
    // over that window or over one of its children, not over another window stacked above it.
    bool Pointer(unsigned long window, POINT* at, bool* over) const;
    // The keyboard's keys held down right now, as keysyms (their unshifted meaning).
    std::vector<unsigned long> HeldKeys() const;

private:
    explicit X11Display(_XDisplay* display) : display_(display) {}
    _XDisplay* display_;
};

// Runs `action` with X errors caught instead of ending the process; true when none arrived.
// The requests `action` makes are synchronised before the answer. `settled` says that every
// earlier request of the connection has been answered already, which spares one round trip.
bool X11CatchErrors(_XDisplay* display, void (*action)(void*), void* context, bool settled);

template <typename Action>
bool WithoutXErrors(_XDisplay* display, Action action, bool settled = false) {
    return X11CatchErrors(display, [](void* c) { (*static_cast<Action*>(c))(); }, &action, settled);
}
