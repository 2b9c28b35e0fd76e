// Shows the screen's pixels in an X11 window without OpenGL: the changed rectangles go to the
// server through a shared-memory image (MIT-SHM), or through plain XPutImage where the server
// has no shared memory for this client (a remote display, an X server without the extension).
//
// Xlib's XShm directly rather than SDL's window framebuffer: the same presenter draws into the
// window an XScreenSaver daemon hands over, which SDL does not own, and the screen's pixels
// themselves can lie in the shared segment, so that a present copies nothing on our side.
#pragma once
#include "../../surface.h"
#include "../../win32/base.h"

#include <memory>
#include <vector>

struct _XDisplay;
struct _XImage;
struct _XGC;
union _XEvent;
class X11PixelConverter;

// The screen's pixels, top row first, in a SysV shared-memory segment that the X server can
// read where it offers MIT-SHM, else in plain memory.
class X11ScreenMemory {
public:
    X11ScreenMemory(int width, int height);
    ~X11ScreenMemory();
    X11ScreenMemory(const X11ScreenMemory&) = delete;
    X11ScreenMemory& operator=(const X11ScreenMemory&) = delete;

    const SurfaceView& view() const { return view_; }
    int segment() const { return segment_; }  // -1 for plain memory

private:
    SurfaceView view_;
    int segment_ = -1;
    OwnedSurface plain_;
};

class X11Presenter {
public:
    // A presenter of `screen` in `window` on `display`. Null when the window cannot be drawn into.
    static std::unique_ptr<X11Presenter> Create(_XDisplay* display, unsigned long window,
                                                const X11ScreenMemory& screen);
    ~X11Presenter();
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    // Shows `rects` of the screen in the window. The server reads them after Push returns:
    // Settle waits for that.
    void Push(const std::vector<RECT>& rects);
    // Shows the whole picture again (after the window was exposed).
    void Repaint();
    // Returns once the server has read what was pushed last, so that the screen's pixels may
    // change. It rarely waits: the server is done long before the next frame is drawn.
    void Settle();
    // Whether `event`, taken from the connection by someone else, is the server's word that it
    // has read what was pushed; if so the presenter is settled.
    bool Completed(const _XEvent& event);

private:
    X11Presenter() = default;
    void Put(int x, int y, int width, int height, bool last);
    // Puts draw everywhere again (after a push that clipped them to its rectangles).
    void Unclip();

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    SurfaceView screen_;
    _XGC* gc_ = nullptr;
    _XImage* image_ = nullptr;
    bool shared_ = false;
    void* sharedInfo_ = nullptr;  // the extension's record of the segment
    // The image's pixels are the screen's own (our 0x00RRGGBB order and stride): nothing to copy.
    bool sameMemory_ = false;
    bool ownsSegment_ = false;  // the image has a segment of its own (a window in another format)
    // Whether the server may still be reading the shared memory of a push.
    bool pending_ = false;
    int completionType_ = 0;  // the event the server sends when it has read a shared image
    // Moves the screen's pixels into the image where its pixels are not the screen's own.
    std::unique_ptr<X11PixelConverter> converter_;
    // The rectangles of the push being made (kept for their storage), and whether the GC is
    // clipped to those of the last push.
    // Laid out as Xlib's XRectangle, which this header does not see.
    struct ClipRect {
        short x, y;
        unsigned short width, height;
    };
    std::vector<ClipRect> clipRects_;
    bool clipped_ = false;
};
