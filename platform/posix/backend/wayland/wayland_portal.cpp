// The desktop's picture from the desktop portal (org.freedesktop.portal.Screenshot), for the
// compositors that let no client copy an output themselves (GNOME's, KDE's). Asked without a
// dialog; a portal that does not answer within a few seconds leaves the saver on black.
#include "wayland_display.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {
constexpr guint kPortalTimeoutMs = 3000;

struct Answer {
    bool done = false;
    bool timedOut = false;
    guint32 response = 2;  // "ended some other way" until the portal says otherwise
    std::string uri;
};

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &answer->response, &results);
    const gchar* uri = nullptr;
    if (results && g_variant_lookup(results, "uri", "&s", &uri) && uri) answer->uri = uri;
    if (results) g_variant_unref(results);
    answer->done = true;
}

gboolean OnTimeout(gpointer data) {
    static_cast<Answer*>(data)->timedOut = true;
    return G_SOURCE_REMOVE;
}

// The picture in the file, in our pixel order; empty when it cannot be read.
bool ReadPicture(const std::string& uri, std::vector<uint32_t>* pixels, int* width, int* height) {
    // Only a local file: the portal hands over a file:// address.
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!path) return false;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(path, nullptr);
    g_free(path);
    if (!picture) return false;
    int w = gdk_pixbuf_get_width(picture), h = gdk_pixbuf_get_height(picture);
    int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
    bool ok = gdk_pixbuf_get_colorspace(picture) == GDK_COLORSPACE_RGB && gdk_pixbuf_get_bits_per_sample(picture) == 8 &&
              channels >= 3 && w > 0 && h > 0;
    if (ok) {
        const guint8* bytes = gdk_pixbuf_read_pixels(picture);
        pixels->resize((size_t)w * (size_t)h);
        for (int y = 0; y < h; ++y) {
            const guint8* row = bytes + (size_t)y * (size_t)stride;
            for (int x = 0; x < w; ++x, row += channels)
                (*pixels)[(size_t)y * (size_t)w + (size_t)x] = (uint32_t)row[0] << 16 | (uint32_t)row[1] << 8 | row[2];
        }
        *width = w;
        *height = h;
    }
    g_object_unref(picture);
    return ok;
}
// Removes the file the portal saved the picture in for this request: some portals keep each
// screenshot among the user's pictures, where one per start of the saver would pile up. Only a
// regular file of the user's own, written since the request, is the portal's answer to it.
void ForgetPicture(const std::string& uri, time_t asked) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!path) return;
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() && st.st_mtime >= asked - 1)
        unlink(path);
    g_free(path);
}

// Whether the user has let applications outside a sandbox take screenshots without a dialog, as
// the portal keeps that answer. Without it the portal asks first, in a dialog of the desktop's
// own (GNOME's shell) that holds the keyboard: over the saver a key would no longer end her, and
// the question would come unasked for. `chibisaver-idle --enable` is where that question is put.
bool ScreenshotsAllowed(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
        "org.freedesktop.impl.portal.PermissionStore", "Lookup", g_variant_new("(ss)", "screenshot", "screenshot"),
        G_VARIANT_TYPE("(a{sas}v)"), G_DBUS_CALL_FLAGS_NONE, (gint)kPortalTimeoutMs, nullptr, nullptr);
    if (!reply) return false;
    GVariant* apps = g_variant_get_child_value(reply, 0);
    GVariant* answer = g_variant_lookup_value(apps, "", G_VARIANT_TYPE_STRING_ARRAY);
    bool yes = false;
    if (answer) {
        const gchar** words = g_variant_get_strv(answer, nullptr);
        yes = words[0] && g_strcmp0(words[0], "yes") == 0;
        g_free(words);
        g_variant_unref(answer);
    }
    g_variant_unref(apps);
    g_variant_unref(reply);
    return yes;
}
}  // namespace

bool WaylandPortalSnapshot(const SurfaceView& into) {
    // Only a session's own bus: without one GIO would start a bus daemon of its own through X11
    // (XWayland's DISPLAY), which outlives the saver and has no portal anyway.
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat bus_socket;
    if (!(address && *address) &&
        !(runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &bus_socket) == 0 && S_ISSOCK(bus_socket.st_mode)))
        return false;
    const time_t asked = time(nullptr);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    // CHIBI_WAYLAND_SNAPSHOT=portal asks whatever the answer (a portal of its own may ask nothing).
    const char* way = getenv("CHIBI_WAYLAND_SNAPSHOT");
    if (g_strcmp0(way, "portal") != 0 && !ScreenshotsAllowed(bus)) {
        g_object_unref(bus);
        return false;
    }
    // The portal answers on a request object whose path it derives from our bus name and a token
    // of ours; listening there before asking means no answer is missed.
    std::string sender = g_dbus_connection_get_unique_name(bus) ? g_dbus_connection_get_unique_name(bus) + 1 : "";
    for (char& c : sender)
        if (c == '.') c = '_';
    std::string token = "chibisaver" + std::to_string(getpid());
    std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;

    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Answer answer;
    guint subscription = g_dbus_connection_signal_subscribe(bus, "org.freedesktop.portal.Desktop",
                                                            "org.freedesktop.portal.Request", "Response", path.c_str(),
                                                            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &answer, nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    const gint64 started = g_get_monotonic_time();
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Screenshot",
        "Screenshot", g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        (gint)kPortalTimeoutMs, nullptr, nullptr);
    if (reply) {
        g_variant_unref(reply);
        // The answer within what is left of the time the request had.
        const gint64 spent = (g_get_monotonic_time() - started) / 1000;
        GSource* timeout = g_timeout_source_new(spent < (gint64)kPortalTimeoutMs ? kPortalTimeoutMs - (guint)spent : 0);
        g_source_set_callback(timeout, OnTimeout, &answer, nullptr);
        g_source_attach(timeout, context);
        while (!answer.done && !answer.timedOut) g_main_context_iteration(context, TRUE);
        g_source_destroy(timeout);
        g_source_unref(timeout);
    }
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_main_context_pop_thread_default(context);
    // What the unsubscription still owes the context runs before the context goes.
    while (g_main_context_iteration(context, FALSE)) {}
    g_main_context_unref(context);
    g_object_unref(bus);

    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!answer.done || answer.response != 0) return false;
    bool got = ReadPicture(answer.uri, &pixels, &width, &height);
    ForgetPicture(answer.uri, asked);
    if (!got) return false;
    WaylandPlacePicture(reinterpret_cast<const uint8_t*>(pixels.data()), width, height, width * 4, false, false, into,
                        RECT{0, 0, into.width, into.height});
    return true;
}
