/*
 * Keeps a client-side copy of the picture in the window's pixel format and sends parts of it to
 * the server. Create sets up that image, in shared memory if the server can attach it and on the
 * heap otherwise, and works out whether pixels need converting. Push converts the changed
 * rectangles into the image and sends them; Repaint sends the image again as it stands. Both end
 * with a synchronisation, so the image may be written again once they return.
 */
#include "x11_present.h"

#include "x11_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

namespace {
// Scales an 8-bit channel into a mask of any width and place.
unsigned long Place(uint32_t value, unsigned long mask) {
    if (!mask) return 0;
    // For the mask 0xF800, shift is 11 and bits is 5: a value of 200 becomes 200 >> 3 = 25, placed
    // as 0xC800. A 10-bit channel gets 200 << 2 = 800.
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while ((mask >> (shift + bits)) & 1) ++bits;
    unsigned long v = bits >= 8 ? (unsigned long)value << (bits - 8) : value >> (8 - bits);
    return (v << shift) & mask;
}
}  // namespace

// `display` is borrowed and must outlive the presenter. Returning early is fine at any point,
// since the destructor skips whatever was not yet made.
std::unique_ptr<X11Presenter> X11Presenter::Create(Display* display, unsigned long window, int width, int height) {
    XWindowAttributes attributes;
    bool exists = false;
    WithoutXErrors(display, [&] { exists = XGetWindowAttributes(display, window, &attributes) != 0; });
    if (!exists || width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<X11Presenter> p(new X11Presenter);
    p->display_ = display;
    p->window_ = window;
    Visual* visual = attributes.visual;
    int depth = attributes.depth;
    // Other visual classes look pixels up in a colour map, so there are no channel masks to place
    // values into.
    if (visual->c_class != TrueColor && visual->c_class != DirectColor) return nullptr;

    // Shared memory, unless the server lacks it or cannot reach our segment (a remote display).
    if (XShmQueryExtension(display)) {
        // On the heap because the record must stay at hand until the destructor detaches the
        // segment; `sharedInfo_` takes it over only on success.
        auto* info = new XShmSegmentInfo{};
        XImage* image = XShmCreateImage(display, visual, (unsigned)depth, ZPixmap, nullptr, info, (unsigned)width,
                                        (unsigned)height);
        if (image) {
            // The row length comes from the image, as Xlib may pad rows beyond the width.
            info->shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * (size_t)height, IPC_CREAT | 0600);
            void* memory = info->shmid >= 0 ? shmat(info->shmid, nullptr, 0) : (void*)-1;
            if (memory != (void*)-1) {
                info->shmaddr = image->data = (char*)memory;
                info->readOnly = True;
                bool attached = false;
                // A refusal by the server comes back as an X error, not in the return value, so
                // both are needed. The wrapper's closing XSync also makes sure the server has
                // attached before the segment is marked for removal.
                bool ok = WithoutXErrors(display, [&] { attached = XShmAttach(display, info) != 0; });
                // The segment goes away with the last process that holds it, whatever ends this one.
                shmctl(info->shmid, IPC_RMID, nullptr);
                if (ok && attached) {
                    p->image_ = image;
                    p->shared_ = true;
                    p->sharedInfo_ = info;
                } else {
                    shmdt(memory);
                }
            } else if (info->shmid >= 0) {
                // Created but not mapped: a System V segment outlives the process unless it is
                // removed.
                shmctl(info->shmid, IPC_RMID, nullptr);
            }
            if (!p->image_) {
                // The memory is already unmapped or was never there, so only the XImage itself may
                // be released.
                image->data = nullptr;
                XDestroyImage(image);
            }
        }
        if (!p->sharedInfo_) delete info;
    }
    if (!p->image_) {
        // A row length of 0 lets Xlib work it out, padded to 32 bits: 101 pixels of 16 bits take
        // 204 bytes, not 202.
        XImage* image =
            XCreateImage(display, visual, (unsigned)depth, ZPixmap, 0, nullptr, (unsigned)width, (unsigned)height, 32, 0);
        if (!image) return nullptr;
        // Must come from malloc's family, because XDestroyImage frees it. The zeroes make the
        // picture black until something is pushed.
        image->data = (char*)calloc((size_t)image->bytes_per_line, (size_t)height);
        if (!image->data) {
            XDestroyImage(image);
            return nullptr;
        }
        p->image_ = image;
    }
    XImage* image = p->image_;
    p->masks_[0] = image->red_mask ? image->red_mask : visual->red_mask;
    p->masks_[1] = image->green_mask ? image->green_mask : visual->green_mask;
    p->masks_[2] = image->blue_mask ? image->blue_mask : visual->blue_mask;
    // Only this layout lets Push use memcpy; a different depth, byte order or mask goes pixel by
    // pixel.
    p->direct_ = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && p->masks_[0] == 0xFF0000 &&
                 p->masks_[1] == 0xFF00 && p->masks_[2] == 0xFF;
    p->gc_ = XCreateGC(display, window, 0, nullptr);
    // Exposures of our own puts are of no use: the picture is already whole.
    XSetGraphicsExposures(display, p->gc_, False);
    return p;
}

X11Presenter::~X11Presenter() {
    if (gc_) XFreeGC(display_, gc_);
    if (shared_) {
        auto* info = static_cast<XShmSegmentInfo*>(sharedInfo_);
        // The server must have let go of the segment before it is unmapped here, hence the XSync
        // after the request.
        XShmDetach(display_, info);
        XSync(display_, False);
        shmdt(info->shmaddr);
        image_->data = nullptr;
        delete info;
    }
    if (image_) XDestroyImage(image_);
}

// Source and target coordinates are the same, since the image mirrors the window from its top-left
// corner. The shared put asks for no completion event; the callers synchronise instead.
void X11Presenter::Put(int x, int y, int width, int height) {
    if (shared_)
        XShmPutImage(display_, window_, gc_, image_, x, y, x, y, (unsigned)width, (unsigned)height, False);
    else
        XPutImage(display_, window_, gc_, image_, x, y, x, y, (unsigned)width, (unsigned)height);
}

void X11Presenter::Push(const SurfaceView& screen, const std::vector<RECT>& rects) {
    WithoutXErrors(display_, [&] {
        for (const RECT& rect : rects) {
            int left = std::max<int>(rect.left, 0), top = std::max<int>(rect.top, 0);
            // Clipped to both the screen and the image, so neither is read or written outside its
            // bounds: columns 1900 to 2000 of a 1920 wide image become 1900 to 1920.
            int right = std::min({(int)rect.right, screen.width, image_->width});
            int bottom = std::min({(int)rect.bottom, screen.height, image_->height});
            if (right <= left || bottom <= top) continue;
            for (int y = top; y < bottom; ++y) {
                const uint32_t* from = screen.Row(y) + left;
                char* to = image_->data + (size_t)y * image_->bytes_per_line;
                if (direct_) {
                    memcpy(to + (size_t)left * 4, from, (size_t)(right - left) * 4);
                    continue;
                }
                // XPutPixel handles the image's pixel size and byte order.
                for (int x = left; x < right; ++x) {
                    uint32_t c = from[x - left];
                    XPutPixel(image_, x, y,
                              Place(c >> 16 & 0xFF, masks_[0]) | Place(c >> 8 & 0xFF, masks_[1]) |
                                  Place(c & 0xFF, masks_[2]));
                }
            }
            Put(left, top, right - left, bottom - top);
        }
        // The synchronisation that ends WithoutXErrors also means the server has read the shared
        // image before the next present writes into it.
    }, settled_);
    // The first call passes false and settles what came before it; later ones can skip that
    // opening round trip.
    settled_ = true;
}

// Needs no source pixels, because the image keeps everything pushed so far.
void X11Presenter::Repaint() {
    WithoutXErrors(display_, [&] { Put(0, 0, image_->width, image_->height); }, settled_);
    settled_ = true;
}
