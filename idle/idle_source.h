// What every idle service gives the watcher: word when the user has been idle for the chosen time,
// word when the user is back, and a way to start counting afresh (an inhibitor of ours let go).
// One source per service, each in a file of its own; the watcher tries them in the order below.
#pragma once

#include <gio/gio.h>
#include <glib-unix.h>

#include <functional>
#include <memory>
#include <string>

struct IdleEvents {
    std::function<void()> idle;    // idle for the chosen time
    std::function<void()> active;  // input again after idle
    std::function<void(const std::string&)> lost;  // the service went away: the watcher ends
};

class IdleSource {
public:
    virtual ~IdleSource() = default;
    // How --status and the log name it.
    virtual std::string Name() const = 0;
    // The idle time counts from now, as if the user had just touched the keyboard.
    virtual void Restart() = 0;
};

// mutter's org.gnome.Mutter.IdleMonitor on the session bus (GNOME, on Wayland and on X11).
std::unique_ptr<IdleSource> OpenMutterIdle(GDBusConnection* session, unsigned ms, IdleEvents events);
// ext_idle_notifier_v1, else org_kde_kwin_idle, on the compositor of WAYLAND_DISPLAY.
std::unique_ptr<IdleSource> OpenWaylandIdle(unsigned ms, IdleEvents events);
// MIT-SCREEN-SAVER notifications on the X server of DISPLAY; the server's timeout is the chosen
// time while the source lives, and the old one again once it has gone.
std::unique_ptr<IdleSource> OpenX11Idle(unsigned ms, IdleEvents events);

// Whether a service of each kind answers here, without arming anything (--status).
bool MutterIdleAvailable(GDBusConnection* session);
std::string WaylandIdleAvailable();  // the protocol's name, or empty
bool X11IdleAvailable();

// The XScreenSaver daemon on DISPLAY's screen (its version), or empty.
std::string XScreenSaverDaemonVersion();
