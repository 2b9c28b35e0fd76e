/*
 * Shows a small one-coloured window on the Wayland compositor and puts an idle inhibitor on it or
 * takes it away. The first inhibit call connects, collects the compositor's interfaces, draws the
 * buffer and waits until the window is configured; later calls reuse all of it. From then on the
 * GLib loop dispatches the connection's events, so the window stays responsive between commands.
 * The state is kept in file-wide variables without locks, so everything must run on the thread of
 * that loop.
 */
#include "peer_wayland.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <glib-unix.h>
#include <glib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {
constexpr int kWidth = 320, kHeight = 240;
wl_display* display = nullptr;
wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
xdg_wm_base* shell = nullptr;
zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;
wl_surface* surface = nullptr;
wl_buffer* buffer = nullptr;
zwp_idle_inhibitor_v1* inhibitor = nullptr;
bool configured = false;

// Called once per interface the compositor announces; those not needed are passed over. A pointer
// still null after the first roundtrip means that the compositor lacks that interface.
void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
        inhibitManager = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {Global, GlobalRemove};

// A compositor may treat a window whose client leaves pings unanswered as hung.
void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener shellListener = {Ping};

// xdg-shell allows no buffer on the surface before the first configure is acknowledged, so the
// picture is attached here and not at creation. This commit is what makes the window appear.
void SurfaceConfigure(void*, xdg_surface* xdgSurface, uint32_t serial) {
    xdg_surface_ack_configure(xdgSurface, serial);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, kWidth, kHeight);
    wl_surface_commit(surface);
    configured = true;
}
const xdg_surface_listener surfaceListener = {SurfaceConfigure};
void ToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void ToplevelClose(void*, xdg_toplevel*) {}
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
// The shell is bound at version 1, which has no bounds or capabilities events; their handlers just
// fill the listener's slots.
const xdg_toplevel_listener toplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds, ToplevelCapabilities};

// Makes a buffer of 320 x 240 pixels at 4 bytes each, 307200 bytes, in memory shared with the
// compositor; null if that memory cannot be had.
wl_buffer* MakeBuffer() {
    int fd = memfd_create("chibi-idle-peer", MFD_CLOEXEC);
    size_t size = (size_t)kWidth * kHeight * 4;
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0) return nullptr;
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return nullptr;
    for (size_t i = 0; i < size / 4; ++i) static_cast<uint32_t*>(pixels)[i] = 0xff3060a0;
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
    wl_buffer* made = wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, kWidth * 4, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and libwayland has duplicated the descriptor for
    // sending, so both can be let go here.
    wl_shm_pool_destroy(pool);
    close(fd);
    return made;
}

// Handlers run inside the dispatch and may queue replies such as a pong; the flush sends them. A
// hang-up or an error takes the source off the loop.
gboolean OnReadable(gint, GIOCondition condition, gpointer) {
    if (!(condition & G_IO_IN) || wl_display_dispatch(display) < 0) return G_SOURCE_REMOVE;
    wl_display_flush(display);
    return G_SOURCE_CONTINUE;
}
bool watching = false;
}  // namespace

bool WaylandInhibit() {
    if (!display) {
        display = wl_display_connect(nullptr);
        if (!display) return false;
        wl_registry_add_listener(wl_display_get_registry(display), &registryListener, nullptr);
        // The roundtrip returns after the announcements have been handled, so the pointers can be
        // judged.
        wl_display_roundtrip(display);
        if (!compositor || !shm || !shell || !inhibitManager) return false;
        xdg_wm_base_add_listener(shell, &shellListener, nullptr);
        buffer = MakeBuffer();
        surface = wl_compositor_create_surface(compositor);
        xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(shell, surface);
        xdg_surface_add_listener(xdgSurface, &surfaceListener, nullptr);
        xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
        xdg_toplevel_add_listener(toplevel, &toplevelListener, nullptr);
        xdg_toplevel_set_title(toplevel, "a film");
        // A commit without a buffer asks for the first configure; without it the loop below would
        // wait forever.
        wl_surface_commit(surface);
        while (!configured)
            if (wl_display_dispatch(display) < 0) return false;
        WaylandWatch();
    }
    // A repeated call keeps the inhibitor it has, so one release is enough to end it.
    if (!inhibitor) inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(inhibitManager, surface);
    wl_surface_commit(surface);
    return wl_display_roundtrip(display) >= 0;
}

// False if nothing is held. The window stays, and a later WaylandInhibit puts a new inhibitor on
// it.
bool WaylandRelease() {
    if (!display || !inhibitor) return false;
    zwp_idle_inhibitor_v1_destroy(inhibitor);
    inhibitor = nullptr;
    wl_surface_commit(surface);
    return wl_display_roundtrip(display) >= 0;
}

// Adds the connection to the loop once; a call before there is a connection does nothing and may
// be repeated.
void WaylandWatch() {
    if (!display || watching) return;
    watching = true;
    g_unix_fd_add(wl_display_get_fd(display), (GIOCondition)(G_IO_IN | G_IO_HUP | G_IO_ERR), OnReadable, nullptr);
}
