// Shows the screen's pixels in an X11 window without OpenGL: the changed rectangles go to the
// server through a shared-memory image (MIT-SHM), or through plain XPutImage where the server
// has no shared memory for this client (a remote display, an X server without the extension).
//
// Xlib's XShm directly rather than SDL's window framebuffer: the same presenter draws into the
// window an XScreenSaver daemon hands over, which SDL does not own, and it can tell which of the
// two ways it took.
#pragma once
#include "../surface.h"
#include "../win32/base.h"

#include <memory>
#include <vector>

struct _XDisplay;
struct _XImage;
struct _XGC;

class X11Presenter {
public:
    // A presenter for `window` on `display`, whose picture is `width` x `height` pixels.
    // Null when the window cannot be drawn into.
    static std::unique_ptr<X11Presenter> Create(_XDisplay* display, unsigned long window, int width, int height);
    ~X11Presenter();
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    // Copies `rects` of `screen` into the window. When it returns the server has read them.
    void Push(const SurfaceView& screen, const std::vector<RECT>& rects);
    // Shows the whole of the last picture again (after the window was exposed).
    void Repaint();
    bool SharedMemory() const { return shared_; }

private:
    X11Presenter() = default;
    void Put(int x, int y, int width, int height);

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    _XGC* gc_ = nullptr;
    _XImage* image_ = nullptr;
    bool shared_ = false;
    void* sharedInfo_ = nullptr;  // the extension's record of the segment
    // Whether every request on the connection has been answered: the presenter's own requests
    // end synchronised, and the back end's others on the same connection say so.
    bool settled_ = false;
    bool direct_ = false;         // the image holds pixels in our own 0x00RRGGBB order
    unsigned long masks_[3] = {};
};
