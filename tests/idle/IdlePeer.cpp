// The other programs of the idle watcher's tests, in one: a video player that inhibits, a client
// that suspends the X server's saver, a Wayland window with an idle inhibitor, and the desktop
// services the watcher asks (a screen-saver daemon's bus name, Plasma's policy agent, logind,
// GNOME's shield). It does what the lines of a file (a FIFO the test writes) say, one by one,
// and prints "done: LINE" after each, until the file ends:
//   inhibit APP REASON     org.freedesktop.ScreenSaver.Inhibit; prints "cookie N"
//   uninhibit N            its UnInhibit
//   own NAME               holds a bus name
//   x11-suspend 1|0        XScreenSaverSuspend on DISPLAY
//   wayland-inhibit        a window with an idle inhibitor on it; wayland-release takes it away
//   policy-agent 1|0       Plasma's PowerDevil policy agent, holding a screen inhibition or not
//   logind                 logind's manager and session c1 (run with --system); lock: its Lock
//   shield 1|0             GNOME's org.gnome.ScreenSaver ActiveChanged
#include "peer_wayland.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <glib-unix.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {
// Set once in main before the loop starts, so the commands use it unchecked. It is the session
// bus, or the system bus with --system.
GDBusConnection* bus = nullptr;
// Opened by the first x11-suspend and kept until main returns: the X server drops a client's
// suspension when its connection closes, so closing it sooner would undo the command.
Display* display = nullptr;
GMainLoop* loop = nullptr;
// Bytes read from the command file that no newline has ended yet; a read may stop in the middle of
// a line.
std::string pending;
// The one state behind the policy agent: AgentCall answers from it, and the policy-agent command
// signals its changes.
bool agentHeld = false;
// Registration ids from Serve; 0 means not registered.
guint agentObject = 0, logindObject = 0;

constexpr const char* kAgent = "org.kde.Solid.PowerManagement.PolicyAgent";
constexpr const char* kAgentPath = "/org/kde/Solid/PowerManagement/PolicyAgent";
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c1";

// Asks the bus daemon for the name without queueing for it (flag 4). Answer 1 means this
// connection has just become the owner; a name held by another program, or a failed call that
// leaves the answer at 0, gives false.
bool Own(const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 answer = 0;
    if (reply) g_variant_get(reply, "(u)", &answer), g_variant_unref(reply);
    return answer == 1;
}

// Puts an object on the bus whose method calls go to `call`, and returns its id, 0 on failure.
// Just the first interface of the XML is served, and there are no property handlers, so the XML
// should declare methods alone.
guint Serve(const char* path, const char* xml, GDBusInterfaceMethodCallFunc call) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    // The peer lives as long as its objects.
    auto* vtable = new GDBusInterfaceVTable{call, nullptr, nullptr, {}};
    guint id = g_dbus_connection_register_object(bus, path, node->interfaces[0], vtable, nullptr, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the parsed node
    // can go.
    g_dbus_node_info_unref(node);
    return id;
}

// Reads no arguments, so HasInhibition answers the same for each type of inhibition asked about.
// The other branch is ListInhibitions: GDBus itself refuses methods that the registered XML does
// not declare.
void AgentCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
               GDBusMethodInvocation* invocation, gpointer) {
    if (strcmp(method, "HasInhibition") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", agentHeld));
        return;
    }
    GVariantBuilder list;
    // The type is given in full because the list may stay empty, and an empty array has no element
    // to take its type from.
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(ss)"));
    if (agentHeld) g_variant_builder_add(&list, "(ss)", "a player", "playing a film");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ss))", &list));
}

// Serves both GetSessionByPID and GetSession: whatever process or session is asked for, the answer
// is the path that `lock` signals from.
void LogindCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                GDBusMethodInvocation* invocation, gpointer) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
}

// Broadcasts a signal, as no destination is given. The flush makes sure it has left this process
// before "done" is printed, so a test that reads "done" need not wait for the sending.
bool Emit(const char* path, const char* interface, const char* member, GVariant* args) {
    return g_dbus_connection_emit_signal(bus, nullptr, path, interface, member, args, nullptr) &&
           g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

// Runs one command to its end before returning, bus calls included. False, for an unknown word or
// a failed step, becomes the "failed:" line in OnCommands.
bool Do(const std::string& line) {
    char word[64] = "", a[128] = "", b[128] = "";
    // The third field takes the rest of the line with its spaces: "inhibit player playing a film"
    // gives a = "player" and b = "playing a film". Fields left out stay empty, and atoi then reads
    // them as 0.
    if (sscanf(line.c_str(), "%63s %127s %127[^\n]", word, a, b) < 1) return false;
    std::string command = word;
    if (command == "inhibit") {
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                      "org.freedesktop.ScreenSaver", "Inhibit", g_variant_new("(ss)", a, b),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (!reply) return false;
        guint32 cookie = 0;
        g_variant_get(reply, "(u)", &cookie);
        g_variant_unref(reply);
        // Comes out ahead of the "done:" line and is flushed with it; the number is what
        // `uninhibit` takes.
        printf("cookie %u\n", cookie);
        return true;
    }
    if (command == "uninhibit") {
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                      "org.freedesktop.ScreenSaver", "UnInhibit",
                                                      g_variant_new("(u)", (guint32)atoi(a)), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        // A successful call returns a reply even though it carries no values, so the pointer alone
        // tells success; it is compared here, not read.
        return reply != nullptr;
    }
    if (command == "own") return Own(a);
    if (command == "x11-suspend") {
        if (!display) display = XOpenDisplay(nullptr);
        if (!display) return false;
        XScreenSaverSuspend(display, atoi(a) != 0);
        // Waits until the server has handled the request, so the suspension is in force when
        // "done" is printed.
        XSync(display, False);
        return true;
    }
    if (command == "wayland-inhibit") return WaylandInhibit();
    if (command == "wayland-release") return WaylandRelease();
    if (command == "policy-agent") {
        bool was = agentHeld;
        agentHeld = atoi(a) != 0;
        // The object is registered before the name is taken, so whoever sees the name appear can
        // call it at once. Later commands skip both steps.
        if (!agentObject) {
            agentObject = Serve(kAgentPath,
                                "<node><interface name='org.kde.Solid.PowerManagement.PolicyAgent'>"
                                "<method name='HasInhibition'><arg type='u' direction='in'/><arg type='b' direction='out'/></method>"
                                "<method name='ListInhibitions'><arg type='a(ss)' direction='out'/></method>"
                                "</interface></node>",
                                AgentCall);
            if (!Own(kAgent)) return false;
        }
        // Only a change is signalled: a first "policy-agent 0" just brings the agent up, while a
        // first "policy-agent 1" brings it up and also signals.
        if (was == agentHeld) return true;
        GVariantBuilder added, removed;
        g_variant_builder_init(&added, G_VARIANT_TYPE("a(ss)"));
        g_variant_builder_init(&removed, G_VARIANT_TYPE("as"));
        // Going from 0 to 1 sends the player with its reason in the first list and an empty second
        // one; going back sends an empty first list and the player's name alone in the second.
        if (agentHeld)
            g_variant_builder_add(&added, "(ss)", "a player", "playing a film");
        else
            g_variant_builder_add(&removed, "s", "a player");
        return Emit(kAgentPath, kAgent, "InhibitionsChanged", g_variant_new("(a(ss)as)", &added, &removed));
    }
    if (command == "logind") {
        logindObject = Serve("/org/freedesktop/login1",
                                 "<node><interface name='org.freedesktop.login1.Manager'>"
                                 "<method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' direction='out'/></method>"
                                 "<method name='GetSession'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>"
                                 "</interface></node>",
                                 LogindCall);
        return logindObject && Own("org.freedesktop.login1");
    }
    // The signal goes out from the session's path, where no object is registered; a signal needs
    // none. Lock carries no arguments, hence the null.
    if (command == "lock") return Emit(kSessionPath, "org.freedesktop.login1.Session", "Lock", nullptr);
    if (command == "shield") {
        if (!Own("org.gnome.ScreenSaver")) {}
        return Emit("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", g_variant_new("(b)", atoi(a) != 0));
    }
    return false;
}

// Runs on the main loop when the command file has data or is hung up. Commands are carried out
// right here, so they finish in the order written.
gboolean OnCommands(gint fd, GIOCondition, gpointer) {
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    // Zero bytes means that every writer has closed the FIFO: ending the loop lets main clean up
    // and return.
    if (n <= 0) {
        g_main_loop_quit(loop);
        return G_SOURCE_REMOVE;
    }
    pending.append(buffer, (size_t)n);
    // One read may hold several lines or part of one: "own x\nlo" runs "own x" and leaves "lo" to
    // be joined with the next read.
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line.empty()) continue;
        if (Do(line)) {
            printf("done: %s\n", line.c_str());
        } else {
            fprintf(stderr, "chibi-idle-peer: failed: %s\n", line.c_str());
            printf("failed: %s\n", line.c_str());
        }
        // Standard output to a pipe is buffered in blocks; without the flush a test waiting for
        // the answer would not see it.
        fflush(stdout);
    }
    return G_SOURCE_CONTINUE;
}
}  // namespace

int main(int argc, char** argv) {
    bool system = argc == 3 && strcmp(argv[1], "--system") == 0;
    if (argc != 2 && !system) {
        fprintf(stderr, "usage: %s [--system] COMMAND-FILE\n", argv[0]);
        return 2;
    }
    bus = g_bus_get_sync(system ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
        fprintf(stderr, "chibi-idle-peer: no bus\n");
        return 1;
    }
    // Opening a FIFO for reading blocks until a writer opens it, so the peer waits here, already
    // connected to the bus.
    int fd = open(argv[argc - 1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        perror(argv[argc - 1]);
        return 1;
    }
    loop = g_main_loop_new(nullptr, FALSE);
    // A hang-up with no data left calls OnCommands too; its read then returns 0 and ends the loop.
    g_unix_fd_add(fd, (GIOCondition)(G_IO_IN | G_IO_HUP), OnCommands, nullptr);
    WaylandWatch();
    g_main_loop_run(loop);
    if (display) XCloseDisplay(display);
    return 0;
}
