/*
 * Asks the X server about the desktop and reads its pixels, over one connection that X11Display
 * opens and closes. Queries that name a window or pixmap which may vanish at any moment run inside
 * an error-catching wrapper, since Xlib's default handler would end the process. The wrapper swaps
 * in a handler that sets a flag, runs the action and synchronises before the flag is read.
 * Snapshot picks the root window or a saved pixmap, fetches an XImage from it and has CopyImage
 * turn that into 0x00RRGGBB pixels.
 */
#include "x11_display.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <stdlib.h>

#include <algorithm>

namespace {
// Where a channel lies in a pixel, from its mask.
struct Channel {
    int shift = 0;
    int bits = 0;
    // A mask of 0xF800 gives shift 11 and bits 5. A zero mask must return early, as the first loop
    // would never find a set bit; bits then stays 0, which CopyImage takes as a missing channel.
    explicit Channel(unsigned long mask) {
        if (!mask) return;
        while (!(mask & 1)) mask >>= 1, ++shift;
        while (mask & 1) mask >>= 1, ++bits;
    }
    uint32_t Take(unsigned long pixel) const {
        if (!bits) return 0;
        // With 10 bits, 1023 >> 2 gives 255. With 5 bits, 31 * 255 / 31 gives 255 and 16 * 255 /
        // 31 gives 131, so full intensity stays full.
        uint32_t v = (uint32_t)((pixel >> shift) & ((1ul << bits) - 1));
        if (bits >= 8) return v >> (bits - 8);
        return (v * 255u) / ((1u << bits) - 1);  // widen short channels to the full range
    }
};

// Copies `image` (a picture in `visual`'s format) into the top-left of `into`. False when the
// visual has no true-colour channels to read.
bool CopyImage(XImage* image, Visual* visual, const SurfaceView& into) {
    int width = std::min(into.width, image->width);
    int height = std::min(into.height, image->height);
    // An image read from a pixmap carries no masks of its own, so the visual's stand in for them.
    Channel red(image->red_mask ? image->red_mask : visual->red_mask);
    Channel green(image->green_mask ? image->green_mask : visual->green_mask);
    Channel blue(image->blue_mask ? image->blue_mask : visual->blue_mask);
    bool trueColour = red.bits && green.bits && blue.bits;
    // When the layout already matches ours, rows are copied whole words at a time; only the unused
    // top byte has to be cleared, because the server may leave anything in it.
    bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && red.shift == 16 && red.bits == 8 &&
                  green.shift == 8 && green.bits == 8 && blue.shift == 0 && blue.bits == 8;
    for (int y = 0; y < height && direct; ++y) {
        const auto* source = reinterpret_cast<const uint32_t*>(image->data + (size_t)y * image->bytes_per_line);
        uint32_t* row = into.Row(y);
        for (int x = 0; x < width; ++x) row[x] = source[x] & 0x00FFFFFFu;
    }
    // The slow path lets XGetPixel deal with depth and byte order. Without three usable channels
    // it writes black, so `into` is overwritten even though the result is false.
    for (int y = 0; y < height && !direct; ++y) {
        uint32_t* row = into.Row(y);
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            row[x] = trueColour ? (red.Take(p) << 16 | green.Take(p) << 8 | blue.Take(p)) : 0;
        }
    }
    return trueColour;
}

// An Xlib error handler is given no context pointer, so the result has to travel through a
// variable of the whole process.
bool caughtError = false;
int CatchError(Display*, XErrorEvent*) {
    caughtError = true;
    return 0;
}
}  // namespace

// Errors arrive asynchronously, so the closing XSync has to come before the old handler is
// restored; otherwise an error of `action` could reach that one. The opening XSync does the
// reverse, leaving errors of earlier requests to the previous handler. A caller may pass `settled`
// only when no earlier request is still unanswered; it saves a round trip.
bool X11CatchErrors(Display* display, void (*action)(void*), void* context, bool settled) {
    if (!settled) XSync(display, False);
    auto* previous = XSetErrorHandler(&CatchError);
    caughtError = false;
    action(context);
    XSync(display, False);
    bool ok = !caughtError;
    XSetErrorHandler(previous);
    return ok;
}

// A null name makes Xlib take the display from the DISPLAY variable. The returned object owns the
// connection.
std::unique_ptr<X11Display> X11Display::Open() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    return std::unique_ptr<X11Display>(new X11Display(display));
}

// Whatever was made on this connection and is released through it, such as a presenter's graphics
// context, must be gone before this runs.
X11Display::~X11Display() { XCloseDisplay(display_); }

unsigned long X11Display::Root() const { return DefaultRootWindow(display_); }
int X11Display::ScreenWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int X11Display::ScreenHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }

// The result is never empty: without active Xinerama, or with no screens listed, the whole default
// screen counts as one monitor. Right and bottom are exclusive, so a 1920 wide monitor at x 1920
// spans 1920 to 3840.
std::vector<RECT> X11Display::Monitors() const {
    std::vector<RECT> monitors;
    int eventBase = 0, errorBase = 0, count = 0;
    if (XineramaQueryExtension(display_, &eventBase, &errorBase) && XineramaIsActive(display_)) {
        if (XineramaScreenInfo* screens = XineramaQueryScreens(display_, &count)) {
            for (int i = 0; i < count; ++i)
                monitors.push_back(RECT{screens[i].x_org, screens[i].y_org, screens[i].x_org + screens[i].width,
                                        screens[i].y_org + screens[i].height});
            XFree(screens);
        }
    }
    if (monitors.empty()) monitors.push_back(RECT{0, 0, ScreenWidth(), ScreenHeight()});
    return monitors;
}

bool X11Display::WindowManagerRuns() const {
    // True asks for the atom only if it already exists; None means that no client has ever named
    // it, so the property cannot be set either.
    Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    bool runs = false;
    WithoutXErrors(display_, [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, Root(), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            // A property of another type can exist under this name, so both the type and the
            // single item are checked.
            runs = type == XA_WINDOW && count == 1;
            XFree(data);
        }
    });
    return runs;
}

// Zero with `bad` false means that the variable is unset or empty; zero with `bad` true means that
// it holds something unusable, which `why` then describes.
unsigned long X11Display::EmbeddingWindow(bool* bad, std::string* why) const {
    *bad = false;
    const char* text = getenv("XSCREENSAVER_WINDOW");
    if (!text || !*text) return 0;
    char* end = nullptr;
    // Base 0 accepts both notations: "0x1e00007" and "31457287" give the same window. The test of
    // `end` below refuses trailing characters.
    unsigned long window = strtoul(text, &end, 0);
    XWindowAttributes attributes;
    bool exists = false;
    if (end && *end == '\0' && window != 0)
        WithoutXErrors(display_, [&] { exists = XGetWindowAttributes(display_, window, &attributes) != 0; });
    if (exists) return window;
    *bad = true;
    if (why) *why = std::string("XSCREENSAVER_WINDOW names no window of the display (") + text + ")";
    return 0;
}

// Attributes give a position relative to the parent, which may be a window manager's frame, so the
// origin is translated to root coordinates instead. On failure `rect` is left alone.
bool X11Display::WindowRect(unsigned long window, RECT* rect) const {
    bool ok = false;
    WithoutXErrors(display_, [&] {
        XWindowAttributes a;
        Window child = 0;
        int x = 0, y = 0;
        if (XGetWindowAttributes(display_, window, &a) &&
            XTranslateCoordinates(display_, window, Root(), 0, 0, &x, &y, &child)) {
            *rect = RECT{x, y, x + a.width, y + a.height};
            ok = true;
        }
    });
    return ok;
}

void X11Display::WatchWindow(unsigned long window) const {
    // Only what many clients may select on one window: the daemon keeps the window's input.
    WithoutXErrors(display_, [&] { XSelectInput(display_, window, ExposureMask | StructureNotifyMask); });
}

// The size read is that of `into`; `area` says where on the screen it lies. With `window` zero the
// root is read directly.
bool X11Display::Snapshot(const SurfaceView& into, const RECT& area, unsigned long window) const {
    if (into.Empty()) return false;
    bool ok = false;
    WithoutXErrors(display_, [&] {
        Drawable from = Root();
        int x = area.left, y = area.top;
        Atom screenshot = XInternAtom(display_, "_SCREENSAVER_SCREENSHOT", True);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (window && screenshot != None &&
            XGetWindowProperty(display_, window, screenshot, 0, 1, False, XA_PIXMAP, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            // Xlib hands out 32-bit format items as longs, which is why the data is read as a
            // Pixmap, itself an unsigned long. The id is taken before the buffer is freed.
            Pixmap pixmap = type == XA_PIXMAP && format == 32 && count == 1 ? *reinterpret_cast<Pixmap*>(data) : None;
            XFree(data);
            Window pixmapRoot = 0;
            int px = 0, py = 0;
            unsigned width = 0, height = 0, border = 0, depth = 0;
            // The id may name a pixmap that has since been freed; the query then fails and `from`
            // stays the root. The depth must match because CopyImage decodes with the default
            // visual.
            if (pixmap != None && XGetGeometry(display_, pixmap, &pixmapRoot, &px, &py, &width, &height, &border, &depth) &&
                (int)depth == DefaultDepth(display_, DefaultScreen(display_))) {
                // For an area from x 1920 to 3840, a pixmap 3840 wide is read at 1920, while one
                // 1920 wide is read at 0.
                from = pixmap;
                // A picture of the whole screen is read where the window lies; one of the window's
                // own size from its origin.
                if ((int)width < area.right || (int)height < area.bottom) x = y = 0;
            }
        }
        // The rectangle must lie inside a pixmap, or the server answers with an error and the
        // image is null; `into` then keeps its old pixels.
        XImage* image = XGetImage(display_, from, x, y, (unsigned)into.width, (unsigned)into.height, AllPlanes, ZPixmap);
        if (image) {
            ok = CopyImage(image, DefaultVisual(display_, DefaultScreen(display_)), into);
            XDestroyImage(image);
        }
    });
    return ok;
}

// `at` is relative to `window`, so it is negative to the left of or above it: with the window at
// root x 1920, a pointer at 2000 gives 80. `over` may be null, which skips the walk.
bool X11Display::Pointer(unsigned long window, POINT* at, bool* over) const {
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    bool ok = false;
    WithoutXErrors(display_, [&] {
        if (!XQueryPointer(display_, Root(), &root, &child, &rootX, &rootY, &x, &y, &mask)) return;
        ok = true;
        if (over) {
            // Down the stack of windows under the pointer, from the top-level one: the pointer is
            // over `window` only when `window` is on that path.
            *over = false;
            // Each query replaces `w` with its child under the pointer, for instance from a frame
            // to the client window inside it; zero ends the walk at the innermost one.
            for (Window w = child; w && !*over;) {
                if (w == window) *over = true;
                else if (!XQueryPointer(display_, w, &root, &w, &rootX, &rootY, &x, &y, &mask)) break;
            }
        }
        Window ignored = 0;
        XTranslateCoordinates(display_, Root(), window, rootX, rootY, &x, &y, &ignored);
        at->x = x;
        at->y = y;
    });
    return ok;
}

std::vector<unsigned long> X11Display::HeldKeys() const {
    std::vector<unsigned long> held;
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    // The map holds one bit per keycode, and codes start at 8: code 38 is bit 6 of byte 4. The
    // symbol is the one of the first group without Shift, whatever modifiers are held.
    for (int code = 8; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8))) held.push_back(XkbKeycodeToKeysym(display_, (KeyCode)code, 0, 0));
    return held;
}
