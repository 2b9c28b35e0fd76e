// Who else on the session's buses has a say: a screen-saver daemon, Plasma's inhibitions, a lock.
#include "bus.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr gint kCallTimeoutMs = 3000;

// One synchronous call. Null stands for no bus, an absent peer, an error, a timeout or a reply of
// another type than replyType, and callers treat all of these alike. A reply that isn't null
// belongs to the caller. The flag keeps a mere question from starting the service it is put to.
GVariant* Call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
               GVariant* args, const char* replyType) {
    if (!bus) {
        // The call below consumes a floating args. Sinking and dropping it here does the same
        // without a bus, so callers never free what they pass.
        if (args) g_variant_unref(g_variant_ref_sink(args));
        return nullptr;
    }
    return g_dbus_connection_call_sync(bus, name, path, interface, method, args, G_VARIANT_TYPE(replyType),
                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
}

// Plasma's PowerDevil: its policy agent counts the screen's inhibitions (those a video player's
// org.freedesktop.ScreenSaver.Inhibit becomes) as "change screen settings".
constexpr const char* kAgent = "org.kde.Solid.PowerManagement.PolicyAgent";
constexpr const char* kAgentPath = "/org/kde/Solid/PowerManagement/PolicyAgent";
constexpr guint32 kChangeScreenSettings = 4;
}  // namespace

// GLib is asked only when there is a bus to find: a non-empty DBUS_SESSION_BUS_ADDRESS, or a
// socket at $XDG_RUNTIME_DIR/bus. A plain file of that name doesn't count. The caller owns a
// reference to the connection, which GLib shares within the process.
GDBusConnection* OpenSessionBus() {
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat socket;
    if (!(address && *address) &&
        !(runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode)))
        return nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Connections from g_bus_get_sync end the process by default when the bus closes; this turns
    // that off.
    if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

GDBusConnection* OpenSystemBus() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

// The question goes to the bus daemon itself, not to the named peer, so a peer that hangs can't
// delay it. A null bus or a failed call reads as no owner.
bool NameHasOwner(GDBusConnection* bus, const char* name) {
    GVariant* reply = Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", name), "(b)");
    // For "b" g_variant_get stores a gboolean, which is an int; a C++ bool here would be overrun.
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned;
}

std::string DaemonOnBus(GDBusConnection* session) {
    static const struct {
        const char* name;
        const char* daemon;
    } kDaemons[] = {{"org.mate.ScreenSaver", "mate-screensaver"}, {"org.xfce.ScreenSaver", "xfce4-screensaver"}};
    // The first name with an owner wins, so MATE's daemon is reported when both are there.
    for (const auto& d : kDaemons)
        if (NameHasOwner(session, d.name)) return d.daemon;
    return "";
}

// The subscription holds a raw `this`, so the object must stay at its address while it lives.
// Signals arrive through the main context that was the thread's default here, so `changed` runs
// only while that context is iterated. Without a bus nothing is subscribed and Held gives false.
DesktopInhibitions::DesktopInhibitions(GDBusConnection* session, std::function<void()> changed)
    : bus_(session), changed_(std::move(changed)) {
    if (!bus_) return;
    g_object_ref(bus_);
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(bus_, kAgent, kAgent, "InhibitionsChanged", kAgentPath,
                                                                nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnChanged, this, nullptr));
}

DesktopInhibitions::~DesktopInhibitions() {
    if (!bus_) return;
    // Unsubscribing comes before the reference goes, because the ids mean something only on this
    // connection.
    for (guint s : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, s);
    g_object_unref(bus_);
}

void DesktopInhibitions::OnChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                   gpointer data) {
    static_cast<DesktopInhibitions*>(data)->changed_();
}

// Asks the agent afresh each time and blocks for the answer; nothing is cached. An agent that is
// absent or doesn't answer counts as no inhibition. `who` is appended to, not cleared, and stays
// as it was when nothing is held or the second call fails, even though the result may then be
// true.
bool DesktopInhibitions::Held(std::vector<std::string>* who) const {
    GVariant* reply = Call(bus_, kAgent, kAgentPath, kAgent, "HasInhibition", g_variant_new("(u)", kChangeScreenSettings), "(b)");
    if (!reply) return false;
    gboolean held = FALSE;
    g_variant_get(reply, "(b)", &held);
    g_variant_unref(reply);
    if (held && who) {
        GVariant* list = Call(bus_, kAgent, kAgentPath, kAgent, "ListInhibitions", nullptr, "(a(ss))");
        if (list) {
            GVariantIter* iter = nullptr;
            const gchar *app = nullptr, *reason = nullptr;
            // The iterator is allocated for us and freed below. The "&s" strings of the loop point
            // into the list's own data, so they are copied into `who` before the list is released.
            g_variant_get(list, "(a(ss))", &iter);
            while (g_variant_iter_loop(iter, "(&s&s)", &app, &reason)) who->push_back(std::string(app) + ": " + reason);
            g_variant_iter_free(iter);
            g_variant_unref(list);
        }
    }
    return held;
}

// Either bus may be null, and its signals are then left out. As above, `this` is registered raw,
// so the object must not move. The session is looked up once, here, with blocking calls.
LockWatch::LockWatch(GDBusConnection* session, GDBusConnection* system, bool watchFreedesktop, std::function<void()> locked)
    : session_(session), system_(system), locked_(std::move(locked)) {
    if (session_) {
        g_object_ref(session_);
        sessionSubscriptions_.push_back(g_dbus_connection_signal_subscribe(
            session_, "org.gnome.ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", "/org/gnome/ScreenSaver", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, this, nullptr));
        // The null object path matches the signal from whichever path the owner uses.
        if (watchFreedesktop)
            sessionSubscriptions_.push_back(g_dbus_connection_signal_subscribe(
                session_, "org.freedesktop.ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", nullptr, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, this, nullptr));
    }
    if (!system_) return;
    g_object_ref(system_);
    // This session's object: the one our process belongs to, else logind's choice for the user.
    const char* manager = "/org/freedesktop/login1";
    GVariant* reply = Call(system_, "org.freedesktop.login1", manager, "org.freedesktop.login1.Manager", "GetSessionByPID",
                           g_variant_new("(u)", (guint32)getpid()), "(o)");
    // A process outside any login session, such as one run by the user's service manager, gets no
    // answer to the first question, so "auto" is tried.
    if (!reply)
        reply = Call(system_, "org.freedesktop.login1", manager, "org.freedesktop.login1.Manager", "GetSession",
                     g_variant_new("(s)", "auto"), "(o)");
    // Without a session there is no Lock signal to wait for. The system bus reference is kept all
    // the same, and the destructor drops it.
    if (!reply) return;
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    systemSubscriptions_.push_back(g_dbus_connection_signal_subscribe(system_, "org.freedesktop.login1",
                                                                      "org.freedesktop.login1.Session", "Lock", path, nullptr,
                                                                      G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, this, nullptr));
    // Only now, since path points into the reply; the subscription has made its own copy.
    g_variant_unref(reply);
}

LockWatch::~LockWatch() {
    if (session_) {
        // Subscription ids are numbered per connection, which is why each bus has its own list.
        for (guint s : sessionSubscriptions_) g_dbus_connection_signal_unsubscribe(session_, s);
        g_object_unref(session_);
    }
    if (system_) {
        for (guint s : systemSubscriptions_) g_dbus_connection_signal_unsubscribe(system_, s);
        g_object_unref(system_);
    }
}

// Serves all the subscriptions and tells them apart by the signal's name. ActiveChanged reports
// only when its argument is true, so unlocking is passed over; logind's Lock goes straight to the
// callback. One lock may arrive by several of these ways, so `locked_` can run more than once for
// it.
void LockWatch::OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member,
                         GVariant* parameters, gpointer data) {
    auto* self = static_cast<LockWatch*>(data);
    if (g_strcmp0(member, "ActiveChanged") == 0) {
        gboolean active = FALSE;
        // The signal's sender chooses its arguments, and g_variant_get needs a format that fits
        // the value, so other shapes are dropped first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
        g_variant_get(parameters, "(b)", &active);
        if (!active) return;
    }
    self->locked_();
}
