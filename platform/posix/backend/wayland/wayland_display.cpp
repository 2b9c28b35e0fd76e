#include "wayland_display.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>

uint64_t WaylandNowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

namespace {
WaylandOutput* OutputOf(std::vector<WaylandOutput>& outputs, wl_output* output) {
    for (WaylandOutput& o : outputs)
        if (o.output == output) return &o;
    return nullptr;
}

// The outputs' own word on where they are. The vector's records move as it grows, so the
// listeners find their output by its object, not by a pointer into the vector.
struct OutputListeners {
    static void Geometry(void* data, wl_output* output, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
                         const char*, int32_t) {
        if (WaylandOutput* o = OutputOf(*static_cast<std::vector<WaylandOutput>*>(data), output)) {
            if (!o->logical) o->x = x, o->y = y;
        }
    }
    static void Mode(void* data, wl_output* output, uint32_t flags, int32_t width, int32_t height, int32_t) {
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        if (WaylandOutput* o = OutputOf(*static_cast<std::vector<WaylandOutput>*>(data), output))
            o->modeWidth = width, o->modeHeight = height;
    }
    static void Done(void*, wl_output*) {}
    static void Scale(void* data, wl_output* output, int32_t factor) {
        if (WaylandOutput* o = OutputOf(*static_cast<std::vector<WaylandOutput>*>(data), output))
            o->scale = std::max(factor, 1);
    }
    static void Name(void*, wl_output*, const char*) {}
    static void Description(void*, wl_output*, const char*) {}
};
const wl_output_listener outputListener = {OutputListeners::Geometry, OutputListeners::Mode, OutputListeners::Done,
                                           OutputListeners::Scale, OutputListeners::Name,
                                           OutputListeners::Description};

struct XdgOutputListeners {
    static WaylandOutput* Of(void* data, zxdg_output_v1* xdg) {
        for (WaylandOutput& o : *static_cast<std::vector<WaylandOutput>*>(data))
            if (o.xdg == xdg) return &o;
        return nullptr;
    }
    static void Position(void* data, zxdg_output_v1* xdg, int32_t x, int32_t y) {
        if (WaylandOutput* o = Of(data, xdg)) o->x = x, o->y = y, o->logical = true;
    }
    static void Size(void* data, zxdg_output_v1* xdg, int32_t width, int32_t height) {
        if (WaylandOutput* o = Of(data, xdg)) o->width = width, o->height = height, o->logical = true;
    }
    static void Done(void*, zxdg_output_v1*) {}
    static void Name(void*, zxdg_output_v1*, const char*) {}
    static void Description(void*, zxdg_output_v1*, const char*) {}
};
const zxdg_output_v1_listener xdgOutputListener = {XdgOutputListeners::Position, XdgOutputListeners::Size,
                                                   XdgOutputListeners::Done, XdgOutputListeners::Name,
                                                   XdgOutputListeners::Description};

void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener wmBaseListener = {Ping};

const wl_registry_listener registryListener = {WaylandDisplay::Global, WaylandDisplay::GlobalRemove};

// One output's capture: the compositor names the buffer it wants, the copy lands in it.
struct Capture {
    WaylandDisplay* display = nullptr;
    RECT area{};  // the output's place on the saver's screen
    zwlr_screencopy_frame_v1* frame = nullptr;
    std::unique_ptr<WaylandShmBuffer> buffer;
    uint32_t format = 0;
    bool bottomUp = false;
    bool finished = false;
    bool ready = false;
};

constexpr uint32_t kShmXbgr8888 = 0x34324258;  // 'XB24': red in the low byte
constexpr uint32_t kShmAbgr8888 = 0x34324241;  // 'AB24'

struct CaptureListeners {
    static void Buffer(void* data, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width, uint32_t height,
                       uint32_t stride);
    static void Flags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
        static_cast<Capture*>(data)->bottomUp = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
    }
    static void Ready(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
        auto* c = static_cast<Capture*>(data);
        c->finished = c->ready = true;
    }
    static void Failed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Capture*>(data)->finished = true; }
};
const zwlr_screencopy_frame_v1_listener captureListener = {CaptureListeners::Buffer, CaptureListeners::Flags,
                                                           CaptureListeners::Ready, CaptureListeners::Failed};

void CaptureListeners::Buffer(void* data, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width,
                              uint32_t height, uint32_t stride) {
    auto* c = static_cast<Capture*>(data);
    bool known = format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 || format == kShmXbgr8888 ||
                 format == kShmAbgr8888;
    // A picture in a format of another depth, or of a size no output has, is not read: black.
    if (!known || width == 0 || height == 0 || width > 16384 || height > 16384 || stride < width * 4) {
        c->finished = true;
        return;
    }
    c->format = format;
    c->buffer = WaylandShmBuffer::Create(c->display->shm(), (int)width, (int)height, (int)stride, format);
    if (!c->buffer) {
        c->finished = true;
        return;
    }
    zwlr_screencopy_frame_v1_copy(frame, c->buffer->buffer());
}

// How long the compositor has to hand over the desktop's picture: it copies on its next frame.
constexpr int kSnapshotTimeoutMs = 2000;
// No output is wider or taller than this (the largest modes are about half of it); a screen
// larger than a few such outputs is no real one.
constexpr int kMostOutputSide = 32768;
constexpr int64_t kMostScreenPixels = int64_t(1) << 28;
}  // namespace

std::unique_ptr<WaylandShmBuffer> WaylandShmBuffer::Create(wl_shm* shm, int width, int height, int stride,
                                                           uint32_t format) {
    size_t size = (size_t)stride * (size_t)height;
    int fd = memfd_create("chibisaver", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, (off_t)size) != 0) {
        close(fd);
        return nullptr;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<WaylandShmBuffer> b(new WaylandShmBuffer);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
    b->buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    // The buffer keeps the memory; the pool and our descriptor are of no further use.
    wl_shm_pool_destroy(pool);
    close(fd);
    b->data_ = data;
    b->size_ = size;
    b->width_ = width;
    b->height_ = height;
    b->stride_ = stride;
    return b;
}

WaylandShmBuffer::~WaylandShmBuffer() {
    if (buffer_) wl_buffer_destroy(buffer_);
    if (data_) munmap(data_, size_);
}

void WaylandDisplay::Global(void* self, wl_registry* registry, uint32_t name, const char* interface,
                            uint32_t version) {
    auto* d = static_cast<WaylandDisplay*>(self);
    if (strcmp(interface, wl_compositor_interface.name) == 0) {
        d->compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
    } else if (strcmp(interface, wl_shm_interface.name) == 0) {
        d->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
        d->wmBase_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(d->wmBase_, &wmBaseListener, d);
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && !d->seatName_) {
        // Bound by the one who listens to it (BindSeat): its capabilities come at once on binding.
        d->seatName_ = name;
        d->seatVersion_ = std::min(version, 5u);
    } else if (strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
        d->screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
    } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        d->xdgOutputs_ = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 2u)));
    } else if (strcmp(interface, wl_output_interface.name) == 0) {
        d->AddOutput(name, version);
    }
}

void WaylandDisplay::AddOutput(uint32_t name, uint32_t version) {
    WaylandOutput o;
    o.name = name;
    o.output = static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, std::min(version, 3u)));
    outputs_.push_back(o);
    wl_output_add_listener(o.output, &outputListener, &outputs_);
    // An output plugged in later learns its logical place at once; the first ones, once the
    // first round trip has shown whether xdg-output is offered at all (Connect).
    if (xdgOutputs_) ListenXdg(outputs_.back());
    outputsChanged_ = true;
}

void WaylandDisplay::ListenXdg(WaylandOutput& o) {
    if (o.xdg || !xdgOutputs_) return;
    o.xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, o.output);
    zxdg_output_v1_add_listener(o.xdg, &xdgOutputListener, &outputs_);
}

const WaylandOutput* WaylandDisplay::OutputNamed(uint32_t name) const {
    for (const WaylandOutput& o : outputs_)
        if (o.name == name) return &o;
    return nullptr;
}

wl_seat* WaylandDisplay::BindSeat(const wl_seat_listener* listener, void* data) {
    if (!seatName_ || seat_) return seat_;
    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry_, seatName_, &wl_seat_interface, seatVersion_));
    wl_seat_add_listener(seat_, listener, data);
    return seat_;
}

// An output unplugged: its objects go; the screen keeps its size, and what showed there goes with
// the output (the back end sees it gone).
void WaylandDisplay::GlobalRemove(void* self, wl_registry*, uint32_t name) {
    auto* d = static_cast<WaylandDisplay*>(self);
    for (auto o = d->outputs_.begin(); o != d->outputs_.end(); ++o) {
        if (o->name != name) continue;
        if (o->xdg) zxdg_output_v1_destroy(o->xdg);
        if (wl_output_get_version(o->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) wl_output_release(o->output);
        else wl_output_destroy(o->output);
        d->outputs_.erase(o);
        d->outputsChanged_ = true;
        return;
    }
}

std::unique_ptr<WaylandDisplay> WaylandDisplay::Connect(std::string* whyNot) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        if (whyNot) *whyNot = std::string("cannot connect to the Wayland compositor (") + strerror(errno) + ")";
        return nullptr;
    }
    std::unique_ptr<WaylandDisplay> d(new WaylandDisplay);
    d->display_ = display;
    d->registry_ = wl_display_get_registry(display);
    wl_registry_add_listener(d->registry_, &registryListener, d.get());
    if (wl_display_roundtrip(display) < 0) {
        if (whyNot) *whyNot = "the Wayland compositor closed the connection";
        return nullptr;
    }
    if (!d->compositor_ || !d->shm_ || !d->wmBase_) {
        if (whyNot) *whyNot = "the Wayland compositor offers no shared-memory buffers or no xdg-shell";
        return nullptr;
    }
    for (WaylandOutput& o : d->outputs_) d->ListenXdg(o);
    if (wl_display_roundtrip(display) < 0) {
        if (whyNot) *whyNot = "the Wayland compositor closed the connection";
        return nullptr;
    }
    WaylandLayOutputs(&d->outputs_, &d->width_, &d->height_);
    d->outputsChanged_ = false;
    if (d->width_ <= 0 || d->height_ <= 0) {
        if (whyNot) *whyNot = "the Wayland compositor has no output";
        return nullptr;
    }
    // Far larger than any set of monitors: refused rather than asked of the memory.
    if ((int64_t)d->width_ * d->height_ > kMostScreenPixels) {
        if (whyNot) *whyNot = "the Wayland compositor's outputs are too large";
        return nullptr;
    }
    return d;
}

WaylandDisplay::~WaylandDisplay() {
    for (WaylandOutput& o : outputs_) {
        if (o.xdg) zxdg_output_v1_destroy(o.xdg);
        if (o.output) wl_output_destroy(o.output);
    }
    if (screencopy_) zwlr_screencopy_manager_v1_destroy(screencopy_);
    if (xdgOutputs_) zxdg_output_manager_v1_destroy(xdgOutputs_);
    if (seat_) wl_seat_destroy(seat_);
    if (wmBase_) xdg_wm_base_destroy(wmBase_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
}

namespace {
// One axis of the layout: where each edge of an output lands on the saver's screen. Each stretch
// between two successive edges takes the device pixels of the densest output over it, and none
// where no output lies, so neighbours stay neighbours and a gap between outputs is left out.
struct Axis {
    std::vector<int64_t> edges;  // logical, sorted, without repeats
    std::vector<int64_t> at;     // on the screen, one for each edge

    void Lay(const std::vector<WaylandOutput>& outputs, bool vertical) {
        auto from = [&](const WaylandOutput& o) { return (int64_t)(vertical ? o.y : o.x); };
        auto size = [&](const WaylandOutput& o) { return (int64_t)(vertical ? o.height : o.width); };
        for (const WaylandOutput& o : outputs)
            if (o.laid) edges.push_back(from(o)), edges.push_back(from(o) + size(o));
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        at.assign(edges.size(), 0);
        for (size_t i = 1; i < edges.size(); ++i) {
            int scale = 0;
            for (const WaylandOutput& o : outputs)
                if (o.laid && from(o) <= edges[i - 1] && from(o) + size(o) >= edges[i])
                    scale = std::max(scale, o.bufferScale);
            at[i] = at[i - 1] + (edges[i] - edges[i - 1]) * scale;
        }
    }
    int64_t Of(int64_t edge) const {
        return at[(size_t)(std::lower_bound(edges.begin(), edges.end(), edge) - edges.begin())];
    }
    int64_t Length() const { return at.empty() ? 0 : at.back(); }
};
}  // namespace

// Without xdg-output an output's logical size is its mode's, divided by its scale.
bool WaylandSizeOutput(WaylandOutput* o) {
    if (!o->logical || o->width <= 0 || o->height <= 0) {
        o->width = o->modeWidth / std::max(o->scale, 1);
        o->height = o->modeHeight / std::max(o->scale, 1);
    }
    // Device pixels that are the logical ones times the scale, the mode either way round (a
    // rotated output): drawn at that scale. A fractional scale's compositor scales our
    // logical-size buffer itself.
    const int64_t w = (int64_t)o->width * o->scale, h = (int64_t)o->height * o->scale;
    const bool whole = (w == o->modeWidth && h == o->modeHeight) || (w == o->modeHeight && h == o->modeWidth);
    o->bufferScale = o->scale > 1 && whole ? o->scale : 1;
    return o->width > 0 && o->height > 0 && o->width <= kMostOutputSide && o->height <= kMostOutputSide;
}

void WaylandLayOutputs(std::vector<WaylandOutput>* outputs, int* width, int* height) {
    for (WaylandOutput& o : *outputs) {
        o.laid = WaylandSizeOutput(&o);
        o.area = RECT{};
    }
    Axis across, down;
    across.Lay(*outputs, false);
    down.Lay(*outputs, true);
    for (WaylandOutput& o : *outputs) {
        if (!o.laid) continue;
        const int left = (int)across.Of(o.x), top = (int)down.Of(o.y);
        o.area = RECT{left, top, left + o.width * o.bufferScale, top + o.height * o.bufferScale};
    }
    *width = (int)std::min<int64_t>(across.Length(), INT32_MAX);
    *height = (int)std::min<int64_t>(down.Length(), INT32_MAX);
}

bool WaylandDisplay::Dispatch(int timeoutMs) {
    wl_display* d = display_;
    int pending = 0;
    while (wl_display_prepare_read(d) != 0) {
        int n = wl_display_dispatch_pending(d);
        if (n < 0) return false;
        pending += n;
    }
    // What we asked goes out first; a full socket sends the rest on the next pass.
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(d);
        return false;
    }
    pollfd p = {wl_display_get_fd(d), POLLIN, 0};
    int ready = poll(&p, 1, pending ? 0 : timeoutMs);
    if (ready > 0) {
        if (wl_display_read_events(d) < 0) return false;
    } else {
        wl_display_cancel_read(d);
    }
    if (wl_display_dispatch_pending(d) < 0) return false;
    // The compositor hung up: what it sent last is dispatched, and nothing more can come (the
    // library reads an end of file as no data, and the socket would wake us again at once).
    return !(ready > 0 && (p.revents & (POLLHUP | POLLERR)));
}

void WaylandPlacePicture(const uint8_t* pixels, int width, int height, int stride, bool swapRedBlue, bool bottomUp,
                         const SurfaceView& into, const RECT& area) {
    const int w = (int)(area.right - area.left), h = (int)(area.bottom - area.top);
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
    std::vector<int> columns((size_t)w);
    for (int x = 0; x < w; ++x) columns[(size_t)x] = (int)((int64_t)x * width / w);
    for (int y = 0; y < h; ++y) {
        int ty = (int)area.top + y;
        if (ty < 0 || ty >= into.height) continue;
        int sy = (int)((int64_t)y * height / h);
        if (bottomUp) sy = height - 1 - sy;
        const auto* row = reinterpret_cast<const uint32_t*>(pixels + (size_t)sy * (size_t)stride);
        uint32_t* out = into.Row(ty);
        for (int x = 0; x < w; ++x) {
            int tx = (int)area.left + x;
            if (tx < 0 || tx >= into.width) continue;
            uint32_t c = row[columns[(size_t)x]];
            if (swapRedBlue) c = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
            out[tx] = c & 0x00FFFFFFu;
        }
    }
}

void WaylandPlaceLayoutPicture(const uint32_t* pixels, int width, int height, const std::vector<WaylandOutput>& outputs,
                               const SurfaceView& into) {
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const WaylandOutput& o : outputs)
        if (o.laid)
            left = std::min(left, o.x), top = std::min(top, o.y), right = std::max(right, o.x + o.width),
            bottom = std::max(bottom, o.y + o.height);
    if (left >= right || top >= bottom || width <= 0 || height <= 0) return;
    const int64_t w = (int64_t)right - left, h = (int64_t)bottom - top;
    for (const WaylandOutput& o : outputs) {
        if (!o.laid) continue;
        // The output's part of the picture: its logical place, in the picture's own pixels.
        const int x0 = (int)(((int64_t)o.x - left) * width / w), x1 = (int)(((int64_t)o.x + o.width - left) * width / w);
        const int y0 = (int)(((int64_t)o.y - top) * height / h), y1 = (int)(((int64_t)o.y + o.height - top) * height / h);
        if (x1 <= x0 || y1 <= y0) continue;
        WaylandPlacePicture(reinterpret_cast<const uint8_t*>(pixels + (size_t)y0 * (size_t)width + (size_t)x0), x1 - x0,
                            y1 - y0, width * 4, false, false, into, o.area);
    }
}

bool WaylandDisplay::ScreenCopy(const SurfaceView& into) {
    if (!screencopy_) return false;
    std::vector<Capture> captures;
    captures.reserve(outputs_.size());
    for (const WaylandOutput& o : outputs_) {
        if (!o.laid) continue;
        captures.emplace_back();
        Capture& c = captures.back();
        c.display = this;
        c.area = o.area;
        c.frame = zwlr_screencopy_manager_v1_capture_output(screencopy_, 0, o.output);
        zwlr_screencopy_frame_v1_add_listener(c.frame, &captureListener, &c);
    }
    const uint64_t deadline = WaylandNowMs() + kSnapshotTimeoutMs;
    bool connected = true;
    for (;;) {
        bool all = std::all_of(captures.begin(), captures.end(), [](const Capture& c) { return c.finished; });
        uint64_t now = WaylandNowMs();
        if (all || now >= deadline) break;
        if (!(connected = Dispatch((int)(deadline - now)))) break;
    }
    bool any = false;
    for (Capture& c : captures) {
        if (c.ready && c.buffer) {
            bool swap = c.format == kShmXbgr8888 || c.format == kShmAbgr8888;
            WaylandPlacePicture(c.buffer->data(), c.buffer->width(), c.buffer->height(), c.buffer->stride(), swap,
                                c.bottomUp, into, c.area);
            any = true;
        }
        zwlr_screencopy_frame_v1_destroy(c.frame);
    }
    if (connected) wl_display_flush(display_);
    return any;
}

bool WaylandDisplay::Snapshot(const SurfaceView& into) {
    // CHIBI_WAYLAND_SNAPSHOT=portal asks the portal even where the compositor copies itself (its
    // copy may lack what the portal's desktop adds), =none leaves the picture black.
    const char* way = getenv("CHIBI_WAYLAND_SNAPSHOT");
    std::string choice = way ? way : "";
    if (choice == "none") return false;
    if (choice != "portal" && ScreenCopy(into)) return true;
    return WaylandPortalSnapshot(outputs_, into);
}
