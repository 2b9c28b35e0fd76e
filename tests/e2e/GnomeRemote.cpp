// Input and idle watches for the GNOME tests (scripts/test-gnome.sh): headless gnome-shell has no
// input device, and its remote-desktop service is the one way a client sends it a key or a pointer
// move. Its sessions and idle watches end with the bus connection that made them, so one process
// keeps them and does what the lines of a file (a FIFO the test writes) say, until the file ends:
//   key KEYSYM     a key (an X keysym: 0x78 is x) pressed and released
//   by DX DY       the pointer moved by (DX, DY)
//   click          the left button pressed and released
//   idle MS        a watch on the idle monitor that fires once the user has been idle MS ms
//   active         a watch that fires on the user's next input
//   screenshot [interactive]   the desktop portal's screenshot, asked as an application asks it
//   inhibit        org.freedesktop.ScreenSaver.Inhibit, as a video player asks it
//   uninhibit      the last inhibition released
// Each command done prints "done: COMMAND"; a watch that fires prints
//   "fired: idle MS after T ms (C ms after the last command)" or "fired: active after T ms (…)"
// where T counts from the last input this program sent (or from its start); the portal's answer
// prints "answer: RESPONSE URI after T ms", T from the request.
#include <gio/gio.h>
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

namespace {
GDBusConnection* bus = nullptr;
std::string session;  // the remote-desktop session's object path
gint64 lastInput = 0;  // monotonic, microseconds
gint64 lastCommand = 0;
GMainLoop* loop = nullptr;
int status = 0;
// The idle monitor's watches by their id: what each one was asked for.
std::map<guint32, std::string> watches;

bool Call(const char* name, const char* path, const char* interface, const char* method, GVariant* args,
          const GVariantType* replyType, GVariant** reply) {
    GError* error = nullptr;
    GVariant* r = g_dbus_connection_call_sync(bus, name, path, interface, method, args, replyType,
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!r) {
        fprintf(stderr, "chibi-gnome-remote: %s.%s: %s\n", interface, method, error->message);
        g_error_free(error);
        return false;
    }
    if (reply)
        *reply = r;
    else
        g_variant_unref(r);
    return true;
}

bool Session(const char* method, GVariant* args) {
    return Call("org.gnome.Mutter.RemoteDesktop", session.c_str(), "org.gnome.Mutter.RemoteDesktop.Session", method,
                args, nullptr, nullptr);
}

bool Watch(const char* method, GVariant* args, const std::string& what) {
    GVariant* reply = nullptr;
    if (!Call("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor",
              method, args, G_VARIANT_TYPE("(u)"), &reply))
        return false;
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    watches[id] = what;
    return true;
}

void Fired(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer) {
    guint32 id = 0;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) return;
    g_variant_get(parameters, "(u)", &id);
    auto w = watches.find(id);
    if (w == watches.end()) return;
    const gint64 now = g_get_monotonic_time();
    printf("fired: %s after %lld ms (%lld ms after the last command)\n", w->second.c_str(),
           (long long)((now - lastInput) / 1000), (long long)((now - lastCommand) / 1000));
    fflush(stdout);
    // An active watch fires once and is gone; an idle one fires on each idle time.
    if (w->second == "active") watches.erase(w);
}

// The portal's answers, by the request's object path: when each was asked.
std::map<std::string, gint64> requests;

void Answered(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant* parameters,
              gpointer) {
    auto r = requests.find(path);
    if (r == requests.end() || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 response = 0;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    const gchar* uri = nullptr;
    if (!g_variant_lookup(results, "uri", "&s", &uri)) uri = "-";
    printf("answer: %u %s after %lld ms\n", response, uri, (long long)((g_get_monotonic_time() - r->second) / 1000));
    fflush(stdout);
    g_variant_unref(results);
    requests.erase(r);
}

bool Screenshot(bool interactive) {
    // The request's object path follows from our bus name and the token: listened to before asking.
    static int count = 0;
    std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
    for (char& c : sender)
        if (c == '.') c = '_';
    std::string token = "chibitest" + std::to_string(++count);
    std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    requests[path] = g_get_monotonic_time();
    g_dbus_connection_signal_subscribe(bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request",
                                       "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, Answered,
                                       nullptr, nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(interactive));
    return Call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Screenshot",
                "Screenshot", g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), nullptr);
}

guint32 cookie = 0;

bool Inhibit() {
    GVariant* reply = nullptr;
    if (!Call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "Inhibit",
              g_variant_new("(ss)", "chibi-gnome-remote", "a video plays"), G_VARIANT_TYPE("(u)"), &reply))
        return false;
    g_variant_get(reply, "(u)", &cookie);
    g_variant_unref(reply);
    return true;
}

bool Command(const char* line) {
    long keysym;
    double dx, dy;
    unsigned ms;
    if (sscanf(line, "key %li", &keysym) == 1) {
        if (!Session("NotifyKeyboardKeysym", g_variant_new("(ub)", (guint32)keysym, TRUE)) ||
            !Session("NotifyKeyboardKeysym", g_variant_new("(ub)", (guint32)keysym, FALSE)))
            return false;
        lastInput = g_get_monotonic_time();
    } else if (sscanf(line, "by %lf %lf", &dx, &dy) == 2) {
        if (!Session("NotifyPointerMotionRelative", g_variant_new("(dd)", dx, dy))) return false;
        lastInput = g_get_monotonic_time();
    } else if (strncmp(line, "click", 5) == 0) {
        if (!Session("NotifyPointerButton", g_variant_new("(ib)", BTN_LEFT, TRUE)) ||
            !Session("NotifyPointerButton", g_variant_new("(ib)", BTN_LEFT, FALSE)))
            return false;
        lastInput = g_get_monotonic_time();
    } else if (sscanf(line, "idle %u", &ms) == 1) {
        if (!Watch("AddIdleWatch", g_variant_new("(t)", (guint64)ms), "idle " + std::to_string(ms))) return false;
    } else if (strncmp(line, "active", 6) == 0) {
        if (!Watch("AddUserActiveWatch", nullptr, "active")) return false;
    } else if (strncmp(line, "screenshot", 10) == 0) {
        if (!Screenshot(strstr(line, "interactive") != nullptr)) return false;
    } else if (strncmp(line, "inhibit", 7) == 0) {
        if (!Inhibit()) return false;
    } else if (strncmp(line, "uninhibit", 9) == 0) {
        if (!Call("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                  "UnInhibit", g_variant_new("(u)", cookie), nullptr, nullptr))
            return false;
    } else {
        fprintf(stderr, "chibi-gnome-remote: not a command: %s", line);
        return false;
    }
    return true;
}

gboolean OnLine(GIOChannel* channel, GIOCondition, gpointer) {
    // The channel reads ahead: every whole line it holds is done before poll is asked again.
    do {
        gchar* line = nullptr;
        GIOStatus s = g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr);
        if (s == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
        if (s != G_IO_STATUS_NORMAL) {
            g_main_loop_quit(loop);
            return G_SOURCE_REMOVE;
        }
        bool ok = Command(line);
        lastCommand = g_get_monotonic_time();
        if (ok) printf("done: %s", line);
        fflush(stdout);
        g_free(line);
        if (!ok) {
            status = 1;
            g_main_loop_quit(loop);
            return G_SOURCE_REMOVE;
        }
    } while (g_io_channel_get_buffer_condition(channel) & G_IO_IN);
    return G_SOURCE_CONTINUE;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s COMMAND-FILE\n", argv[0]);
        return 2;
    }
    GError* error = nullptr;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        fprintf(stderr, "chibi-gnome-remote: no session bus: %s\n", error->message);
        return 1;
    }
    GVariant* reply = nullptr;
    if (!Call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
              "CreateSession", nullptr, G_VARIANT_TYPE("(o)"), &reply))
        return 1;
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    session = path;
    g_variant_unref(reply);
    if (!Session("Start", nullptr)) return 1;
    g_dbus_connection_signal_subscribe(bus, "org.gnome.Mutter.IdleMonitor", "org.gnome.Mutter.IdleMonitor",
                                       "WatchFired", "/org/gnome/Mutter/IdleMonitor/Core", nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, Fired, nullptr, nullptr);
    lastInput = g_get_monotonic_time();
    printf("ready\n");
    fflush(stdout);

    GIOChannel* commands = g_io_channel_new_file(argv[1], "r", &error);
    if (!commands) {
        fprintf(stderr, "chibi-gnome-remote: %s: %s\n", argv[1], error->message);
        return 1;
    }
    loop = g_main_loop_new(nullptr, FALSE);
    g_io_add_watch(commands, (GIOCondition)(G_IO_IN | G_IO_HUP | G_IO_ERR), OnLine, nullptr);
    g_main_loop_run(loop);
    g_io_channel_unref(commands);
    Session("Stop", nullptr);
    g_object_unref(bus);
    return status;
}
