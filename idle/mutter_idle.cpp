// GNOME: mutter keeps the user's idle time and tells a client when it passes a mark
// (AddIdleWatch) and when the user is back (AddUserActiveWatch, one shot). It also honours the
// session's inhibitors itself: gnome-session's idle inhibition holds its idle watches back.
#include "idle_source.h"

#include <stdio.h>

namespace {
// Serves both as the bus name and as the interface name in the calls below.
constexpr const char* kName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";

// Holds at most one idle watch and one user-active watch, each known by the id mutter gave it,
// with 0 for none. Signals carry only such an id, so OnFired() compares it with the two fields to
// tell idle from active. GDBus keeps a bare pointer to the object, which therefore must not move
// and must cancel its callbacks before it dies.
class MutterIdle : public IdleSource {
public:
    MutterIdle(GDBusConnection* bus, unsigned ms, IdleEvents events) : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
                                                                        ms_(ms), events_(std::move(events)) {}
    // The callbacks go first, so none is left pointing here; the bus reference goes last, since
    // RemoveWatch() still sends through it.
    ~MutterIdle() override {
        if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        if (nameWatch_) g_bus_unwatch_name(nameWatch_);
        RemoveWatch(&idleWatch_);
        RemoveWatch(&activeWatch_);
        g_object_unref(bus_);
    }
    std::string Name() const override { return "GNOME (org.gnome.Mutter.IdleMonitor)"; }
    // The user-active watch goes too, so an idle period under way ends without a call of active().
    // A signal still on its way for an old id matches neither field and is dropped.
    void Restart() override {
        RemoveWatch(&idleWatch_);
        RemoveWatch(&activeWatch_);
        idleWatch_ = AddWatch("AddIdleWatch", ms_);
    }
    bool Open() {
        // Subscribed before the watch is added, so that a watch which fires at once is not missed.
        // If Open() fails, the destructor undoes what was set up.
        subscription_ = g_dbus_connection_signal_subscribe(bus_, kName, kName, "WatchFired", kPath, nullptr,
                                                           G_DBUS_SIGNAL_FLAGS_NONE, OnFired, this, nullptr);
        idleWatch_ = AddWatch("AddIdleWatch", ms_);
        if (!idleWatch_) return false;
        // GLib also calls OnVanished when the name has no owner at this moment, so a mutter lost
        // during the steps above is still noticed.
        nameWatch_ = g_bus_watch_name_on_connection(bus_, kName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr, OnVanished,
                                                    this, nullptr);
        return true;
    }

private:
    // Waits up to 3 s for the id and returns 0 on failure. An ms of 0 means a method without
    // arguments, as AddUserActiveWatch is.
    guint AddWatch(const char* method, unsigned ms) {
        // The cast is needed: "(t)" reads 64 bits from the variable arguments. The call takes over
        // the floating variant, so nothing here frees it.
        GVariant* args = ms ? g_variant_new("(t)", (guint64)ms) : nullptr;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus_, kName, kPath, kName, method, args, G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NO_AUTO_START, 3000, nullptr, &error);
        if (!reply) {
            g_error_free(error);
            return 0;
        }
        guint id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        return id;
    }
    // Sent without waiting for an answer. The id is cleared at once, so a second call does
    // nothing.
    void RemoveWatch(guint* id) {
        if (!*id) return;
        g_dbus_connection_call(bus_, kName, kPath, kName, "RemoveWatch", g_variant_new("(u)", *id), nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
        *id = 0;
    }
    static void OnFired(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer data) {
        auto* self = static_cast<MutterIdle*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) return;
        guint id = 0;
        g_variant_get(parameters, "(u)", &id);
        // The test for 0 keeps an id of 0 from matching a field that holds no watch. The idle
        // watch stays in place after firing, and the user-active watch is added before idle()
        // runs, so input during that call is still caught.
        if (id && id == self->idleWatch_) {
            // The user-active watch fires once; a new one for each idle period.
            if (!self->activeWatch_) self->activeWatch_ = self->AddWatch("AddUserActiveWatch", 0);
            self->events_.idle();
        } else if (id && id == self->activeWatch_) {
            // Mutter has dropped this watch by firing it. Cleared before active() runs, so that no
            // RemoveWatch goes out for it and the next idle period adds a new one.
            self->activeWatch_ = 0;
            self->events_.active();
        }
    }
    static void OnVanished(GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<MutterIdle*>(data);
        // The ids ended with mutter; at 0 the destructor sends no RemoveWatch for them.
        self->idleWatch_ = self->activeWatch_ = 0;
        self->events_.lost("mutter left the session bus");
    }

    GDBusConnection* bus_;
    unsigned ms_;
    IdleEvents events_;
    guint subscription_ = 0, nameWatch_ = 0, idleWatch_ = 0, activeWatch_ = 0;
};
}  // namespace

bool MutterIdleAvailable(GDBusConnection* session) {
    if (!session) return false;
    // Asks the bus itself, so mutter is neither called nor started. A failed call leaves owned at
    // FALSE and counts as absent.
    GVariant* reply = g_dbus_connection_call_sync(session, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kName),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned;
}

std::unique_ptr<IdleSource> OpenMutterIdle(GDBusConnection* session, unsigned ms, IdleEvents events) {
    if (!MutterIdleAvailable(session)) return nullptr;
    auto source = std::make_unique<MutterIdle>(session, ms, std::move(events));
    // Dropping the half-open source runs its destructor, which ends the subscription.
    if (!source->Open()) return nullptr;
    return source;
}
