// The desktop's picture from the desktop portal (org.freedesktop.portal.Screenshot), for the
// compositors that let no client copy an output themselves (GNOME's, KDE's). Asked without a
// dialog; a portal, or a session bus, that does not answer within a few seconds leaves the saver
// on black. The one limit covers connecting to the bus, the request, its answer and reading the
// picture: nothing of it waits without end.
#include "wayland_display.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {
constexpr gint64 kPortalTimeoutMs = 3000;

// One request, run on a main context of its own until its answer or its deadline.
struct Request {
    GMainContext* context = nullptr;
    gint64 deadline = 0;  // monotonic, microseconds
    bool timedOut = false;
    bool refused = false;  // the bus or the portal said no: nothing more will come
    GDBusConnection* bus = nullptr;
    bool connected = false;  // the connection's attempt ended, one way or the other
    bool replied = false;    // the method's reply came
    bool done = false;       // the Response signal came
    guint32 response = 2;    // "ended some other way" until the portal says otherwise
    std::string uri;
};

gboolean OnTimeout(gpointer data) {
    static_cast<Request*>(data)->timedOut = true;
    return G_SOURCE_REMOVE;
}

// Runs the request's context until `flag` is set, the deadline passes or the request is refused;
// false then.
bool RunUntil(Request& r, const bool& flag) {
    while (!flag && !r.timedOut && !r.refused) g_main_context_iteration(r.context, TRUE);
    return flag;
}

void OnConnected(GObject*, GAsyncResult* result, gpointer data) {
    auto* r = static_cast<Request*>(data);
    r->bus = g_dbus_connection_new_for_address_finish(result, nullptr);
    r->connected = true;
}

void OnReply(GObject* bus, GAsyncResult* result, gpointer data) {
    auto* r = static_cast<Request*>(data);
    if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr)) {
        g_variant_unref(reply);
        r->replied = true;
    } else {
        r->refused = true;
    }
}

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer data) {
    auto* r = static_cast<Request*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &r->response, &results);
    const gchar* uri = nullptr;
    if (results && g_variant_lookup(results, "uri", "&s", &uri) && uri) r->uri = uri;
    if (results) g_variant_unref(results);
    r->done = true;
}

// The session bus's address: the session's own, or its bus socket in the runtime directory.
// Never one that GIO would make up by starting a bus daemon of its own (through X11, from
// XWayland's DISPLAY), which would outlive the saver and has no portal anyway.
std::string SessionBusAddress() {
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return address;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!(runtime && *runtime)) return "";
    std::string path = std::string(runtime) + "/bus";
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return "";
    gchar* escaped = g_dbus_address_escape_value(path.c_str());
    std::string result = std::string("unix:path=") + escaped;
    g_free(escaped);
    return result;
}

// Whether the user has let applications outside a sandbox take screenshots without a dialog, as
// the portal keeps that answer. Without it the portal asks first, in a dialog of the desktop's
// own (GNOME's shell) that holds the keyboard: over the saver a key would no longer end her, and
// the question would come unasked for. `chibisaver-idle --enable` is where that question is put.
bool ScreenshotsAllowed(GDBusConnection* bus, gint timeoutMs) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
        "org.freedesktop.impl.portal.PermissionStore", "Lookup", g_variant_new("(ss)", "screenshot", "screenshot"),
        G_VARIANT_TYPE("(a{sas}v)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, nullptr);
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

// The portal's answer, a file:// address, asked for within the request's limit; empty without
// one. `asked` is when the request went out (calendar seconds).
std::string AskPortal(Request& r, time_t* asked) {
    const std::string address = SessionBusAddress();
    if (address.empty()) return "";
    // Connecting runs in GIO's own thread, so a bus that accepts and never answers (its daemon
    // stopped) holds only that attempt, which the limit cancels.
    GCancellable* cancel = g_cancellable_new();
    g_dbus_connection_new_for_address(
        address.c_str(),
        (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel, OnConnected, &r);
    if (!RunUntil(r, r.connected)) {
        g_cancellable_cancel(cancel);
        // The cancelled attempt reports its end on our context, briefly waited for: a connection
        // that still comes is closed, not left to the process.
        const gint64 until = g_get_monotonic_time() + 200 * 1000;
        while (!r.connected && g_get_monotonic_time() < until) g_main_context_iteration(r.context, FALSE);
    }
    g_object_unref(cancel);
    if (!r.bus || r.timedOut) return "";
    // CHIBI_WAYLAND_SNAPSHOT=portal asks whatever the answer (a portal of its own may ask nothing).
    if (g_strcmp0(getenv("CHIBI_WAYLAND_SNAPSHOT"), "portal") != 0 &&
        !ScreenshotsAllowed(r.bus, (gint)std::max<gint64>((r.deadline - g_get_monotonic_time()) / 1000, 1)))
        return "";

    // The portal answers on a request object whose path it derives from our bus name and a token
    // of ours; listening there before asking means no answer is missed.
    const gchar* unique = g_dbus_connection_get_unique_name(r.bus);
    std::string sender = unique ? unique + 1 : "";
    for (char& c : sender)
        if (c == '.') c = '_';
    std::string token = "chibisaver" + std::to_string(getpid());
    std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    guint subscription = g_dbus_connection_signal_subscribe(r.bus, "org.freedesktop.portal.Desktop",
                                                            "org.freedesktop.portal.Request", "Response", path.c_str(),
                                                            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &r, nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    *asked = time(nullptr);
    // The reply and the answer both come within what is left of the one limit.
    const gint64 left = (r.deadline - g_get_monotonic_time()) / 1000;
    g_dbus_connection_call(r.bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.freedesktop.portal.Screenshot", "Screenshot", g_variant_new("(sa{sv})", "", &options),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, (gint)std::max<gint64>(left, 1), nullptr,
                           OnReply, &r);
    RunUntil(r, r.done);
    g_dbus_connection_signal_unsubscribe(r.bus, subscription);
    return r.done && r.response == 0 ? r.uri : "";
}

// What was read as the portal's picture: the file's identity and its pixels, our pixel order.
struct Picture {
    struct stat file {};
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

struct Limits {
    int64_t mostPixels;
    gint64 deadline;
    bool tooLarge = false;
};

// The picture's size comes from its header, before any pixel is decoded: a picture larger than the
// outputs could need is not decoded at all.
void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto* limits = static_cast<Limits*>(data);
    if ((int64_t)width * height > limits->mostPixels || width > 65535 || height > 65535) {
        limits->tooLarge = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);  // the loader stops here
    }
}

// Reads the PNG at `path` within the limit: only a regular file, opened without following a link
// and without waiting for a writer (a FIFO), and decoded a piece at a time so that the deadline
// holds. False when it is anything else or does not decode.
bool ReadPicture(const char* path, int64_t mostPixels, gint64 deadline, Picture* picture) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const int64_t mostBytes = mostPixels * 4 + (int64_t(1) << 20);
    if (fstat(fd, &picture->file) != 0 || !S_ISREG(picture->file.st_mode) || picture->file.st_size > mostBytes) {
        close(fd);
        return false;
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) {
        close(fd);
        return false;
    }
    Limits limits{mostPixels, deadline};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &limits);
    bool ok = true;
    guint8 chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0 || limits.tooLarge || g_get_monotonic_time() >= deadline ||
            !gdk_pixbuf_loader_write(loader, chunk, (gsize)n, nullptr)) {
            ok = false;
            break;
        }
    }
    close(fd);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok && !limits.tooLarge;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) {
        const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
        ok = gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
             channels >= 3 && w > 0 && h > 0;
        if (ok) {
            const guint8* bytes = gdk_pixbuf_read_pixels(pixbuf);
            picture->pixels.resize((size_t)w * (size_t)h);
            for (int y = 0; y < h; ++y) {
                const guint8* row = bytes + (size_t)y * (size_t)stride;
                for (int x = 0; x < w; ++x, row += channels)
                    picture->pixels[(size_t)y * (size_t)w + (size_t)x] =
                        (uint32_t)row[0] << 16 | (uint32_t)row[1] << 8 | row[2];
            }
            picture->width = w;
            picture->height = h;
        }
    } else {
        ok = false;
    }
    g_object_unref(loader);
    return ok;
}

// Where portals keep their screenshots: the user's pictures (GNOME's, in a folder of their own
// there) and the temporary folder (the wlroots portal's one fixed file).
bool InScreenshotPlace(const std::string& folder) {
    std::string pictures;
    if (const gchar* p = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) pictures = p;
    else pictures = std::string(g_get_home_dir()) + "/Pictures";
    for (const std::string& place : {pictures, pictures + "/Screenshots", std::string("/tmp"), std::string(g_get_tmp_dir())})
        if (folder == place) return true;
    return false;
}

// Removes the file the portal saved this request's picture in: some portals keep each screenshot
// among the user's pictures, where one per start of the saver would pile up. Only the very file
// that was read as the picture, in a portal's place, of the user's own and written since the
// request (within its second: the calendar's seconds are the files' own), is that answer.
void ForgetPicture(const char* path, const Picture& picture, time_t asked) {
    gchar* folder = g_path_get_dirname(path);
    const bool place = InScreenshotPlace(folder);
    g_free(folder);
    struct stat now;
    if (place && picture.file.st_uid == getuid() && picture.file.st_mtime >= asked && lstat(path, &now) == 0 &&
        S_ISREG(now.st_mode) && now.st_dev == picture.file.st_dev && now.st_ino == picture.file.st_ino)
        unlink(path);
}
}  // namespace

bool WaylandPortalSnapshot(const std::vector<WaylandOutput>& outputs, const SurfaceView& into) {
    Request r;
    r.deadline = g_get_monotonic_time() + kPortalTimeoutMs * 1000;
    r.context = g_main_context_new();
    g_main_context_push_thread_default(r.context);
    GSource* timeout = g_timeout_source_new((guint)kPortalTimeoutMs);
    g_source_set_callback(timeout, OnTimeout, &r, nullptr);
    g_source_attach(timeout, r.context);
    time_t asked = 0;
    const std::string uri = AskPortal(r, &asked);
    g_source_destroy(timeout);
    g_source_unref(timeout);
    if (r.bus) {
        g_dbus_connection_close(r.bus, nullptr, nullptr, nullptr);
        g_object_unref(r.bus);
    }
    g_main_context_pop_thread_default(r.context);
    // What the request still owes the context (the unsubscription, a late reply) runs before the
    // context goes.
    while (g_main_context_iteration(r.context, FALSE)) {}
    g_main_context_unref(r.context);

    // Only a local file: the portal hands over a file:// address.
    gchar* path = uri.empty() ? nullptr : g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!path) return false;
    // A picture of the whole layout at the densest output's scale fits in a few times the
    // outputs' own pixels; anything larger is no screenshot of theirs.
    int64_t pixels = 0;
    for (const WaylandOutput& o : outputs)
        if (o.laid) pixels += (int64_t)(o.area.right - o.area.left) * (o.area.bottom - o.area.top);
    Picture picture;
    const bool got = ReadPicture(path, 4 * pixels, r.deadline, &picture);
    if (got) ForgetPicture(path, picture, asked);
    g_free(path);
    if (!got) return false;
    WaylandPlaceLayoutPicture(picture.pixels.data(), picture.width, picture.height, outputs, into);
    return true;
}
