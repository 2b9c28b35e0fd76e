// chibisaver-idle: starts the chibisaver screen saver when the session has been idle, on the
// desktops that start no saver themselves (GNOME, Plasma, wlroots compositors, bare X11).
#include "autostart.h"
#include "bus.h"
#include "gnome.h"
#include "idle_source.h"
#include "instance.h"
#include "options.h"
#include "saver.h"
#include "watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed on to the watcher that StartDetached() spawns, which needs the same XDG_RUNTIME_DIR to
// find the same lock file, and WAYLAND_DISPLAY or DISPLAY to reach the same session.
extern char** environ;

namespace {
// The source a watcher would use here, as the watcher tries them.
std::string WouldUse(GDBusConnection* session) {
    // The first service that answers wins. GNOME's text is the one MutterIdle::Name() gives, and
    // X11 comes last because an X server can answer inside a Wayland session too.
    if (MutterIdleAvailable(session)) return "GNOME (org.gnome.Mutter.IdleMonitor)";
    std::string wayland = WaylandIdleAvailable();
    if (!wayland.empty()) return "Wayland (" + wayland + ")";
    if (X11IdleAvailable()) return "X11 (MIT-SCREEN-SAVER)";
    return "";
}

// Needs a RuntimeDir() that is not empty, else the path would lie in the root directory; Enable()
// checks that before it starts a watcher.
std::string LogPath() { return RuntimeDir() + "/chibisaver-idle.log"; }

// Starts a watcher in the background, in a session of its own, its output in the log; true once
// it says it watches, with its source in `source`.
bool StartDetached(unsigned seconds, std::string* source) {
    // The child reports through a pipe: it gets the write end as descriptor 3 and is told so with
    // --notify-fd. Text that begins with "ready " means success, and anything else, or nothing,
    // counts as a failed start.
    std::string self = OwnExecutable(), log = LogPath();
    int ready[2];
    if (self.empty() || pipe2(ready, O_CLOEXEC) != 0) return false;
    // O_TRUNC starts the log afresh, so what is copied to stderr after a failure comes from this
    // start alone.
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        fprintf(stderr, "chibisaver-idle: cannot write %s: %s\n", log.c_str(), strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The actions run in the child in this order. Both pipe ends and the log are close-on-exec,
    // but the copies dup2 makes at 1, 2 and 3 are not, so these are what the new program keeps.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, out, 1);
    posix_spawn_file_actions_adddup2(&files, out, 2);
    posix_spawn_file_actions_adddup2(&files, ready[1], 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own takes the watcher off this terminal, so closing the terminal does not
    // hang it up.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // Must be text that ParseTime() reads back to the same number: 300 becomes "5" and 90 becomes
    // "90s".
    std::string after = TimeArgument(seconds);
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--after"), const_cast<char*>(after.c_str()),
                    const_cast<char*>("--notify-fd"), const_cast<char*>("3"), nullptr};
    pid_t pid = -1;
    // posix_spawn() returns the error number itself, which is why strerror() below takes code and
    // not errno.
    int code = posix_spawn(&pid, self.c_str(), &files, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    close(out);
    // Our copy of the write end has to go, or read() below would never see the end of the pipe
    // when the child closes its own.
    close(ready[1]);
    if (code != 0) {
        close(ready[0]);
        fprintf(stderr, "chibisaver-idle: cannot start %s: %s\n", self.c_str(), strerror(code));
        return false;
    }
    std::string said;
    char buffer[256];
    struct pollfd p = {ready[0], POLLIN, 0};
    // Reads until the child closes the pipe or 30 s pass without a word. A "ready" line alone does
    // not end the loop, so the watcher should close its end once it has written.
    while (poll(&p, 1, 30000) > 0) {
        ssize_t n = read(ready[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, (size_t)n);
    }
    close(ready[0]);
    // The source is what lies between "ready " and the line's end: in "ready X11\n" the newline is
    // at 9, and 9 - 6 leaves the 3 characters "X11".
    if (said.compare(0, 6, "ready ") == 0) {
        *source = said.substr(6, said.find('\n') - 6);
        return true;
    }
    // It ended before it watched: what it said is in its log.
    int status = 0;
    // Once the child has ended, all it wrote is in the log, so the copy below is complete.
    waitpid(pid, &status, 0);
    FILE* text = fopen(log.c_str(), "r");
    if (text) {
        while (fgets(buffer, sizeof buffer, text)) fputs(buffer, stderr);
        fclose(text);
    }
    return false;
}

int Enable(unsigned seconds) {
    std::string daemon = DaemonInCharge();
    // A daemon in charge is no failure: nothing is started or written, and the exit code is 0.
    if (!daemon.empty()) {
        printf("chibisaver-idle: %s runs here and is in charge: choose chibisaver in its settings; nothing enabled\n",
               daemon.c_str());
        return 0;
    }
    if (RuntimeDir().empty()) {
        fprintf(stderr, "chibisaver-idle: XDG_RUNTIME_DIR is not a private directory of this user's: cannot "
                        "keep one watcher\n");
        return 1;
    }
    RunningWatcher running;
    std::string source, error;
    // A watcher with the same idle time is kept. For another time it is stopped and a new one
    // started, as the time is fixed on the watcher's command line.
    if (FindRunningWatcher(&running) && running.Value("after") == std::to_string(seconds)) {
        source = running.Value("source");
        printf("chibisaver-idle: the watcher runs already (pid %d)\n", (int)running.pid);
    } else {
        // The pid is still 0 when no watcher was found. The old one must be gone before the next
        // starts, because InstanceLock::Take() does not wait for the lock.
        if (running.pid && !StopWatcher(running, &error)) {
            fprintf(stderr, "chibisaver-idle: %s\n", error.c_str());
            return 1;
        }
        if (!StartDetached(seconds, &source)) {
            fprintf(stderr, "chibisaver-idle: the watcher did not start; nothing enabled\n");
            return 1;
        }
    }
    // Written only when a watcher runs, so a failed start leaves no new entry for the next login.
    // An existing watcher gets here too, which restores an entry that was removed.
    if (!WriteAutostartEntry(OwnExecutable(), seconds, &error)) {
        fprintf(stderr, "chibisaver-idle: %s\n", error.c_str());
        return 1;
    }
    printf("chibisaver-idle: on: she starts after %s of idle time, watched through %s; at every login too (%s)\n",
           TimeText(seconds).c_str(), source.c_str(), AutostartPath().c_str());
    if (source.compare(0, 5, "GNOME") == 0) {
        WarnIfGnomeBlanksFirst(seconds);
        // GNOME lets a program see the desktop only once its user has said yes, in its own dialog.
        printf("chibisaver-idle: GNOME may ask whether applications may take screenshots: she needs that to walk "
               "over the desktop's picture (without it, over black)\n");
        fflush(stdout);
        GDBusConnection* session = OpenSessionBus();
        bool allowed = AskGnomeScreenshotPermission(session);
        if (session) g_object_unref(session);
        // A refusal changes only the message: the watcher stays on, and the result is still 0.
        printf("chibisaver-idle: %s\n", allowed ? "she may take the desktop's picture"
                                                : "no screenshots allowed: she walks over black");
    }
    return 0;
}

int Disable() {
    RunningWatcher running;
    std::string error;
    bool stopped = false;
    if (FindRunningWatcher(&running)) {
        // When the watcher cannot be stopped, the autostart entry stays as well, so a failed
        // --disable changes nothing at login.
        if (!StopWatcher(running, &error)) {
            fprintf(stderr, "chibisaver-idle: %s\n", error.c_str());
            return 1;
        }
        stopped = true;
    }
    // Done even if no watcher was found, for an entry can outlive its watcher.
    bool removed = RemoveAutostartEntry();
    if (stopped) printf("chibisaver-idle: the watcher (pid %d) has stopped\n", (int)running.pid);
    if (removed) printf("chibisaver-idle: removed %s\n", AutostartPath().c_str());
    if (!stopped && !removed) printf("chibisaver-idle: was not on\n");
    return 0;
}

int Status() {
    std::string daemon = DaemonInCharge();
    if (!daemon.empty()) printf("%s runs here and is in charge: it starts her itself\n", daemon.c_str());
    GDBusConnection* session = OpenSessionBus();
    RunningWatcher running;
    std::vector<std::string> holders;
    bool runs = FindRunningWatcher(&running);
    if (runs) {
        // The state holds plain seconds, so "after 300" is printed as "5 minutes".
        unsigned seconds = (unsigned)atoi(running.Value("after").c_str());
        printf("watcher: runs (pid %d), through %s, after %s; she is %s\n", (int)running.pid,
               running.Value("source").c_str(), TimeText(seconds).c_str(),
               running.Value("saver") == "shown" ? "shown now" : "not shown");
        // The watcher's own list of holders: "inhibit app: reason" loses its first 8 characters
        // and becomes "app: reason".
        for (const std::string& line : running.state)
            if (line.compare(0, 8, "inhibit ") == 0) holders.push_back(line.substr(8));
    } else {
        // Probed only when no watcher runs; a running one has published the source it really uses.
        std::string source = WouldUse(session);
        printf("watcher: not running; it would watch through %s\n", source.empty() ? "nothing (no idle service here)"
                                                                                    : source.c_str());
    }
    std::string exec = AutostartExec();
    if (exec.empty())
        printf("at login: no\n");
    else
        printf("at login: yes (%s: %s)\n", AutostartPath().c_str(), exec.c_str());
    // The callback is empty because a status report wants the present state, not news of changes.
    DesktopInhibitions desktop(session, [] {});
    desktop.Held(&holders);
    if (GnomeSessionInhibited(session)) holders.push_back("an inhibitor of the GNOME session");
    if (holders.empty())
        printf("inhibited: no (as far as the bus knows: a Wayland client's idle inhibitor and an X client's "
               "XScreenSaverSuspend are the compositor's and the X server's to know)\n");
    for (const std::string& who : holders) printf("inhibited: by %s\n", who.c_str());
    if (runs && running.Value("source").compare(0, 5, "GNOME") == 0)
        WarnIfGnomeBlanksFirst((unsigned)atoi(running.Value("after").c_str()));
    if (session) g_object_unref(session);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    // Line by line even into a file: a detached watcher's stdout is the log, where full buffering
    // would hold lines back. It has to come before the first output.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "chibisaver-idle: %s\n%s", error.c_str(), kUsage);
        // 2 is for a bad command line; Enable() and Disable() return 1 when the work itself fails.
        return 2;
    }
    // A write to a pipe whose reader has gone, such as StartDetached() after its wait, then fails
    // with EPIPE instead of killing the watcher.
    signal(SIGPIPE, SIG_IGN);
    switch (options.mode) {
        case Mode::Help: fputs(kUsage, stdout); return 0;
        case Mode::Version: printf("chibisaver-idle %s\n", CHIBI_VERSION); return 0;
        case Mode::Enable: return Enable(options.seconds);
        case Mode::Disable: return Disable();
        case Mode::Status: return Status();
        case Mode::Watch: break;
    }
    return RunWatcher(options.seconds, options.notifyFd);
}
