#include "x11_display.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <errno.h>
#include <stdlib.h>

#include <algorithm>

namespace {
// Where a channel lies in a pixel, from its mask.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(unsigned long mask) {
        if (!mask) return;
        while (!(mask & 1)) mask >>= 1, ++shift;
        while (mask & 1) mask >>= 1, ++bits;
    }
    uint32_t Take(unsigned long pixel) const {
        if (!bits) return 0;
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
    Channel red(image->red_mask ? image->red_mask : visual->red_mask);
    Channel green(image->green_mask ? image->green_mask : visual->green_mask);
    Channel blue(image->blue_mask ? image->blue_mask : visual->blue_mask);
    bool trueColour = red.bits && green.bits && blue.bits;
    bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && red.shift == 16 && red.bits == 8 &&
                  green.shift == 8 && green.bits == 8 && blue.shift == 0 && blue.bits == 8;
    for (int y = 0; y < height && direct; ++y) {
        const auto* source = reinterpret_cast<const uint32_t*>(image->data + (size_t)y * image->bytes_per_line);
        uint32_t* row = into.Row(y);
        for (int x = 0; x < width; ++x) row[x] = source[x] & 0x00FFFFFFu;
    }
    for (int y = 0; y < height && !direct; ++y) {
        uint32_t* row = into.Row(y);
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            row[x] = trueColour ? (red.Take(p) << 16 | green.Take(p) << 8 | blue.Take(p)) : 0;
        }
    }
    return trueColour;
}

bool caughtError = false;
int CatchError(Display*, XErrorEvent*) {
    caughtError = true;
    return 0;
}
}  // namespace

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

std::unique_ptr<X11Display> X11Display::Open() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    return std::unique_ptr<X11Display>(new X11Display(display));
}

X11Display::~X11Display() { XCloseDisplay(display_); }

unsigned long X11Display::Root() const { return DefaultRootWindow(display_); }
int X11Display::ScreenWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int X11Display::ScreenHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }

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
            runs = type == XA_WINDOW && count == 1;
            XFree(data);
        }
    });
    return runs;
}

unsigned long X11Display::EmbeddingWindow(bool* bad, std::string* why) const {
    *bad = false;
    const char* text = getenv("XSCREENSAVER_WINDOW");
    if (!text || !*text) return 0;
    *bad = true;
    auto refuse = [&](const char* what) {
        if (why) *why = std::string("XSCREENSAVER_WINDOW ") + what + " (" + text + ")";
        return 0ul;
    };
    char* end = nullptr;
    errno = 0;
    unsigned long window = strtoul(text, &end, 0);
    // X ids have 29 bits: the protocol would cut a larger number down to another window's id,
    // and the saver would watch a window that is not the one it was given.
    if (!end || *end != '\0' || window == 0 || errno == ERANGE || window > 0x1FFFFFFFul || text[0] == '-')
        return refuse("is not a window id");
    XWindowAttributes attributes;
    bool exists = false;
    WithoutXErrors(display_, [&] { exists = XGetWindowAttributes(display_, window, &attributes) != 0; });
    if (!exists) return refuse("names no window of the display");
    if (attributes.c_class == InputOnly) return refuse("names an input-only window, which cannot be drawn in");
    const int visualClass = attributes.visual ? attributes.visual->c_class : -1;
    if (visualClass != TrueColor && visualClass != DirectColor)
        return refuse("names a window of a colour-mapped visual, which the saver cannot draw in");
    *bad = false;
    return window;
}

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

bool X11Display::WatchWindow(unsigned long window) const {
    // Only what many clients may select on one window: the daemon keeps the window's input.
    // The look after the selection tells whether the window outlived it: a window that went just
    // before sends no word of its end.
    bool exists = false;
    WithoutXErrors(display_, [&] {
        XSelectInput(display_, window, ExposureMask | StructureNotifyMask);
        XWindowAttributes a;
        exists = XGetWindowAttributes(display_, window, &a) != 0;
    });
    return exists;
}

namespace {
// The pixmap that `property` of `window` names, when it names one of the screen's depth; its size
// in `*width`, `*height`.
Pixmap PixmapProperty(Display* display, Window window, Atom property, unsigned* width, unsigned* height) {
    if (property == None) return None;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_PIXMAP, &type, &format, &count, &after,
                           &data) != Success ||
        !data)
        return None;
    Pixmap pixmap = type == XA_PIXMAP && format == 32 && count == 1 ? *reinterpret_cast<Pixmap*>(data) : None;
    XFree(data);
    Window root = 0;
    int x = 0, y = 0;
    unsigned border = 0, depth = 0;
    if (pixmap == None || !XGetGeometry(display, pixmap, &root, &x, &y, width, height, &border, &depth) ||
        (int)depth != DefaultDepth(display, DefaultScreen(display)))
        return None;
    return pixmap;
}

// Whether the root's pixels under `window` are those of a window shown above the desktop: the
// top-level window that holds `window` (a daemon's own, black as a rule) is viewable.
bool Covered(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    for (Window w = window; w;) {
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (parent == root) {
            XWindowAttributes a;
            return XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
        }
        w = parent;
    }
    return false;
}
}  // namespace

bool X11Display::Snapshot(const SurfaceView& into, const RECT& area, unsigned long window) const {
    if (into.Empty()) return false;
    bool ok = false;
    WithoutXErrors(display_, [&] {
        Drawable from = Root();
        int x = area.left, y = area.top;
        unsigned width = 0, height = 0;
        unsigned readWidth = (unsigned)into.width, readHeight = (unsigned)into.height;
        Pixmap pixmap = window ? PixmapProperty(display_, window, XInternAtom(display_, "_SCREENSAVER_SCREENSHOT", True),
                                                &width, &height)
                               : None;
        if (pixmap != None) {
            // A picture of the whole screen is read where the window lies; one of the window's
            // own size from its origin.
            if ((int)width < area.right || (int)height < area.bottom) x = y = 0;
        } else if (window && Covered(display_, window)) {
            // A daemon that hands no picture and covers the desktop with a window of its own
            // (MATE's, Xfce's): the wallpaper, as the desktop's own conventions name it, is the
            // nearest thing to the desktop left to read.
            for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
                pixmap = PixmapProperty(display_, Root(), XInternAtom(display_, name, True), &width, &height);
                if (pixmap != None) break;
            }
            if (pixmap != None && ((int)width < area.right || (int)height < area.bottom)) x = y = 0;
        }
        if (pixmap != None) {
            from = pixmap;
            // A picture smaller than the window (taken before the window grew) gives what it has.
            readWidth = std::min(readWidth, width - std::min<unsigned>(width, (unsigned)x));
            readHeight = std::min(readHeight, height - std::min<unsigned>(height, (unsigned)y));
            if (!readWidth || !readHeight) return;
        }
        XImage* image = XGetImage(display_, from, x, y, readWidth, readHeight, AllPlanes, ZPixmap);
        if (image) {
            ok = CopyImage(image, DefaultVisual(display_, DefaultScreen(display_)), into);
            XDestroyImage(image);
        }
    });
    return ok;
}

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
    for (int code = 8; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8))) held.push_back(XkbKeycodeToKeysym(display_, (KeyCode)code, 0, 0));
    return held;
}
