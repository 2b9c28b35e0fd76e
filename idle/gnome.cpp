#include "gnome.h"

#include "options.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {
// The user answers GNOME's question: time for that, but not for ever. The portal itself gives up
// on its question after the bus's default 25 s and sends no response then; a little beyond that,
// the permission store is what tells the user's answer.
constexpr guint kAnswerTimeoutMs = 30000;

struct Answer {
    bool done = false, timedOut = false;
    guint32 response = 2;
    std::string uri;
};

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &answer->response, &results);
    const gchar* uri = nullptr;
    if (g_variant_lookup(results, "uri", "&s", &uri) && uri) answer->uri = uri;
    g_variant_unref(results);
    answer->done = true;
}

gboolean OnTimeout(gpointer data) {
    static_cast<Answer*>(data)->done = static_cast<Answer*>(data)->timedOut = true;
    return G_SOURCE_REMOVE;
}

// The portal keeps its screenshot among the user's pictures; this one was only the question. Only
// a PNG there, the user's own and written since the request, is that screenshot: whatever else the
// answer names stays, as the saver's own requests leave it.
void ForgetPicture(const std::string& uri, time_t asked) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!path) return;
    const gchar* special = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    const std::string pictures = special ? special : std::string(g_get_home_dir()) + "/Pictures";
    gchar* folder = g_path_get_dirname(path);
    const bool place = pictures == folder || pictures + "/Screenshots" == folder;
    g_free(folder);
    struct stat st;
    if (place && g_str_has_suffix(path, ".png") && lstat(path, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == getuid() && st.st_mtime >= asked)
        unlink(path);
    g_free(path);
}

// The user's stored answer for screenshots by programs outside a sandbox: 1 yes, 0 no, -1 none.
int StoredScreenshotAnswer(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
        "org.freedesktop.impl.portal.PermissionStore", "Lookup", g_variant_new("(ss)", "screenshot", "screenshot"),
        G_VARIANT_TYPE("(a{sas}v)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
    if (!reply) return -1;
    int stored = -1;
    GVariant* apps = g_variant_get_child_value(reply, 0);
    const gchar** values = nullptr;
    if (g_variant_lookup(apps, "", "^a&s", &values) && values) {
        if (values[0]) stored = g_strcmp0(values[0], "yes") == 0 ? 1 : 0;
        g_free(values);
    }
    g_variant_unref(apps);
    g_variant_unref(reply);
    return stored;
}
}  // namespace

unsigned GnomeIdleDelay() {
    GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
    GSettingsSchema* schema = schemas ? g_settings_schema_source_lookup(schemas, "org.gnome.desktop.session", TRUE) : nullptr;
    if (!schema) return 0;
    bool has = g_settings_schema_has_key(schema, "idle-delay");
    g_settings_schema_unref(schema);
    if (!has) return 0;
    GSettings* settings = g_settings_new("org.gnome.desktop.session");
    unsigned delay = g_settings_get_uint(settings, "idle-delay");
    g_object_unref(settings);
    return delay;
}

void WarnIfGnomeBlanksFirst(unsigned seconds) {
    unsigned delay = GnomeIdleDelay();
    // At the same time as hers, GNOME's shield comes as she does and ends her at once.
    if (delay == 0 || delay > seconds) return;
    g_printerr("chibisaver-idle: warning: GNOME blanks the screen after %s (Settings, Power, Screen Blank), no "
               "later than she starts (after %s): set Screen Blank longer than her time, or to Never\n",
               TimeText(delay).c_str(), TimeText(seconds).c_str());
}

bool GnomeSessionInhibited(GDBusConnection* session) {
    if (!session) return false;
    // gnome-session's flags: 8 is "idle".
    GVariant* reply = g_dbus_connection_call_sync(session, "org.gnome.SessionManager", "/org/gnome/SessionManager",
                                                  "org.gnome.SessionManager", "IsInhibited", g_variant_new("(u)", 8u),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 3000, nullptr,
                                                  nullptr);
    gboolean held = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &held);
        g_variant_unref(reply);
    }
    return held;
}

bool AskGnomeScreenshotPermission(GDBusConnection* bus) {
    if (!bus) return false;
    const time_t asked = time(nullptr);
    // The answer comes on a request object named after our bus name and a token of ours; we
    // listen there before asking.
    std::string sender = g_dbus_connection_get_unique_name(bus) ? g_dbus_connection_get_unique_name(bus) + 1 : "";
    for (char& c : sender)
        if (c == '.') c = '_';
    std::string token = "chibisaveridle" + std::to_string(getpid());
    std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    Answer answer;
    guint subscription = g_dbus_connection_signal_subscribe(bus, "org.freedesktop.portal.Desktop",
                                                            "org.freedesktop.portal.Request", "Response", path.c_str(),
                                                            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &answer, nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // Not the portal's own dialog: the saver's later requests are not interactive either, and
    // this one is what makes GNOME ask its question about exactly those.
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Screenshot",
        "Screenshot", g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        (gint)kAnswerTimeoutMs, nullptr, nullptr);
    if (reply) {
        g_variant_unref(reply);
        guint timeout = g_timeout_add(kAnswerTimeoutMs, OnTimeout, &answer);
        while (!answer.done) g_main_context_iteration(nullptr, TRUE);
        if (!answer.timedOut) g_source_remove(timeout);
    }
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (!answer.uri.empty()) ForgetPicture(answer.uri, asked);
    if (answer.response == 0) return true;
    // No response in time: the user may still have answered the question before it went.
    return !answer.done || answer.timedOut ? StoredScreenshotAnswer(bus) == 1 : false;
}
