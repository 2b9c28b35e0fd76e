// Wayland: the compositor's own idle notifications, ext_idle_notifier_v1 where it offers that
// (KWin, newer wlroots) and else KDE's older org_kde_kwin_idle (sway 1.7). Both are held back by
// the compositor while a client holds an idle inhibitor on a visible surface.
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "idle_source.h"

#include <string.h>
#include <wayland-client.h>

namespace {
// Plain pointers that own nothing by themselves: copies are cheap, but exactly one holder may
// destroy the proxies, either a WaylandIdle or a call to Release.
struct Globals {
    ext_idle_notifier_v1* notifier = nullptr;
    org_kde_kwin_idle* kdeIdle = nullptr;
    wl_seat* seat = nullptr;
};

// Runs once for each global the compositor announces and keeps the first of each kind, so with
// several seats only the first one announced is watched. Binding version 1 works with any
// compositor that has the interface and limits the code to that version's requests and events.
void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* g = static_cast<Globals*>(data);
    if (strcmp(interface, ext_idle_notifier_v1_interface.name) == 0 && !g->notifier)
        g->notifier = static_cast<ext_idle_notifier_v1*>(wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    else if (strcmp(interface, org_kde_kwin_idle_interface.name) == 0 && !g->kdeIdle)
        g->kdeIdle = static_cast<org_kde_kwin_idle*>(wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    else if (strcmp(interface, wl_seat_interface.name) == 0 && !g->seat)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}
// Removals are ignored, but the slot must be filled, because libwayland calls it when a global
// goes.
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// The compositor of WAYLAND_DISPLAY and its idle globals; null without one.
wl_display* Connect(Globals* g, wl_registry** registry) {
    const char* name = getenv("WAYLAND_DISPLAY");
    // Without this test wl_display_connect would fall back to "wayland-0" and might reach a
    // compositor that the environment does not name.
    if (!name || !*name) return nullptr;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return nullptr;
    *registry = wl_display_get_registry(display);
    wl_registry_add_listener(*registry, &kRegistryListener, g);
    // The globals are announced in answer to the registry request; the round trip waits until they
    // have been handled, so g is filled on return.
    wl_display_roundtrip(display);
    return display;
}

class WaylandIdle : public IdleSource {
public:
    // Takes over the display, the registry and the proxies in g. Needs a seat and at least one of
    // the two idle interfaces, because Arm does not test for them.
    WaylandIdle(wl_display* display, wl_registry* registry, Globals g, unsigned ms, IdleEvents events)
        : display_(display), registry_(registry), g_(g), ms_(ms), events_(std::move(events)) {
        Arm();
        // Requests only collect in a buffer; unsent, the idle request would never reach the
        // compositor and the watch on the descriptor would wait in vain.
        wl_display_flush(display_);
        watch_ = g_unix_fd_add(wl_display_get_fd(display_), (GIOCondition)(G_IO_IN | G_IO_HUP | G_IO_ERR), OnReadable, this);
    }
    ~WaylandIdle() override {
        // watch_ is 0 once OnReadable has given its source up, which must not be removed a second
        // time.
        if (watch_) g_source_remove(watch_);
        // The notification or timeout goes before the object that made it, and every proxy before
        // the connection it belongs to.
        Disarm();
        if (g_.notifier) ext_idle_notifier_v1_destroy(g_.notifier);
        if (g_.kdeIdle) org_kde_kwin_idle_destroy(g_.kdeIdle);
        if (g_.seat) wl_seat_destroy(g_.seat);
        wl_registry_destroy(registry_);
        wl_display_disconnect(display_);
    }
    std::string Name() const override {
        return g_.notifier ? "Wayland (ext_idle_notifier_v1)" : "Wayland (org_kde_kwin_idle)";
    }
    void Restart() override {
        // KDE's protocol says so in a request; a new ext notification counts from its creation.
        if (kdeTimeout_) {
            org_kde_kwin_idle_timeout_simulate_user_activity(kdeTimeout_);
        } else {
            Disarm();
            Arm();
        }
        wl_display_flush(display_);
    }

private:
    // Sets one of notification_ and kdeTimeout_ and expects both to be null, since an older one
    // would be overwritten and leak. The one that is set also tells Restart which protocol is in
    // use.
    void Arm() {
        if (g_.notifier) {
            notification_ = ext_idle_notifier_v1_get_idle_notification(g_.notifier, ms_, g_.seat);
            ext_idle_notification_v1_add_listener(notification_, &kNotificationListener, this);
        } else {
            kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(g_.kdeIdle, g_.seat, ms_);
            org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &kTimeoutListener, this);
        }
    }
    void Disarm() {
        if (notification_) ext_idle_notification_v1_destroy(notification_);
        if (kdeTimeout_) org_kde_kwin_idle_timeout_release(kdeTimeout_);
        // Nulled so that a later Disarm does not destroy the same proxy twice.
        notification_ = nullptr;
        kdeTimeout_ = nullptr;
    }
    static gboolean OnReadable(gint, GIOCondition condition, gpointer data) {
        auto* self = static_cast<WaylandIdle*>(data);
        // wl_display_dispatch may block when there is nothing to read, so it is called only on
        // G_IO_IN; a hang-up or error alone counts as lost. If input and a hang-up come together,
        // the remaining events are read first, and a failing dispatch reports the loss.
        if ((condition & G_IO_IN) ? wl_display_dispatch(self->display_) < 0 : true) {
            // Returning G_SOURCE_REMOVE takes the source away, so the id is forgotten here for the
            // destructor's sake.
            self->watch_ = 0;
            self->events_.lost("the Wayland compositor closed the connection");
            return G_SOURCE_REMOVE;
        }
        wl_display_flush(self->display_);
        return G_SOURCE_CONTINUE;
    }
    static void Idled(void* data, ext_idle_notification_v1*) { static_cast<WaylandIdle*>(data)->events_.idle(); }
    static void Resumed(void* data, ext_idle_notification_v1*) { static_cast<WaylandIdle*>(data)->events_.active(); }
    static void KdeIdle(void* data, org_kde_kwin_idle_timeout*) { static_cast<WaylandIdle*>(data)->events_.idle(); }
    static void KdeResumed(void* data, org_kde_kwin_idle_timeout*) { static_cast<WaylandIdle*>(data)->events_.active(); }
    static constexpr ext_idle_notification_v1_listener kNotificationListener = {Idled, Resumed};
    static constexpr org_kde_kwin_idle_timeout_listener kTimeoutListener = {KdeIdle, KdeResumed};

    wl_display* display_;
    wl_registry* registry_;
    Globals g_;
    unsigned ms_;
    IdleEvents events_;
    ext_idle_notification_v1* notification_ = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
    guint watch_ = 0;
};

// For connections that never became a WaylandIdle; once one is built, its destructor does this
// work instead.
void Release(wl_display* display, wl_registry* registry, const Globals& g) {
    if (g.notifier) ext_idle_notifier_v1_destroy(g.notifier);
    if (g.kdeIdle) org_kde_kwin_idle_destroy(g.kdeIdle);
    if (g.seat) wl_seat_destroy(g.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
}
}  // namespace

std::string WaylandIdleAvailable() {
    Globals g;
    wl_registry* registry = nullptr;
    wl_display* display = Connect(&g, &registry);
    if (!display) return "";
    // The same conditions and preference as in OpenWaylandIdle: no name without a seat, and the
    // ext protocol before KDE's.
    std::string name = !g.seat ? "" : g.notifier ? "ext_idle_notifier_v1" : g.kdeIdle ? "org_kde_kwin_idle" : "";
    Release(display, registry, g);
    return name;
}

std::unique_ptr<IdleSource> OpenWaylandIdle(unsigned ms, IdleEvents events) {
    Globals g;
    wl_registry* registry = nullptr;
    wl_display* display = Connect(&g, &registry);
    if (!display) return nullptr;
    if (!g.seat || (!g.notifier && !g.kdeIdle)) {
        Release(display, registry, g);
        return nullptr;
    }
    // One of the two is enough: the newer protocol where both are offered.
    if (g.notifier && g.kdeIdle) {
        org_kde_kwin_idle_destroy(g.kdeIdle);
        // Nulled because the WaylandIdle gets a copy of g and would destroy the proxy again.
        g.kdeIdle = nullptr;
    }
    // From here the source owns the connection, so Release must not follow.
    return std::make_unique<WaylandIdle>(display, registry, g, ms, std::move(events));
}
