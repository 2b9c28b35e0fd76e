#include "x11_present.h"

#include "x11_convert.h"
#include "x11_display.h"
#include "x11_put_errors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

namespace {
// Whether an image holds pixels in our own order: 32 bits, red, green and blue bytes from the top.
bool OurOrder(const XImage* image, const unsigned long masks[3]) {
    return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && masks[0] == 0xFF0000 &&
           masks[1] == 0xFF00 && masks[2] == 0xFF;
}
}  // namespace

X11ScreenMemory::X11ScreenMemory(int width, int height) {
    size_t bytes = (size_t)std::max(width, 0) * (size_t)std::max(height, 0) * sizeof(uint32_t);
    int id = bytes ? shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600) : -1;
    void* memory = id >= 0 ? shmat(id, nullptr, 0) : (void*)-1;
    if (id >= 0) {
        // The segment goes away with the last process that holds it, whatever ends this one.
        shmctl(id, IPC_RMID, nullptr);
    }
    if (memory != (void*)-1) {
        segment_ = id;
        memset(memory, 0, bytes);
        view_ = SurfaceView{width, height, width, static_cast<uint32_t*>(memory)};
    } else {
        plain_.Resize(width, height, 0);
        view_ = plain_.view;
    }
}

X11ScreenMemory::~X11ScreenMemory() {
    if (segment_ >= 0) shmdt(view_.pixels);
}

std::unique_ptr<X11Presenter> X11Presenter::Create(Display* display, unsigned long window,
                                                   const X11ScreenMemory& screen) {
    const SurfaceView& view = screen.view();
    XWindowAttributes attributes;
    bool exists = false;
    WithoutXErrors(display, [&] { exists = XGetWindowAttributes(display, window, &attributes) != 0; });
    if (!exists || view.Empty()) return nullptr;
    Visual* visual = attributes.visual;
    if (visual->c_class != TrueColor && visual->c_class != DirectColor) return nullptr;
    std::unique_ptr<X11Presenter> p(new X11Presenter);
    p->display_ = display;
    p->window_ = window;
    p->screen_ = view;
    unsigned depth = (unsigned)attributes.depth, width = (unsigned)view.width, height = (unsigned)view.height;
    unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};

    // Shared memory, unless the server lacks it or cannot reach the segment (a remote display):
    // the screen's own segment where the window takes our pixel order, else one of the image's own.
    if (XShmQueryExtension(display)) {
        auto* info = new XShmSegmentInfo{};
        XImage* image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, info, width, height);
        if (image) {
            bool same = screen.segment() >= 0 && OurOrder(image, masks) && image->bytes_per_line == view.width * 4;
            void* memory = (void*)-1;
            if (same) {
                info->shmid = screen.segment();
                memory = view.pixels;
            } else {
                info->shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * height, IPC_CREAT | 0600);
                memory = info->shmid >= 0 ? shmat(info->shmid, nullptr, 0) : (void*)-1;
                if (info->shmid >= 0) shmctl(info->shmid, IPC_RMID, nullptr);
            }
            if (memory != (void*)-1) {
                info->shmaddr = image->data = (char*)memory;
                info->readOnly = True;
                bool attached = false;
                bool ok = WithoutXErrors(display, [&] { attached = XShmAttach(display, info) != 0; });
                if (ok && attached) {
                    p->image_ = image;
                    p->shared_ = true;
                    p->sharedInfo_ = info;
                    p->sameMemory_ = same;
                    p->ownsSegment_ = !same;
                } else if (!same) {
                    shmdt(memory);
                }
            }
            if (!p->image_) {
                image->data = nullptr;
                XDestroyImage(image);
            }
        }
        if (!p->sharedInfo_) delete info;
    }
    if (!p->image_) {
        // Plain images: Xlib sends them from our memory, the screen's own where the order fits.
        XImage* image = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, width, height, 32, 0);
        if (!image) return nullptr;
        if (OurOrder(image, masks) && image->bytes_per_line == view.width * 4) {
            image->data = (char*)view.pixels;
            p->sameMemory_ = true;
        } else {
            image->data = (char*)calloc((size_t)image->bytes_per_line, height);
            if (!image->data) {
                XDestroyImage(image);
                return nullptr;
            }
        }
        p->image_ = image;
    }
    if (!p->sameMemory_) p->converter_ = std::make_unique<X11PixelConverter>(p->image_, masks);
    X11IgnoreFailedPuts(display);
    if (p->shared_) p->completionType_ = XShmGetEventBase(display) + ShmCompletion;
    p->gc_ = XCreateGC(display, window, 0, nullptr);
    // Exposures of our own puts are of no use: the picture is already whole.
    XSetGraphicsExposures(display, p->gc_, False);
    return p;
}

X11Presenter::~X11Presenter() {
    if (gc_) XFreeGC(display_, gc_);
    if (shared_) {
        auto* info = static_cast<XShmSegmentInfo*>(sharedInfo_);
        XShmDetach(display_, info);
        XSync(display_, False);
        if (ownsSegment_) shmdt(info->shmaddr);
        delete info;
    }
    if (image_) {
        if (sameMemory_ || shared_) image_->data = nullptr;  // memory that is not the image's to free
        XDestroyImage(image_);
    }
}

void X11Presenter::Put(int x, int y, int width, int height, bool last) {
    if (shared_) {
        // Only the last put of a push asks for word of its completion: the server reads puts in order.
        XShmPutImage(display_, window_, gc_, image_, x, y, x, y, (unsigned)width, (unsigned)height,
                     last ? True : False);
        if (last) pending_ = true;
    } else {
        // Xlib sends the pixels inside the request: nothing to wait for.
        XPutImage(display_, window_, gc_, image_, x, y, x, y, (unsigned)width, (unsigned)height);
    }
}

void X11Presenter::Push(const std::vector<RECT>& rects) {
    // The image's own pixels are written below, and a push never waits behind another.
    Settle();
    clipRects_.clear();
    RECT box{};
    for (const RECT& rect : rects) {
        const RECT r = {std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0),
                        std::min<LONG>(rect.right, screen_.width), std::min<LONG>(rect.bottom, screen_.height)};
        if (r.right <= r.left || r.bottom <= r.top) continue;
        if (converter_) converter_->Convert(screen_, image_, r);
        if (clipRects_.empty()) {
            box = r;
        } else {
            box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                   std::max(box.bottom, r.bottom)};
        }
        clipRects_.push_back(ClipRect{(short)r.left, (short)r.top, (unsigned short)(r.right - r.left),
                                        (unsigned short)(r.bottom - r.top)});
    }
    if (clipRects_.empty()) return;
    if (!shared_) {
        // Plain puts carry their pixels in the request: only the rectangles themselves are sent.
        for (const ClipRect& r : clipRects_) Put(r.x, r.y, r.width, r.height, false);
        XFlush(display_);
        return;
    }
    // A shared image costs the server a request, not a transfer: the rectangles go as the GC's
    // clip and one put of the box around them draws exactly their pixels. A frame of a few
    // hundred rectangles is then two requests instead of a few hundred puts.
    if (clipRects_.size() == 1) {
        Unclip();
    } else {
        static_assert(sizeof(ClipRect) == sizeof(XRectangle) && offsetof(XRectangle, height) == offsetof(ClipRect, height),
                      "the clip's rectangles are Xlib's");
        XSetClipRectangles(display_, gc_, 0, 0, reinterpret_cast<XRectangle*>(clipRects_.data()),
                           (int)clipRects_.size(), Unsorted);
        clipped_ = true;
    }
    Put(box.left, box.top, box.right - box.left, box.bottom - box.top, true);
    XFlush(display_);
}

void X11Presenter::Unclip() {
    if (!clipped_) return;
    XSetClipMask(display_, gc_, None);
    clipped_ = false;
}

void X11Presenter::Repaint() {
    Settle();
    Unclip();
    Put(0, 0, image_->width, image_->height, true);
    XFlush(display_);
}

void X11Presenter::Settle() {
    if (!pending_) return;
    pending_ = false;
    XEvent event;
    if (XCheckTypedEvent(display_, completionType_, &event)) return;
    // No word yet, or none will come because the put failed: a round trip settles it either way.
    XSync(display_, False);
    while (XCheckTypedEvent(display_, completionType_, &event)) {}
}

bool X11Presenter::Completed(const XEvent& event) {
    if (!shared_ || event.type != completionType_) return false;
    pending_ = false;
    return true;
}
