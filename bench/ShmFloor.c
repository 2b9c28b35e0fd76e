/* The compositor's floor for bench/whole-program.sh: the least a full-screen client that presents
 * on every frame can ask of a Wayland compositor. One xdg-shell surface, full screen, one wl_shm
 * buffer; on each frame callback one pixel changes and is damaged (or, with "full", the whole
 * buffer), and the buffer is committed again. What the compositor spends beside it is the cost of
 * a frame to it, whatever the client draws.
 * On SIGTERM it prints how many frames it presented a second since its first ("fps N") and ends.
 *   chibisaver-shm-floor [pixel|full]      runs until killed */
#define _GNU_SOURCE
#include "xdg-shell-client-protocol.h"

#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

/* Measures how often a compositor lets a client present, with drawing cut to a single pixel write.
   Main binds the globals, waits for a configured size, maps one shared buffer and calls present
   once. From then on each frame callback calls present again, so the compositor's own pace drives
   the loop. The handlers take no user data and share these statics instead, so width, height and
   pixels must be set before the first present. */
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static struct wl_surface* surface;
static struct wl_buffer* buffer;
static uint32_t* pixels;
static int width, height, configured, full_damage;
static volatile sig_atomic_t ended;
static uint32_t frames;

/* Only sets a flag, which is all that is safe here; main tests it between dispatches and does the
   printing. */
static void on_term(int sig) {
    (void)sig;
    ended = 1;
}

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    (void)data;
    (void)version;
    /* Version 4 is needed because wl_surface_damage_buffer first appears there. A global that is
       never announced leaves its pointer null, which main checks after the roundtrip. */
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
    (void)data;
    xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {ping};

static void surface_configure(void* data, struct xdg_surface* xdg, uint32_t serial) {
    (void)data;
    xdg_surface_ack_configure(xdg, serial);
    configured = 1;
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

static void toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t w, int32_t h, struct wl_array* states) {
    (void)data;
    (void)toplevel;
    (void)states;
    /* A zero dimension means the compositor leaves the size to the client, so the last known size
       stays. */
    if (w > 0 && h > 0) width = w, height = h;
}
static void toplevel_close(void* data, struct xdg_toplevel* toplevel) {
    (void)data;
    (void)toplevel;
    /* Leaves at once, without printing the fps line. */
    exit(0);
}
static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure, .close = toplevel_close};

static void frame_done(void* data, struct wl_callback* callback, uint32_t time);
static const struct wl_callback_listener frame_listener = {frame_done};

/* One frame: a pixel changes (the damage), the next frame is asked for, the buffer committed. */
static void present(void) {
    /* The pixel walks along the middle row and wraps: at 1920x1080, frame 0 writes index 540 *
       1920 = 1036800 and frame 1920 writes it again. The multiplier is odd, so the low 24 bits
       differ between those two visits and the colour really changes. */
    pixels[(frames % (uint32_t)width) + (size_t)(height / 2) * (size_t)width] = 0xff000000u | (frames * 2654435761u);
    ++frames;
    wl_surface_attach(surface, buffer, 0, 0);
    /* The counter has already moved on, so the one-pixel damage uses frames - 1 to hit the column
       just written. */
    if (full_damage)
        wl_surface_damage_buffer(surface, 0, 0, width, height);
    else
        wl_surface_damage_buffer(surface, (int32_t)((frames - 1) % (uint32_t)width), height / 2, 1, 1);
    /* A frame callback fires once and belongs to the next commit, so it is requested anew each
       time and before the commit. */
    wl_callback_add_listener(wl_surface_frame(surface), &frame_listener, NULL);
    wl_surface_commit(surface);
}
static void frame_done(void* data, struct wl_callback* callback, uint32_t time) {
    (void)data;
    (void)time;
    wl_callback_destroy(callback);
    present();
}

int main(int argc, char** argv) {
    full_damage = argc > 1 && strcmp(argv[1], "full") == 0;
    if (argc > 1 && !full_damage && strcmp(argv[1], "pixel") != 0) {
        fprintf(stderr, "usage: %s [pixel|full]\n", argv[0]);
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "chibisaver-shm-floor: no Wayland compositor\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !wm_base) {
        fprintf(stderr, "chibisaver-shm-floor: the compositor lacks wl_shm or xdg-shell\n");
        return 1;
    }
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    surface = wl_compositor_create_surface(compositor);
    struct xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg, &surface_listener, NULL);
    struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
    xdg_toplevel_set_fullscreen(toplevel, NULL);
    /* This commit carries no buffer: xdg-shell requires the first configure to be received and
       acknowledged before one is attached. */
    wl_surface_commit(surface);
    /* Waits for both the acknowledged configure and a nonzero width, since the buffer's size
       depends on them. */
    while (!configured || !width)
        if (wl_display_dispatch(display) < 0) return 1;

    /* Four bytes a pixel: 1920x1080 gives a stride of 7680 and a size of 8294400. */
    size_t stride = (size_t)width * 4, size = stride * (size_t)height;
    int fd = memfd_create("chibisaver-shm-floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0) return 1;
    pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return 1;
    for (size_t i = 0; i < size / 4; ++i) pixels[i] = 0xff3a6ea5u;
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
    buffer = wl_shm_pool_create_buffer(pool, 0, width, height, (int32_t)stride, WL_SHM_FORMAT_XRGB8888);
    /* The buffer keeps the pool's memory alive, and the mapping outlasts the descriptor, so both
       can go now. */
    wl_shm_pool_destroy(pool);
    close(fd);
    struct sigaction term;
    memset(&term, 0, sizeof term);
    term.sa_handler = on_term;
    sigaction(SIGTERM, &term, NULL);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    /* Starts the chain; without this first commit no frame callback would ever arrive. */
    present();
    while (!ended && wl_display_dispatch(display) >= 0) {}
    clock_gettime(CLOCK_MONOTONIC, &end);
    /* The nanosecond difference may be negative: 10.9 s to 12.1 s gives 2 - 0.8 = 1.2 s. */
    double seconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    printf("fps %.1f\n", seconds > 0 ? frames / seconds : 0.0);
    return 0;
}
