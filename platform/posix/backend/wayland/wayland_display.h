// What the Wayland back end asks the compositor: its globals, the outputs and where they lie, and
// the desktop's picture before the saver shows. Shared-memory buffers for both the picture and the
// saver's surfaces.
#pragma once
#include "../../surface.h"
#include "../../win32/base.h"

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_seat_listener;
struct wl_shm;
struct xdg_wm_base;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

// A wl_shm buffer in memory of its own (a memfd), mapped for writing.
class WaylandShmBuffer {
public:
    // A buffer of `width` × `height` pixels, `stride` bytes a row, in the wl_shm `format`; null
    // when no memory can be had.
    static std::unique_ptr<WaylandShmBuffer> Create(wl_shm* shm, int width, int height, int stride, uint32_t format);
    ~WaylandShmBuffer();
    WaylandShmBuffer(const WaylandShmBuffer&) = delete;
    WaylandShmBuffer& operator=(const WaylandShmBuffer&) = delete;

    wl_buffer* buffer() const { return buffer_; }
    uint8_t* data() const { return static_cast<uint8_t*>(data_); }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }

private:
    WaylandShmBuffer() = default;
    wl_buffer* buffer_ = nullptr;
    void* data_ = nullptr;
    size_t size_ = 0;
    int width_ = 0, height_ = 0, stride_ = 0;
};

struct WaylandOutput {
    wl_output* output = nullptr;
    uint32_t name = 0;  // the global's name
    zxdg_output_v1* xdg = nullptr;
    // Where the output lies in the compositor's space and its size there (logical pixels): from
    // xdg-output where the compositor offers it, else its position and current mode.
    int x = 0, y = 0, width = 0, height = 0;
    int modeWidth = 0, modeHeight = 0;
    int scale = 1;
    bool logical = false;  // xdg-output gave the position and size
    // Whether the output is part of the saver's screen: every output there when she starts. One
    // that comes later is covered (black), as the screen keeps its size while she shows.
    bool laid = false;
    // The scale she draws at on the output: its own where its pixels are whole multiples of its
    // size (a device pixel a pixel of her screen), else 1 and the compositor scales.
    int bufferScale = 1;
    // On the saver's screen, in its pixels: the outputs as the compositor lays them out, each at
    // its size in device pixels, with the space between outputs that none covers left out.
    RECT area{};
};

// Lays the outputs out on the saver's screen (their `area` and `bufferScale`, `laid` set for each
// output of some size) and gives the screen's size. Outputs far apart lie side by side, so the
// screen holds only about as many pixels as the outputs themselves.
void WaylandLayOutputs(std::vector<WaylandOutput>* outputs, int* width, int* height);
// An output's logical size and the scale she draws at there, from what it has said so far; false
// while it has no size (or one no output has).
bool WaylandSizeOutput(WaylandOutput* output);

class WaylandDisplay {
public:
    // The compositor that WAYLAND_DISPLAY names, with its globals and outputs known; null, with a
    // reason, without one that can show a full-screen surface.
    static std::unique_ptr<WaylandDisplay> Connect(std::string* whyNot);
    ~WaylandDisplay();
    WaylandDisplay(const WaylandDisplay&) = delete;
    WaylandDisplay& operator=(const WaylandDisplay&) = delete;

    wl_display* display() const { return display_; }
    wl_compositor* compositor() const { return compositor_; }
    wl_shm* shm() const { return shm_; }
    xdg_wm_base* wmBase() const { return wmBase_; }
    // The seat, bound now with `listener` on it; null without one.
    wl_seat* BindSeat(const struct wl_seat_listener* listener, void* data);
    const std::vector<WaylandOutput>& outputs() const { return outputs_; }
    // The saver's screen: every output.
    int ScreenWidth() const { return width_; }
    int ScreenHeight() const { return height_; }
    // Outputs that came or went since the last call (the registry's announcements, dispatched):
    // the back end covers new ones and lets go of what showed on gone ones.
    bool TakeOutputsChanged() {
        bool changed = outputsChanged_;
        outputsChanged_ = false;
        return changed;
    }
    // Whether xdg-output says where the outputs lie.
    bool PlacesOutputs() const { return xdgOutputs_ != nullptr; }
    // An output by its global's name; null once it is gone.
    const WaylandOutput* OutputNamed(uint32_t name) const;

    // Copies the desktop's picture into `into` (the saver's screen), each output's own where it
    // lies: through wlroots' screen copy, else the desktop portal's screenshot. False, and `into`
    // left as it was, when the compositor gives none.
    bool Snapshot(const SurfaceView& into);

    // Dispatches what the compositor sent, waiting up to `timeoutMs` (-1: without end) for it.
    // False once the connection is lost.
    bool Dispatch(int timeoutMs);

    // The registry's listener.
    static void Global(void* self, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void GlobalRemove(void* self, wl_registry* registry, uint32_t name);

private:
    WaylandDisplay() = default;
    bool ScreenCopy(const SurfaceView& into);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    wl_seat* seat_ = nullptr;
    uint32_t seatName_ = 0, seatVersion_ = 0;
    zwlr_screencopy_manager_v1* screencopy_ = nullptr;
    zxdg_output_manager_v1* xdgOutputs_ = nullptr;
    void AddOutput(uint32_t name, uint32_t version);
    // Listens to xdg-output for `o`'s logical place, where the compositor offers it.
    void ListenXdg(WaylandOutput& o);

    std::vector<WaylandOutput> outputs_;
    bool outputsChanged_ = false;
    int width_ = 0, height_ = 0;
};

// The desktop portal's screenshot of the whole desktop, asked for over D-Bus without a dialog, each
// output's part in its place on `into`. False when no portal answers in time with a picture that
// fits the outputs.
bool WaylandPortalSnapshot(const std::vector<WaylandOutput>& outputs, const SurfaceView& into);

// The monotonic clock, milliseconds: the saver's timers and the waits for the compositor.
uint64_t WaylandNowMs();

// Copies a picture of `width` × `height` 32-bit pixels (`stride` bytes a row; red in bits 16–23,
// or in bits 0–7 with `swapRedBlue`; the bottom row first with `bottomUp`) into `area` of `into`,
// sampling the nearest pixel where the sizes differ (an output scaled by the compositor).
void WaylandPlacePicture(const uint8_t* pixels, int width, int height, int stride, bool swapRedBlue, bool bottomUp,
                         const SurfaceView& into, const RECT& area);
// Copies one picture of the whole layout (our pixel order), as a desktop portal gives it, onto the
// screen: each laid output gets the part of the picture where it lies in the compositor's layout
// (its logical place), whatever the picture's own scale.
void WaylandPlaceLayoutPicture(const uint32_t* pixels, int width, int height, const std::vector<WaylandOutput>& outputs,
                               const SurfaceView& into);
