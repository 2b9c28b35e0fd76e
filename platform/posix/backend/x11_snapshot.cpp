/*
 * Reads the X11 root window into a surface and asks whether a window manager is present. Both
 * functions open a connection of their own, swap in an error handler that drops errors, and sync
 * before putting the old handler back, so that a late error still meets the quiet one. The
 * snapshot finds each channel from its mask and repacks pixels as 0x00RRGGBB, with a shorter path
 * where the image already has that layout.
 */
#include "x11_snapshot.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace {
// Where a channel lies in a pixel, from its mask.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(unsigned long mask) {
        // The shift loop below would not end on an empty mask; bits stays 0 and Take then yields
        // 0.
        if (!mask) return;
        while (!(mask & 1)) mask >>= 1, ++shift;
        while (mask & 1) mask >>= 1, ++bits;
    }
    uint32_t Take(unsigned long pixel) const {
        if (!bits) return 0;
        uint32_t v = (uint32_t)((pixel >> shift) & ((1ul << bits) - 1));
        // Wide channels keep their top eight bits: the 10-bit value 1023 becomes 255. A 5-bit
        // value of 16 goes to the line below and becomes 16 * 255 / 31 = 131.
        if (bits >= 8) return v >> (bits - 8);
        return (v * 255u) / ((1u << bits) - 1);  // widen short channels to the full range
    }
};

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

bool TakeX11Snapshot(const SurfaceView& into) {
    if (into.Empty()) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    auto* previous = XSetErrorHandler(&IgnoreErrors);
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    bool ok = false;
    if (XGetWindowAttributes(display, root, &attributes)) {
        // XGetImage fails on a rectangle that reaches past the root window, so the smaller size
        // counts on each axis.
        int width = std::min(into.width, attributes.width);
        int height = std::min(into.height, attributes.height);
        XImage* image = width > 0 && height > 0
                            ? XGetImage(display, root, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap)
                            : nullptr;
        if (image) {
            Visual* visual = attributes.visual;
            Channel red(image->red_mask ? image->red_mask : visual->red_mask);
            Channel green(image->green_mask ? image->green_mask : visual->green_mask);
            Channel blue(image->blue_mask ? image->blue_mask : visual->blue_mask);
            bool trueColour = red.bits && green.bits && blue.bits;
            bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && red.shift == 16 &&
                          red.bits == 8 && green.shift == 8 && green.bits == 8 && blue.shift == 0 && blue.bits == 8;
            for (int y = 0; y < height && direct; ++y) {
                const auto* source = reinterpret_cast<const uint32_t*>(image->data + (size_t)y * image->bytes_per_line);
                uint32_t* row = into.Row(y);
                // The fourth byte carries no colour and is cleared to keep the 0x00RRGGBB form.
                for (int x = 0; x < width; ++x) row[x] = source[x] & 0x00FFFFFFu;
            }
            for (int y = 0; y < height && !direct; ++y) {
                uint32_t* row = into.Row(y);
                for (int x = 0; x < width; ++x) {
                    unsigned long p = XGetPixel(image, x, y);
                    row[x] = trueColour ? (red.Take(p) << 16 | green.Take(p) << 8 | blue.Take(p)) : 0;
                }
            }
            XDestroyImage(image);
            ok = trueColour;
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return ok;
}

bool X11WindowManagerRuns() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    auto* previous = XSetErrorHandler(&IgnoreErrors);
    // True asks only for an existing atom: None means that no client has ever named it.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    bool runs = false;
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success &&
            data) {
            // A missing property also gives Success, but with type None, so type and count decide.
            runs = type == XA_WINDOW && count == 1;
            XFree(data);
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return runs;
}
