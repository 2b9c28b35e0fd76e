// org.freedesktop.ScreenSaver, served where the desktop serves none (wlroots compositors, bare
// X11), so that a video player's Inhibit reaches us. An inhibition belongs to its caller: only
// the caller lets it go, and its leaving the bus lets go of all of its own.
#include "bus.h"

namespace {
constexpr const char* kName = "org.freedesktop.ScreenSaver";
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "<method name='Inhibit'><arg type='s' name='application_name' direction='in'/>"
    "<arg type='s' name='reason_for_inhibit' direction='in'/><arg type='u' name='cookie' direction='out'/></method>"
    "<method name='UnInhibit'><arg type='u' name='cookie' direction='in'/></method>"
    "<method name='GetActive'><arg type='b' name='active' direction='out'/></method>"
    "<method name='SimulateUserActivity'/>"
    "<signal name='ActiveChanged'><arg type='b' name='active'/></signal>"
    "</interface></node>";
// Where applications look for it: the freedesktop path and KDE's older one.
constexpr const char* kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
// The bus's answer to a request for a name that someone else holds already.
constexpr guint32 kPrimaryOwner = 1, kDoNotQueue = 4;
}  // namespace

// Holds a reference of its own to the bus; a null bus leaves the object inert, in the destructor
// too. The registrations and name watches carry `this` as a raw pointer, so the object must stay
// at one address until the destructor has removed them. The objects are registered before the name
// is requested, so that whoever finds the name finds its paths already served.
ScreenSaverService::ScreenSaverService(GDBusConnection* session, Hooks hooks) : bus_(session), hooks_(std::move(hooks)) {
    if (!bus_) return;
    g_object_ref(bus_);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
    for (const char* path : kPaths) {
        guint id = g_dbus_connection_register_object(bus_, path, node->interfaces[0], &vtable, this, nullptr, nullptr);
        // An id of 0 means that the registration failed; that path is left out and the other one
        // is still tried.
        if (id) objects_.push_back(id);
    }
    g_dbus_node_info_unref(node);
    // Not queued: a desktop that serves the name already keeps it, and never loses it to us later.
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kName, kDoNotQueue),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
    // A call that fails or times out leaves 0 here, which is no primary owner, so owned_ becomes
    // false.
    guint32 answer = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
    }
    owned_ = answer == kPrimaryOwner;
}

ScreenSaverService::~ScreenSaverService() {
    if (!bus_) return;
    for (auto& [caller, watch] : callerWatches_) g_bus_unwatch_name(watch);
    for (guint id : objects_) g_dbus_connection_unregister_object(bus_, id);
    if (owned_)
        g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "ReleaseName", g_variant_new("(s)", kName), nullptr, G_DBUS_CALL_FLAGS_NONE, 1000,
                                    nullptr, nullptr);
    g_object_unref(bus_);
}

// One entry for each cookie, not for each caller: an application with two inhibitions is listed
// twice.
std::vector<std::string> ScreenSaverService::Holders() const {
    std::vector<std::string> holders;
    for (const auto& [cookie, inhibition] : inhibitions_) holders.push_back(inhibition.app + ": " + inhibition.reason);
    return holders;
}

void ScreenSaverService::EmitActiveChanged(bool active) {
    if (!owned_) return;
    for (const char* path : kPaths)
        g_dbus_connection_emit_signal(bus_, nullptr, path, kName, "ActiveChanged", g_variant_new("(b)", active), nullptr);
}

// GLib checks the method and its argument types against the introspection data before it calls
// this, so the formats below match the parameters.
void ScreenSaverService::OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<ScreenSaverService*>(data);
    std::string caller = sender ? sender : "";
    if (g_strcmp0(method, "Inhibit") == 0) {
        const gchar *app = nullptr, *reason = nullptr;
        g_variant_get(parameters, "(&s&s)", &app, &reason);
        guint32 cookie = self->nextCookie_++;
        // 0 must not be given out when the counter wraps, because Drop takes it to mean all of a
        // caller's inhibitions.
        if (!self->nextCookie_) self->nextCookie_ = 1;
        self->inhibitions_[cookie] = Inhibition{caller, app, reason};
        // One watch serves a caller however many cookies it holds. If the caller has left the bus
        // already, GLib reports the name as vanished, and the entry just made goes again.
        if (!self->callerWatches_.count(caller))
            self->callerWatches_[caller] = g_bus_watch_name_on_connection(
                self->bus_, caller.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr, OnVanished, self, nullptr);
        g_printerr("chibisaver-idle: %s holds her off (%s)\n", app, reason);
        self->hooks_.changed();
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
    } else if (g_strcmp0(method, "UnInhibit") == 0) {
        guint32 cookie = 0;
        g_variant_get(parameters, "(u)", &cookie);
        auto found = self->inhibitions_.find(cookie);
        // Cookies come from one sequence for all callers, so a wrong number can easily be somebody
        // else's. An unknown cookie and another caller's get the same error, and neither changes
        // anything.
        if (found == self->inhibitions_.end() || found->second.caller != caller) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                       "no inhibition of the caller's with that cookie");
            return;
        }
        self->Drop(caller, cookie);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (g_strcmp0(method, "GetActive") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", self->hooks_.active()));
    } else if (g_strcmp0(method, "SimulateUserActivity") == 0) {
        self->hooks_.activity();
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

// Drops one inhibition, or every one of the caller's with cookie 0.
void ScreenSaverService::Drop(const std::string& caller, guint32 cookie) {
    // Remembered so that released() runs only on the step from held to free, not when there was
    // nothing to drop.
    bool had = !inhibitions_.empty();
    for (auto it = inhibitions_.begin(); it != inhibitions_.end();) {
        if (it->second.caller == caller && (cookie == 0 || it->first == cookie)) {
            g_printerr("chibisaver-idle: %s lets her start again\n", it->second.app.c_str());
            it = inhibitions_.erase(it);
        } else {
            ++it;
        }
    }
    // The watch must last as long as the caller's last cookie: one that holds 3 and 4 and drops 3
    // is still watched, or its leaving the bus would strand 4.
    bool callerHoldsMore = false;
    for (const auto& [c, inhibition] : inhibitions_) callerHoldsMore |= inhibition.caller == caller;
    auto watch = callerWatches_.find(caller);
    if (!callerHoldsMore && watch != callerWatches_.end()) {
        g_bus_unwatch_name(watch->second);
        callerWatches_.erase(watch);
    }
    hooks_.changed();
    // With cookie 1 held by one caller and 2 by another, dropping 1 only calls changed(); dropping
    // 2 then calls released() as well, after changed().
    if (had && inhibitions_.empty()) hooks_.released();
}

// Cookie 0 clears all that the vanished caller held, and its watch with it.
void ScreenSaverService::OnVanished(GDBusConnection*, const gchar* name, gpointer data) {
    static_cast<ScreenSaverService*>(data)->Drop(name, 0);
}
