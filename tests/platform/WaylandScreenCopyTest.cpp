// The desktop's picture through wlroots' screen copy, from a compositor of the test's own that
// hands over one output's picture in the format and row order a real one may choose (a GL
// renderer's copy comes bottom row first, with the y-invert flag): the saver's screen gets the
// picture the right way up and in its own pixel order.
#include "platform/posix/backend/wayland/wayland_display.h"

#include "wlr-screencopy-unstable-v1-server-protocol.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-server.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The bind of the shell global below needs only this symbol, so it is declared here by hand; its
// definition has to be linked in.
extern "C" const struct wl_interface xdg_wm_base_interface;

namespace {

// Two rows are enough to show a flip, since a picture the wrong way up swaps them.
constexpr int kWidth = 4, kHeight = 2;
constexpr uint32_t kXbgr8888 = 0x34324258;

// The output's picture: pixel (x, y) is red 0x10 * y + x, green 0x40, blue 0x80.
uint32_t Expected(int x, int y) { return (uint32_t)(0x10 * y + x) << 16 | 0x4000 | 0x80; }

// The constructor sets up the display and its globals, and Serve then hands the display to a
// thread of its own. From there until the destructor's join, only that thread touches the display;
// format and yInvert are just read.
struct FakeCompositor {
    uint32_t format;
    bool yInvert;
    wl_display* display = wl_display_create();
    std::atomic<bool> stop{false};
    std::thread thread;

    FakeCompositor(uint32_t f, bool invert) : format(f), yInvert(invert) {
        wl_display_init_shm(display);
        // wl_display_init_shm announces only ARGB8888 and XRGB8888, so a client's buffer in this
        // format would be a protocol error without this line.
        wl_display_add_shm_format(display, kXbgr8888);
        wl_global_create(display, &wl_compositor_interface, 4, this, BindCompositor);
        wl_global_create(display, &xdg_wm_base_interface, 1, this, BindWmBase);
        wl_global_create(display, &wl_output_interface, 3, this, BindOutput);
        wl_global_create(display, &zwlr_screencopy_manager_v1_interface, 1, this, BindManager);
    }
    // Serves the client at the other end of `fd` until the end of the test.
    void Serve(int fd) {
        // Done before the thread starts, so the display is never used from two threads at once.
        // The client object takes over `fd` and closes it when destroyed.
        wl_client_create(display, fd);
        thread = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(display);
            while (!stop) {
                // The 20 ms limit lets the loop notice `stop` even when the client is silent.
                wl_event_loop_dispatch(loop, 20);
                // Events sent by the handlers are only queued; without the flush a client waiting
                // for them could hang.
                wl_display_flush_clients(display);
            }
        });
    }
    ~FakeCompositor() {
        stop = true;
        // The thread must have ended before the clients and display are freed under it. It is not
        // joinable if Serve was never called.
        if (thread.joinable()) thread.join();
        wl_display_destroy_clients(display);
        wl_display_destroy(display);
    }

    // The globals the saver binds and does not use for the picture: xdg_wm_base's one request
    // it may send here is its destroy (0); the compositor gets none.
    static int Ignore(const void*, void* target, uint32_t opcode, const wl_message*, wl_argument*) {
        auto* r = static_cast<wl_resource*>(target);
        // Opcode 0 means something else on the other interfaces (create_surface on wl_compositor,
        // release on wl_output), hence the check of the interface.
        if (opcode == 0 && wl_resource_instance_of(r, &xdg_wm_base_interface, nullptr)) wl_resource_destroy(r);
        return 0;
    }
    static void BindCompositor(wl_client* client, void*, uint32_t version, uint32_t id) {
        wl_resource* r = wl_resource_create(client, &wl_compositor_interface, (int)version, id);
        wl_resource_set_dispatcher(r, Ignore, nullptr, nullptr, nullptr);
    }
    static void BindWmBase(wl_client* client, void*, uint32_t version, uint32_t id) {
        wl_resource* r = wl_resource_create(client, &xdg_wm_base_interface, (int)version, id);
        wl_resource_set_dispatcher(r, Ignore, nullptr, nullptr, nullptr);
    }
    static void BindOutput(wl_client* client, void*, uint32_t version, uint32_t id) {
        wl_resource* r = wl_resource_create(client, &wl_output_interface, (int)std::min(version, 3u), id);
        wl_resource_set_dispatcher(r, Ignore, nullptr, nullptr, nullptr);
        wl_output_send_geometry(r, 0, 0, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "test", "test", WL_OUTPUT_TRANSFORM_NORMAL);
        wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, kWidth, kHeight, 60000);
        // These two events exist only from version 2 on; done tells the client that the output's
        // description is complete.
        if (version >= 2) wl_output_send_scale(r, 1), wl_output_send_done(r);
    }
    static void BindManager(wl_client* client, void* data, uint32_t version, uint32_t id) {
        wl_resource* r = wl_resource_create(client, &zwlr_screencopy_manager_v1_interface, (int)version, id);
        // The first `data` is what libwayland passes to the dispatcher as its first argument,
        // which is how Manager finds the compositor; the second is the resource's user data.
        wl_resource_set_dispatcher(r, Manager, data, data, nullptr);
    }
    // capture_output (0), capture_output_region (1), destroy (2).
    static int Manager(const void* data, void* target, uint32_t opcode, const wl_message*, wl_argument* args) {
        auto* manager = static_cast<wl_resource*>(target);
        if (opcode == 2) {
            wl_resource_destroy(manager);
            return 0;
        }
        // Both capture requests carry the new frame's id as their first argument, so one path
        // serves them, and a region request is offered the whole output too.
        wl_resource* frame = wl_resource_create(wl_resource_get_client(manager), &zwlr_screencopy_frame_v1_interface,
                                                wl_resource_get_version(manager), args[0].n);
        wl_resource_set_dispatcher(frame, Frame, data, const_cast<void*>(data), nullptr);
        auto* self = static_cast<const FakeCompositor*>(data);
        // At version 1 of the protocol this event alone describes the buffer wanted, so the client
        // may answer it with copy. The stride is 4 * 4 = 16 bytes.
        zwlr_screencopy_frame_v1_send_buffer(frame, self->format, kWidth, kHeight, kWidth * 4);
        return 0;
    }
    // copy (0), destroy (1).
    static int Frame(const void* data, void* target, uint32_t opcode, const wl_message*, wl_argument* args) {
        auto* frame = static_cast<wl_resource*>(target);
        if (opcode == 1) {
            wl_resource_destroy(frame);
            return 0;
        }
        auto* self = static_cast<const FakeCompositor*>(data);
        wl_shm_buffer* buffer = wl_shm_buffer_get(reinterpret_cast<wl_resource*>(args[0].o));
        // Null means that the buffer is not a shared memory one, so there are no pixels to write
        // to.
        if (!buffer) {
            zwlr_screencopy_frame_v1_send_failed(frame);
            return 0;
        }
        wl_shm_buffer_begin_access(buffer);
        auto* rows = static_cast<uint8_t*>(wl_shm_buffer_get_data(buffer));
        const int stride = wl_shm_buffer_get_stride(buffer);
        for (int y = 0; y < kHeight; ++y) {
            // With y-invert, picture row 0 goes to buffer row 1 and row 1 to buffer row 0.
            auto* row = reinterpret_cast<uint32_t*>(rows + (size_t)(self->yInvert ? kHeight - 1 - y : y) * stride);
            for (int x = 0; x < kWidth; ++x) {
                // The unused top byte is filled with ones, while the expected picture has zero
                // there, so the comparison also requires the client to clear it.
                uint32_t c = Expected(x, y) | 0xFF000000u;
                // Swaps red and blue: pixel (1, 1) is 0xFF114080 and becomes 0xFF804011.
                if (self->format == kXbgr8888) c = (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
                row[x] = c;
            }
        }
        wl_shm_buffer_end_access(buffer);
        // The flags have to precede ready, which ends the copy.
        if (self->yInvert) zwlr_screencopy_frame_v1_send_flags(frame, ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT);
        zwlr_screencopy_frame_v1_send_ready(frame, 0, 0, 0);
        return 0;
    }
};

TEST(WaylandScreenCopy, TheOutputsPictureLandsTheRightWayUpInOurPixelOrder) {
    struct Case {
        const char* name;
        uint32_t format;
        bool yInvert;
    } cases[] = {
        {"XRGB, top row first", WL_SHM_FORMAT_XRGB8888, false},
        {"XRGB, bottom row first (y-invert)", WL_SHM_FORMAT_XRGB8888, true},
        {"XBGR, bottom row first (y-invert)", kXbgr8888, true},
    };
    const char* snapshot = getenv("CHIBI_WAYLAND_SNAPSHOT");
    // Copied because the pointer from getenv may not outlive the unsetenv; afterwards `snapshot`
    // only tells whether the variable was set at all, even if empty.
    const std::string savedSnapshot = snapshot ? snapshot : "";
    unsetenv("CHIBI_WAYLAND_SNAPSHOT");
    for (const Case& c : cases) {
        FakeCompositor compositor(c.format, c.yInvert);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        compositor.Serve(fds[0]);
        // The client's end, as a compositor hands it to a program it starts.
        setenv("WAYLAND_SOCKET", std::to_string(fds[1]).c_str(), 1);
        std::string whyNot;
        std::unique_ptr<WaylandDisplay> display = WaylandDisplay::Connect(&whyNot);
        ASSERT_TRUE(display) << c.name << ": " << whyNot;
        ASSERT_EQ(display->ScreenWidth(), kWidth) << c.name;
        ASSERT_EQ(display->ScreenHeight(), kHeight) << c.name;
        // The filler matches no expected pixel, whose green is always 0x40, so a pixel left
        // unwritten fails the comparison.
        std::vector<uint32_t> screen(kWidth * kHeight, 0x777777);
        SurfaceView view{kWidth, kHeight, kWidth, screen.data()};
        EXPECT_TRUE(display->Snapshot(view)) << c.name;
        std::vector<uint32_t> expected;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) expected.push_back(Expected(x, y));
        EXPECT_EQ(screen, expected) << c.name;
        // Closes the client's end while the compositor's thread is still serving it.
        display.reset();
    }
    if (snapshot) setenv("CHIBI_WAYLAND_SNAPSHOT", savedSnapshot.c_str(), 1);
}

}  // namespace
