// The session's D-Bus side of the watcher: who else is in charge, who inhibits, and when the
// desktop locks. Every call here names its peer and waits a few seconds at most.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The session bus, or null: never one started for us through X11 (a bus of our own would
// outlive us and have nobody on it).
GDBusConnection* OpenSessionBus();
GDBusConnection* OpenSystemBus();
bool NameHasOwner(GDBusConnection* bus, const char* name);

// A screen-saver daemon that starts savers itself (MATE's, Xfce's), by its bus name; or empty.
std::string DaemonOnBus(GDBusConnection* session);

// Inhibitions that reach neither the compositor's idle notifications nor us: on Plasma the
// session's org.freedesktop.ScreenSaver (ksmserver) hands them to PowerDevil, whose policy agent
// knows them. `changed` is called whenever the agent says its inhibitions changed.
class DesktopInhibitions {
public:
    DesktopInhibitions(GDBusConnection* session, std::function<void()> changed);
    ~DesktopInhibitions();
    // Whether one is held now; what holds it in `who` ("app: reason" each).
    bool Held(std::vector<std::string>* who = nullptr) const;

private:
    static void OnChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer);
    GDBusConnection* bus_;
    std::function<void()> changed_;
    std::vector<guint> subscriptions_;
};

// The desktop locks or blanks its screen: GNOME's shield (org.gnome.ScreenSaver ActiveChanged),
// another owner's org.freedesktop.ScreenSaver ActiveChanged (Plasma's locker), logind's Lock on
// this session.
class LockWatch {
public:
    LockWatch(GDBusConnection* session, GDBusConnection* system, bool watchFreedesktop, std::function<void()> locked);
    ~LockWatch();

private:
    static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer);
    GDBusConnection* session_;
    GDBusConnection* system_;
    std::function<void()> locked_;
    std::vector<guint> sessionSubscriptions_, systemSubscriptions_;
};

// org.freedesktop.ScreenSaver of our own, where nobody else serves it (sway, bare X11): a video
// player's Inhibit holds her off until its UnInhibit, or until the caller leaves the bus.
class ScreenSaverService {
public:
    struct Hooks {
        std::function<void()> released;   // the last inhibition went
        std::function<void()> activity;   // SimulateUserActivity
        std::function<bool()> active;     // GetActive: she is shown
        std::function<void()> changed;    // any inhibition came or went
    };
    ScreenSaverService(GDBusConnection* session, Hooks hooks);
    ~ScreenSaverService();
    bool Owned() const { return owned_; }
    bool Inhibited() const { return !inhibitions_.empty(); }
    std::vector<std::string> Holders() const;
    void EmitActiveChanged(bool active);

private:
    struct Inhibition {
        std::string caller, app, reason;
    };
    static void OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
    static void OnVanished(GDBusConnection*, const gchar* name, gpointer data);
    void Drop(const std::string& caller, guint32 cookie);

    GDBusConnection* bus_;
    Hooks hooks_;
    bool owned_ = false;
    guint ownership_ = 0;
    std::vector<guint> objects_;
    std::map<guint32, Inhibition> inhibitions_;
    std::map<std::string, guint> callerWatches_;
    guint32 nextCookie_ = 1;
};
