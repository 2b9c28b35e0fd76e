// The desktop portal's answers, as a portal on a private session bus gives them: which are taken
// as the desktop's picture, which file is removed afterwards, and that nothing (a FIFO, a bus that
// never answers, a late answer, a huge picture) holds the saver past the portal's limit.
#include "platform/posix/backend/wayland/wayland_display.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Uri(const std::string& path) {
    gchar* u = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string s = u;
    g_free(u);
    return s;
}

// What the portal does with the next request.
struct Behaviour {
    int replyAfterMs = 0;   // the method's reply
    int answerAfterMs = 0;  // the Response signal, from the request; -1: never
    guint32 response = 0;
    std::function<std::string()> file;  // makes the answer's file, as the answer goes out
};

// org.freedesktop.portal.Desktop's Screenshot on a bus of its own (GTestDBus), served from a
// thread of its own, with the permission store that keeps the user's answer about screenshots.
class FakePortal {
public:
    FakePortal() {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);  // and DBUS_SESSION_BUS_ADDRESS names it
        address_ = g_test_dbus_get_bus_address(bus_);
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::promise<void> ready;
        thread_ = std::thread([this, &ready] {
            g_main_context_push_thread_default(context_);
            Serve();
            ready.set_value();
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
        ready.get_future().wait();
    }
    ~FakePortal() {
        g_main_loop_quit(loop_);
        thread_.join();
        if (connection_) g_object_unref(connection_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }
    const std::string& address() const { return address_; }
    void Next(Behaviour b) {
        std::lock_guard<std::mutex> lock(mutex_);
        next_ = std::move(b);
    }
    // The user's answer in the store: "yes", "no", or none at all (empty).
    void Stored(std::string answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        stored_ = std::move(answer);
    }
    int requests() const { return requests_; }
    // Waits until the portal has done all it was to do (a late answer's file is written).
    void Settle() {
        for (int i = 0; i < 100 && pending_; ++i) usleep(100 * 1000);
    }

private:
    void Serve() {
        connection_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        static const char xml[] =
            "<node><interface name='org.freedesktop.portal.Screenshot'><method name='Screenshot'>"
            "<arg type='s' direction='in'/><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/>"
            "</method></interface></node>";
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {Call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable,
                                          this, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        static const char storeXml[] =
            "<node><interface name='org.freedesktop.impl.portal.PermissionStore'><method name='Lookup'>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='a{sas}' direction='out'/><arg type='v' direction='out'/>"
            "</method></interface></node>";
        info = g_dbus_node_info_new_for_xml(storeXml, nullptr);
        static const GDBusInterfaceVTable storeVtable = {Lookup, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_, "/org/freedesktop/impl/portal/PermissionStore",
                                          info->interfaces[0], &storeVtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        for (const char* name : {"org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.PermissionStore"}) {
            GVariant* owned = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", name, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (owned) g_variant_unref(owned);
        }
    }

    // The store's table "screenshot", entry "screenshot": programs outside a sandbox are app "".
    static void Lookup(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer data) {
        auto* portal = static_cast<FakePortal*>(data);
        std::string stored;
        {
            std::lock_guard<std::mutex> lock(portal->mutex_);
            stored = portal->stored_;
        }
        if (stored.empty()) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "none");
            return;
        }
        GVariantBuilder apps;
        g_variant_builder_init(&apps, G_VARIANT_TYPE("a{sas}"));
        const gchar* words[] = {stored.c_str(), nullptr};
        g_variant_builder_add(&apps, "{s^as}", "", words);
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(a{sas}v)", &apps, g_variant_new_byte(0)));
    }

    struct Pending {
        FakePortal* portal;
        GDBusMethodInvocation* invocation;
        std::string sender, path;
        Behaviour b;
    };
    static void Call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* portal = static_cast<FakePortal*>(data);
        ++portal->requests_;
        GVariant* options = g_variant_get_child_value(parameters, 1);
        const gchar* token = "t";
        g_variant_lookup(options, "handle_token", "&s", &token);
        std::string name = sender + 1;
        for (char& c : name)
            if (c == '.') c = '_';
        auto* p = new Pending{portal, invocation, sender,
                              std::string("/org/freedesktop/portal/desktop/request/") + name + "/" + token, {}};
        g_variant_unref(options);
        {
            std::lock_guard<std::mutex> lock(portal->mutex_);
            p->b = portal->next_;
        }
        portal->pending_ = true;
        Later(p->b.replyAfterMs, [p] {
            g_dbus_method_invocation_return_value(p->invocation, g_variant_new("(o)", p->path.c_str()));
        });
        if (p->b.answerAfterMs < 0) {
            portal->pending_ = false;
            Later(p->b.replyAfterMs + 1, [p] { delete p; });
            return;
        }
        Later(p->b.answerAfterMs, [p] {
            GVariantBuilder results;
            g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(Uri(p->b.file()).c_str()));
            g_dbus_connection_emit_signal(p->portal->connection_, p->sender.c_str(), p->path.c_str(),
                                          "org.freedesktop.portal.Request", "Response",
                                          g_variant_new("(ua{sv})", p->b.response, &results), nullptr);
            g_dbus_connection_flush_sync(p->portal->connection_, nullptr, nullptr);
            p->portal->pending_ = false;
            delete p;
        });
    }
    // Runs `f` on the portal's thread after `ms`.
    static void Later(int ms, std::function<void()> f) {
        auto* copy = new std::function<void()>(std::move(f));
        GSource* s = g_timeout_source_new((guint)ms);
        g_source_set_callback(
            s,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            copy, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        g_source_attach(s, g_main_context_get_thread_default());
        g_source_unref(s);
    }

    GTestDBus* bus_ = nullptr;
    std::string address_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    Behaviour next_;
    std::string stored_ = "yes";
    std::atomic<bool> pending_{false};
    std::atomic<int> requests_{0};
};

// Two outputs side by side, 4 × 2 device pixels each, the second of scale 2.
std::vector<WaylandOutput> Outputs() {
    std::vector<WaylandOutput> outputs(2);
    outputs[0].width = 4, outputs[0].height = 2, outputs[0].modeWidth = 4, outputs[0].modeHeight = 2;
    outputs[1].x = 4, outputs[1].width = 2, outputs[1].height = 1, outputs[1].modeWidth = 4,
    outputs[1].modeHeight = 2, outputs[1].scale = 2, outputs[1].logical = true;
    int w, h;
    WaylandLayOutputs(&outputs, &w, &h);
    return outputs;
}

// A PNG of `width` × `height`, red on the left half, blue on the right.
void WritePng(const std::string& path, int width, int height) {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guint8* bytes = gdk_pixbuf_get_pixels(p);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            guint8* px = bytes + y * gdk_pixbuf_get_rowstride(p) + x * 3;
            px[0] = x < width / 2 ? 0xFF : 0, px[1] = 0, px[2] = x < width / 2 ? 0 : 0xFF;
        }
    ASSERT_TRUE(gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(p);
}

// A valid PNG of 20000 × 20000 pixels, one bit each, in some 50 KB: small on disk, gigabytes once
// decoded.
void WriteHugePng(const std::string& path) {
    const uint32_t side = 20000;
    std::string png("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char* type, const std::string& data) {
        auto be = [](uint32_t v) { return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}; };
        std::string body = std::string(type, 4) + data;
        png += be((uint32_t)data.size()) + body + be((uint32_t)crc32(0, (const Bytef*)body.data(), (uInt)body.size()));
    };
    std::string header;
    for (uint32_t v : {side, side})
        header += std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    header += std::string("\x01\x00\x00\x00\x00", 5);  // one bit of grey, no interlace
    chunk("IHDR", header);
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<Bytef> row(1 + side / 8, 0), out(1 << 16);
    std::string idat;
    for (uint32_t y = 0; y <= side; ++y) {
        z.next_in = row.data();
        z.avail_in = y < side ? (uInt)row.size() : 0;
        do {
            z.next_out = out.data();
            z.avail_out = (uInt)out.size();
            deflate(&z, y < side ? Z_NO_FLUSH : Z_FINISH);
            idat.append((const char*)out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IDAT", idat);
    chunk("IEND", "");
    g_file_set_contents(path.c_str(), png.data(), (gssize)png.size(), nullptr);
}

void SetTime(const std::string& path, time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

struct PortalCase {
    const char* name;
    // Makes the answer's file from PATH (in the temporary folder, a screenshot's place) as the
    // portal answers; returns the path the answer names.
    std::function<std::string(const std::string& path)> make;
    int replyAfterMs, answerAfterMs;
    guint32 response;
    bool shown;  // the picture is the desktop's
    bool kept;   // the file is still there
};

TEST(WaylandPortal, EachAnswerIsTakenOrRefusedWithinTheLimitAndOnlyItsOwnPictureIsRemoved) {
    FakePortal portal;
    const std::string folder = g_get_tmp_dir();
    const std::string elsewhere = folder + "/chibi-portal-" + std::to_string(getpid());
    mkdir(elsewhere.c_str(), 0700);
    // A picture written in the request's own second, at the start of it.
    auto png = [](const std::string& p) {
        WritePng(p, 12, 2);
        SetTime(p, time(nullptr));
        return p;
    };
    const PortalCase cases[] = {
        {"a PNG written now: shown, removed", png, 0, 50, 0, true, false},
        {"a PNG written before the request: shown, kept",
         [](const std::string& p) {
             WritePng(p, 12, 2);
             SetTime(p, time(nullptr) - 60);
             return p;
         },
         0, 50, 0, true, true},
        {"a PNG outside a screenshot's place: shown, kept",
         [&](const std::string& p) { return png(elsewhere + p.substr(p.rfind('/'))); }, 0, 50, 0, true, true},
        {"a text file the user just wrote: not shown, kept",
         [](const std::string& p) {
             g_file_set_contents(p.c_str(), "my notes\n", -1, nullptr);
             return p;
         },
         0, 50, 0, false, true},
        {"a FIFO: not waited for, kept",
         [](const std::string& p) {
             mkfifo(p.c_str(), 0600);
             return p;
         },
         0, 50, 0, false, true},
        {"a link to a PNG: not followed, kept",
         [&](const std::string& p) {
             png(p + ".target");
             symlink((p + ".target").c_str(), p.c_str());
             return p;
         },
         0, 50, 0, false, true},
        {"a 20000 x 20000 PNG: refused from its header, kept",
         [](const std::string& p) {
             WriteHugePng(p);
             return p;
         },
         0, 50, 0, false, true},
        {"the request cancelled", png, 0, 50, 1, false, true},
        // The limit runs from the request, not from the portal's reply to it.
        {"an answer after the limit, the reply late within it: black", png, 2000, 4500, 0, false, true},
        {"no answer", png, 0, -1, 0, false, true},
    };
    int n = 0;
    for (const PortalCase& c : cases) {
        const std::string path = folder + "/chibi-portal-" + std::to_string(getpid()) + "-" + std::to_string(n++) + ".png";
        std::string named;
        Behaviour b;
        b.replyAfterMs = c.replyAfterMs;
        b.answerAfterMs = c.answerAfterMs;
        b.response = c.response;
        b.file = [&c, &named, path] { return named = c.make(path); };
        portal.Next(b);
        // A new second first: the request and the picture share one.
        usleep((useconds_t)(1000000 - g_get_real_time() % 1000000 + 20000));
        std::vector<WaylandOutput> outputs = Outputs();
        std::vector<uint32_t> screen(16, 0x777777);
        SurfaceView view{8, 2, 8, screen.data()};
        const bool shown = WaylandPortalSnapshot(outputs, view);
        portal.Settle();
        EXPECT_EQ(shown, c.shown) << c.name;
        if (shown) {
            // The first output gets the left part of the picture, the second the right part at
            // its own density.
            EXPECT_EQ(screen[0], 0xFF0000u) << c.name;
            EXPECT_EQ(screen[7], 0x0000FFu) << c.name;
        } else {
            EXPECT_EQ(screen, std::vector<uint32_t>(16, 0x777777)) << c.name;
        }
        if (!named.empty()) {
            EXPECT_EQ(Exists(named), c.kept) << c.name;
            unlink(named.c_str());
            unlink((named + ".target").c_str());
        }
    }
    rmdir(elsewhere.c_str());
}

// Without the user's yes in the store the portal would put its question over the saver, where it
// holds the keyboard: no request is made, and she shows over black.
TEST(WaylandPortal, WithoutTheUsersYesNothingIsAsked) {
    FakePortal portal;
    const std::string path = std::string(g_get_tmp_dir()) + "/chibi-portal-unasked-" + std::to_string(getpid()) + ".png";
    for (const char* stored : {"", "no"}) {
        SCOPED_TRACE(std::string("stored: '") + stored + "'");
        portal.Stored(stored);
        Behaviour b;
        b.answerAfterMs = 50;
        b.file = [path] {
            WritePng(path, 12, 2);
            return path;
        };
        portal.Next(b);
        std::vector<WaylandOutput> outputs = Outputs();
        std::vector<uint32_t> screen(16, 0x777777);
        SurfaceView view{8, 2, 8, screen.data()};
        EXPECT_FALSE(WaylandPortalSnapshot(outputs, view));
        EXPECT_EQ(screen, std::vector<uint32_t>(16, 0x777777));
        EXPECT_EQ(portal.requests(), 0);
    }
    unlink(path.c_str());
}

// A session bus whose socket takes connections and never answers (its daemon stopped): the saver
// gives up within the limit and shows over black.
TEST(WaylandPortal, ABusThatNeverAnswersIsGivenUpOn) {
    char folder[] = "/tmp/chibi-bus-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string socketPath = std::string(folder) + "/bus";
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    const char* before = getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = before ? before : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socketPath).c_str(), 1);
    std::vector<WaylandOutput> outputs = Outputs();
    std::vector<uint32_t> screen(16, 0x777777);
    SurfaceView view{8, 2, 8, screen.data()};
    EXPECT_FALSE(WaylandPortalSnapshot(outputs, view));
    EXPECT_EQ(screen, std::vector<uint32_t>(16, 0x777777));
    if (before) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    close(listener);
    unlink(socketPath.c_str());
    rmdir(folder);
}

}  // namespace
