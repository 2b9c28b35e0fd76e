// One output's part of the saver's screen on Wayland: a full-screen xdg-shell surface on that
// output, shown from two or three wl_shm buffers that are used again and again. A present copies
// only the rectangles that changed into a buffer the compositor has released and commits at most
// once per frame callback; what changes meanwhile waits for the next callback.
#pragma once
#include "../../gdi_damage.h"
#include "../../surface.h"
#include "../../win32/base.h"
#include "wayland_display.h"

#include <memory>
#include <vector>

struct wl_callback;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;

class WaylandSurface {
public:
    // The saver's surface on `output`, which shows the output's place on `screen`.
    WaylandSurface(const WaylandDisplay& display, const WaylandOutput& output, const SurfaceView& screen);
    // A cover: a black surface on an output that is not part of the screen (one plugged in while
    // she shows), so that no output shows the desktop. Its pointer positions are its own, from
    // the screen's top-left corner.
    static std::unique_ptr<WaylandSurface> Cover(const WaylandDisplay& display, const WaylandOutput& output);
    ~WaylandSurface();
    WaylandSurface(const WaylandSurface&) = delete;
    WaylandSurface& operator=(const WaylandSurface&) = delete;

    wl_surface* surface() const { return surface_; }
    const RECT& area() const { return area_; }  // where the output lies on the saver's screen
    uint32_t outputName() const { return outputName_; }  // the output's global
    // Device pixels to one of the surface's own (logical) pixels.
    int scale() const { return scale_; }
    bool cover() const { return cover_; }
    // Whether the compositor has configured the surface and it shows a buffer of ours.
    bool Shown() const { return shown_; }
    // Whether the compositor asked for the surface to close.
    bool CloseAsked() const { return closeAsked_; }

    // The screen's pixels changed inside `rects` (screen pixels): show the part on this output.
    void Damage(const std::vector<RECT>& rects);
    // The whole output again.
    void DamageAll();

    // The listeners' entries.
    void Configured(uint32_t serial);
    void Closed() { closeAsked_ = true; }
    void FrameDone();
    void Released(wl_buffer* buffer);

private:
    WaylandSurface(const WaylandDisplay& display, const WaylandOutput& output, const SurfaceView& screen, bool cover);
    struct Buffer {
        std::unique_ptr<WaylandShmBuffer> shm;
        bool busy = false;          // the compositor may read it
        Region stale;               // where it differs from the screen (output pixels)
    };
    // Commits what changed, when the compositor is ready for it and a buffer is free.
    void Flush();
    Buffer* FreeBuffer();
    static void Add(std::vector<RECT>* rects, const RECT& r);

    const WaylandDisplay& display_;
    SurfaceView screen_;
    RECT area_;
    uint32_t outputName_ = 0;
    int scale_ = 1;
    bool cover_ = false;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    wl_callback* frame_ = nullptr;
    bool configured_ = false;
    bool shown_ = false;
    bool closeAsked_ = false;
    std::vector<Buffer> buffers_;
    // Changed since the last commit (output pixels), as the compositor is told it: a short list
    // of rectangles, which costs it less than the many small ones of a region. The copies into
    // the buffers go by regions, where the rectangles of successive frames (a girl moved by a
    // pixel or two) overlap and each pixel is copied once.
    std::vector<RECT> damage_;
};
