#include "wayland_surface.h"

#include "xdg-shell-client-protocol.h"

#include <string.h>
#include <wayland-client.h>

#include <algorithm>

namespace {
// Two buffers suffice while the compositor releases the one it showed before the next frame;
// a third is made only when it holds both.
constexpr size_t kMostBuffers = 3;

void Configure(void* data, xdg_surface* surface, uint32_t serial) {
    (void)surface;
    static_cast<WaylandSurface*>(data)->Configured(serial);
}
const xdg_surface_listener surfaceListener = {Configure};

void ToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void ToplevelClose(void* data, xdg_toplevel*) { static_cast<WaylandSurface*>(data)->Closed(); }
// The events of xdg-shell's version 1, the one bound; later ones never come.
xdg_toplevel_listener ToplevelListener() {
    xdg_toplevel_listener l{};
    l.configure = ToplevelConfigure;
    l.close = ToplevelClose;
    return l;
}
const xdg_toplevel_listener toplevelListener = ToplevelListener();

void Done(void* data, wl_callback*, uint32_t) { static_cast<WaylandSurface*>(data)->FrameDone(); }
const wl_callback_listener frameListener = {Done};

void Release(void* data, wl_buffer* buffer) { static_cast<WaylandSurface*>(data)->Released(buffer); }
const wl_buffer_listener bufferListener = {Release};
// The compositor's list of rectangles grows no longer than this: past it, a new one joins the one
// it enlarges least, so a frame of fifty girls stays fifty small rectangles and not one large one.
constexpr size_t kMostRects = 128;

int64_t Area(const RECT& r) { return (int64_t)(r.right - r.left) * (r.bottom - r.top); }
RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}
}  // namespace

WaylandSurface::WaylandSurface(const WaylandDisplay& display, const WaylandOutput& output, const SurfaceView& screen)
    : WaylandSurface(display, output, screen, false) {}

std::unique_ptr<WaylandSurface> WaylandSurface::Cover(const WaylandDisplay& display, const WaylandOutput& output) {
    return std::unique_ptr<WaylandSurface>(new WaylandSurface(display, output, SurfaceView{}, true));
}

WaylandSurface::WaylandSurface(const WaylandDisplay& display, const WaylandOutput& output, const SurfaceView& screen,
                               bool cover)
    : display_(display), screen_(screen), area_(output.area), outputName_(output.name),
      scale_(std::max(output.bufferScale, 1)), cover_(cover) {
    // A cover's buffer is new memory, which is black, and is never written.
    if (cover_) area_ = RECT{0, 0, output.width * scale_, output.height * scale_};
    buffers_.reserve(kMostBuffers);
    surface_ = wl_compositor_create_surface(display.compositor());
    xdgSurface_ = xdg_wm_base_get_xdg_surface(display.wmBase(), surface_);
    xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
    xdg_toplevel_set_title(toplevel_, "chibisaver");
    xdg_toplevel_set_app_id(toplevel_, "chibisaver");
    xdg_toplevel_set_fullscreen(toplevel_, output.output);
    // Our buffers hold the output's device pixels: a pixel of the screen is one of the output's.
    if (scale_ > 1) wl_surface_set_buffer_scale(surface_, scale_);
    // Nothing of the desktop shows through: the compositor need not draw what lies below.
    wl_region* opaque = wl_compositor_create_region(display.compositor());
    wl_region_add(opaque, 0, 0, (area_.right - area_.left) / scale_, (area_.bottom - area_.top) / scale_);
    wl_surface_set_opaque_region(surface_, opaque);
    wl_region_destroy(opaque);
    // The first commit carries no buffer: the compositor answers it with the configure.
    wl_surface_commit(surface_);
    DamageAll();
}

WaylandSurface::~WaylandSurface() {
    if (frame_) wl_callback_destroy(frame_);
    buffers_.clear();
    if (toplevel_) xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_) xdg_surface_destroy(xdgSurface_);
    if (surface_) wl_surface_destroy(surface_);
}

void WaylandSurface::Add(std::vector<RECT>* rects, const RECT& r) {
    for (const RECT& o : *rects)
        if (o.left <= r.left && o.top <= r.top && o.right >= r.right && o.bottom >= r.bottom) return;
    if (rects->size() < kMostRects) {
        rects->push_back(r);
        return;
    }
    size_t best = 0;
    int64_t growth = INT64_MAX;
    for (size_t i = 0; i < rects->size(); ++i) {
        int64_t g = Area(Union((*rects)[i], r)) - Area((*rects)[i]);
        if (g < growth) growth = g, best = i;
    }
    (*rects)[best] = Union((*rects)[best], r);
}

void WaylandSurface::Damage(const std::vector<RECT>& rects) {
    if (cover_ && shown_) return;  // black once, for good
    bool any = false;
    for (const RECT& rect : rects) {
        RECT r{std::max(rect.left, area_.left), std::max(rect.top, area_.top), std::min(rect.right, area_.right),
               std::min(rect.bottom, area_.bottom)};
        if (r.right <= r.left || r.bottom <= r.top) continue;
        r = RECT{r.left - area_.left, r.top - area_.top, r.right - area_.left, r.bottom - area_.top};
        Add(&damage_, r);
        for (Buffer& b : buffers_) b.stale.Add(r);
        any = true;
    }
    if (any) Flush();
}

void WaylandSurface::DamageAll() { Damage({area_}); }

void WaylandSurface::Configured(uint32_t serial) {
    xdg_surface_ack_configure(xdgSurface_, serial);
    if (!configured_) {
        configured_ = true;
        Flush();
    } else if (shown_ && !frame_ && damage_.empty()) {
        // A configure is answered with a commit; the picture is unchanged.
        wl_surface_commit(surface_);
    }
}

void WaylandSurface::FrameDone() {
    if (frame_) wl_callback_destroy(frame_);
    frame_ = nullptr;
    Flush();
}

void WaylandSurface::Released(wl_buffer* buffer) {
    for (Buffer& b : buffers_)
        if (b.shm && b.shm->buffer() == buffer) b.busy = false;
    Flush();
}

WaylandSurface::Buffer* WaylandSurface::FreeBuffer() {
    for (Buffer& b : buffers_)
        if (!b.busy) return &b;
    if (buffers_.size() >= kMostBuffers) return nullptr;
    const int width = area_.right - area_.left, height = area_.bottom - area_.top;
    // Our pixels are 0x00RRGGBB words: XRGB8888, every compositor's own.
    auto shm = WaylandShmBuffer::Create(display_.shm(), width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    if (!shm) return nullptr;
    wl_buffer_add_listener(shm->buffer(), &bufferListener, this);
    Buffer b;
    b.shm = std::move(shm);
    b.stale.Add(RECT{0, 0, width, height});  // new memory holds nothing of the screen yet
    buffers_.push_back(std::move(b));
    return &buffers_.back();
}

void WaylandSurface::Flush() {
    if (!configured_ || frame_ || damage_.empty()) return;
    Buffer* b = FreeBuffer();
    if (!b) return;  // the next release brings one
    uint8_t* memory = b->shm->data();
    const int stride = b->shm->stride();
    if (cover_) b->stale.Clear();
    for (const RECT& r : b->stale.Rects()) {
        const size_t bytes = (size_t)(r.right - r.left) * sizeof(uint32_t);
        for (int y = r.top; y < r.bottom; ++y)
            memcpy(memory + (size_t)y * (size_t)stride + (size_t)r.left * sizeof(uint32_t),
                   screen_.Row(area_.top + y) + area_.left + r.left, bytes);
    }
    b->stale.Clear();
    wl_surface_attach(surface_, b->shm->buffer(), 0, 0);
    // A compositor older than damage_buffer takes the rectangles in the surface's own pixels,
    // each grown to whole ones.
    const bool bufferDamage = wl_surface_get_version(surface_) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
    for (const RECT& r : damage_) {
        if (bufferDamage) {
            wl_surface_damage_buffer(surface_, r.left, r.top, r.right - r.left, r.bottom - r.top);
        } else {
            const int left = r.left / scale_, top = r.top / scale_;
            wl_surface_damage(surface_, left, top, (r.right + scale_ - 1) / scale_ - left,
                              (r.bottom + scale_ - 1) / scale_ - top);
        }
    }
    damage_.clear();
    frame_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frame_, &frameListener, this);
    wl_surface_commit(surface_);
    b->busy = true;
    shown_ = true;
}
