/*
 * Waits in a GLib main loop for an idle source to report idle time and then runs the saver as a
 * child process, one at a time. RunWatcher first gives way to a running screen-saver daemon, then
 * opens the buses and hands them to a Watcher, whose Run does the setup and stays in the loop.
 * Idle events, ended inhibitions, a locking desktop, the child's exit and Unix signals all arrive
 * as callbacks of that loop and share the Watcher's fields. Changes of state are published through
 * the instance lock.
 */
#include "watcher.h"

#include "bus.h"
#include "gnome.h"
#include "idle_source.h"
#include "instance.h"
#include "options.h"
#include "saver.h"

#include <glib-unix.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
class Watcher {
public:
    Watcher(unsigned seconds, GDBusConnection* session, GDBusConnection* system)
        : seconds_(seconds), session_(session), system_(system), loop_(g_main_loop_new(nullptr, FALSE)) {}
    ~Watcher() {
        EndSaver("the watcher ends");
        g_main_loop_unref(loop_);
    }

    int Run(int notifyFd) {
        pid_t holder = 0;
        std::string error;
        // A missing runtime directory only costs the single-instance check, so the watcher goes on
        // without the lock; a lock that cannot be taken ends the run.
        if (RuntimeDir().empty()) {
            g_printerr("chibisaver-idle: XDG_RUNTIME_DIR is not a private directory of this user's: nothing keeps "
                       "a second watcher from starting, and --status does not see this one\n");
        } else if (!lock_.Take(&holder, &error)) {
            if (!error.empty())
                g_printerr("chibisaver-idle: %s\n", error.c_str());
            else
                g_printerr("chibisaver-idle: a watcher runs already (pid %d)\n", (int)holder);
            return 1;
        }
        IdleEvents events{[this] { OnIdle(); }, [this] { OnActive(); },
                          [this](const std::string& why) { OnLost(why); }};
        // The sources count in milliseconds: 300 s becomes 300000. seconds_ must not exceed
        // 4294967, or the product no longer fits 32 bits.
        const unsigned ms = seconds_ * 1000;
        // GNOME first (its shell serves Wayland too, without either idle protocol), then a
        // Wayland compositor, then the X server (XWayland's included only when nothing else answers).
        if (session_) source_ = OpenMutterIdle(session_, ms, events);
        if (!source_) source_ = OpenWaylandIdle(ms, events);
        if (!source_) source_ = OpenX11Idle(ms, events);
        if (!source_) {
            g_printerr("chibisaver-idle: no idle service here: neither GNOME's idle monitor, a Wayland compositor "
                       "with ext-idle-notify or KDE's idle protocol, nor an X server with MIT-SCREEN-SAVER\n");
            return 1;
        }
        // The choice hangs on the text of Name(): the GNOME source's must begin with "GNOME",
        // while "Wayland (" and "X11 (" do not match.
        gnome_ = source_->Name().compare(0, 5, "GNOME") == 0;
        // GNOME's own screensaver proxy serves the inhibitions there (and mutter honours them).
        if (session_ && !gnome_)
            service_ = std::make_unique<ScreenSaverService>(
                session_, ScreenSaverService::Hooks{[this] { OnReleased(); }, [this] { source_->Restart(); },
                                                    [this] { return saver_ > 0; }, [this] { Publish(); }});
        if (session_) {
            desktop_ = std::make_unique<DesktopInhibitions>(session_, [this] { OnDesktopInhibitions(); });
            // The starting state is kept so that an inhibition older than the watcher is still
            // noticed when it ends.
            desktopHeld_ = desktop_->Held();
        }
        lockWatch_ = std::make_unique<LockWatch>(session_, system_, !(service_ && service_->Owned()),
                                                 [this] { EndSaver("the desktop locks its screen"); });
        // GLib delivers these signals as loop callbacks, so Run returns normally and the
        // destructor can end a running saver.
        for (int s : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(s, OnSignal, this);

        g_print("chibisaver-idle: watching through %s: she starts after %s of idle time\n", source_->Name().c_str(),
                TimeText(seconds_).c_str());
        if (service_ && service_->Owned())
            g_print("chibisaver-idle: serving org.freedesktop.ScreenSaver: a player's Inhibit holds her off\n");
        if (gnome_) WarnIfGnomeBlanksFirst(seconds_);
        // Published before the ready line goes out, so that whoever waits on notifyFd finds the
        // status already there.
        Publish();
        if (notifyFd >= 0) {
            std::string ready = "ready " + source_->Name() + "\n";
            if (write(notifyFd, ready.data(), ready.size()) < 0) {}
            close(notifyFd);
        }
        g_main_loop_run(loop_);
        return code_;
    }

private:
    bool Inhibited(std::vector<std::string>* who) {
        bool held = false;
        if (service_ && service_->Inhibited()) {
            held = true;
            if (who) *who = service_->Holders();
        }
        // desktopHeld_ is raised here as well: should this query see the inhibition first,
        // OnDesktopInhibitions still recognises its end as a change.
        if (desktop_ && desktop_->Held(who)) held = desktopHeld_ = true;
        return held;
    }
    void OnIdle() {
        // An idle report may come again while the saver runs; a second child would overwrite the
        // first one's pid.
        if (saver_ > 0) return;
        std::vector<std::string> who;
        if (Inhibited(&who)) {
            g_print("chibisaver-idle: idle, but held off by %s\n", who.empty() ? "the desktop" : who[0].c_str());
            return;
        }
        // Looked up anew at each start, so a saver installed or moved while the watcher runs is
        // found.
        std::string saver = FindSaver(), error;
        if (saver.empty()) {
            g_printerr("chibisaver-idle: cannot start her: no chibisaver beside this program nor on PATH; "
                       "trying again after the next idle time\n");
            return;
        }
        saver_ = StartSaver(saver, &error);
        if (saver_ < 0) {
            // Back from -1 to 0, so that between callbacks saver_ is either 0 or the pid of a
            // child not yet reaped.
            saver_ = 0;
            g_printerr("chibisaver-idle: cannot start %s: %s; trying again after the next idle time\n", saver.c_str(),
                       error.c_str());
            return;
        }
        // Cleared for each run, or a run ended by us would hide a later crash.
        endedByUs_ = false;
        g_print("chibisaver-idle: idle for %s: %s /s started (pid %d)\n", TimeText(seconds_).c_str(), saver.c_str(),
                (int)saver_);
        g_child_watch_add(saver_, OnSaverEnded, this);
        if (service_) service_->EmitActiveChanged(true);
        Publish();
    }
    // Activity does not stop the saver from here: it runs until it exits by itself or EndSaver
    // signals it.
    void OnActive() {}
    // The last of our inhibitions went: the idle time counts from now.
    void OnReleased() { source_->Restart(); }
    void OnDesktopInhibitions() {
        bool held = desktop_->Held();
        // The idle time starts afresh only on the change from held to free, and not while a caller
        // of our own service still holds; the release of that one restarts it through OnReleased.
        if (desktopHeld_ && !held && !(service_ && service_->Inhibited())) source_->Restart();
        desktopHeld_ = held;
        Publish();
    }
    void OnLost(const std::string& why) {
        g_printerr("chibisaver-idle: %s\n", why.c_str());
        code_ = 1;
        // The loop returns only after this callback has, so the source that reported the loss is
        // not destroyed in the middle of its own call.
        g_main_loop_quit(loop_);
    }
    // Only asks the child to end. saver_ stays set until OnSaverEnded has the exit status, which
    // keeps OnIdle from starting another in the meantime.
    void EndSaver(const char* why) {
        if (saver_ <= 0) return;
        g_print("chibisaver-idle: %s: ending her (pid %d)\n", why, (int)saver_);
        endedByUs_ = true;
        kill(saver_, SIGTERM);
    }
    static void OnSaverEnded(GPid pid, gint status, gpointer data) {
        auto* self = static_cast<Watcher*>(data);
        g_spawn_close_pid(pid);
        if (pid != self->saver_) return;
        self->saver_ = 0;
        // Three endings: a non-zero exit is a failure, a signal is one only if EndSaver did not
        // send its own, and the rest is normal. After our SIGTERM a saver that dies of it counts
        // as normal, but one that catches it and exits with 1 is reported as failed.
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            g_printerr("chibisaver-idle: the saver failed (exit status %d); trying again after the next idle time\n",
                       WEXITSTATUS(status));
        else if (WIFSIGNALED(status) && !self->endedByUs_)
            g_printerr("chibisaver-idle: the saver was killed by signal %d; trying again after the next idle time\n",
                       WTERMSIG(status));
        else
            g_print("chibisaver-idle: she has ended; waiting for the next idle time\n");
        if (self->service_) self->service_->EmitActiveChanged(false);
        self->Publish();
    }
    static gboolean OnSignal(gpointer data) {
        g_main_loop_quit(static_cast<Watcher*>(data)->loop_);
        // The handler stays installed: a second SIGTERM during the clean-up would otherwise kill
        // the process by default action.
        return G_SOURCE_CONTINUE;
    }
    // Needs source_, so it may run only once a source is open. The lines begin like "after 300",
    // "source X11 (MIT-SCREEN-SAVER)", "saver waiting".
    void Publish() {
        std::vector<std::string> lines = {"after " + std::to_string(seconds_), "source " + source_->Name(),
                                          std::string("saver ") + (saver_ > 0 ? "shown" : "waiting")};
        if (service_ && service_->Owned()) lines.push_back("serves org.freedesktop.ScreenSaver");
        if (service_)
            for (const std::string& who : service_->Holders()) lines.push_back("inhibit " + who);
        lock_.Publish(lines);
    }

    unsigned seconds_;
    GDBusConnection* session_;
    GDBusConnection* system_;
    GMainLoop* loop_;
    InstanceLock lock_;
    // Members are destroyed in reverse order, so lockWatch_, desktop_ and service_, whose
    // callbacks reach into the watcher, go before source_, and lock_ goes last.
    std::unique_ptr<IdleSource> source_;
    std::unique_ptr<ScreenSaverService> service_;
    std::unique_ptr<DesktopInhibitions> desktop_;
    std::unique_ptr<LockWatch> lockWatch_;
    bool gnome_ = false, desktopHeld_ = false, endedByUs_ = false;
    pid_t saver_ = 0;
    int code_ = 0;
};
}  // namespace

std::string DaemonInCharge() {
    std::string version = XScreenSaverDaemonVersion();
    if (!version.empty()) return "XScreenSaver " + version;
    GDBusConnection* session = OpenSessionBus();
    std::string daemon = session ? DaemonOnBus(session) : "";
    if (session) g_object_unref(session);
    return daemon;
}

int RunWatcher(unsigned seconds, int notifyFd) {
    std::string daemon = DaemonInCharge();
    if (!daemon.empty()) {
        g_print("chibisaver-idle: %s runs here and is in charge: choose chibisaver in its settings; "
                "nothing to watch\n", daemon.c_str());
        // Closed without a ready line, so a reader gets end of file instead of waiting on.
        if (notifyFd >= 0) close(notifyFd);
        return 0;
    }
    GDBusConnection* session = OpenSessionBus();
    GDBusConnection* system = OpenSystemBus();
    int code;
    {
        // The inner scope destroys the watcher before the buses are released, since it keeps plain
        // pointers to them.
        Watcher watcher(seconds, session, system);
        code = watcher.Run(notifyFd);
    }
    if (system) g_object_unref(system);
    if (session) g_object_unref(session);
    return code;
}
