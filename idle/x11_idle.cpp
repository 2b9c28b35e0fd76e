// X11 without a screen-saver daemon: the server's own screen saver (MIT-SCREEN-SAVER) tells its
// clients when it turns on and off. Its clock is the server's, which a client's
// XScreenSaverSuspend (as video players call it) holds back, while the polled idle time
// (XScreenSaverQueryInfo) goes on climbing; so the notifications are what is watched. The
// server's timeout becomes the chosen time, with neither blanking nor a pattern of its own (she
// is what is shown), and the user's values come back when the source goes.
#include "idle_source.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <stdlib.h>

namespace {
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

Display* Open() {
    const char* name = getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    return XOpenDisplay(nullptr);
}

class X11Idle : public IdleSource {
public:
    X11Idle(Display* display, int eventBase, unsigned ms, IdleEvents events)
        : display_(display), eventBase_(eventBase), events_(std::move(events)) {
        XGetScreenSaver(display_, &timeout_, &interval_, &blanking_, &exposures_);
        int seconds = (int)((ms + 999) / 1000);
        XSetScreenSaver(display_, seconds, interval_, DontPreferBlanking, DontAllowExposures);
        XScreenSaverSelectInput(display_, DefaultRootWindow(display_), ScreenSaverNotifyMask);
        XFlush(display_);
        watch_ = g_unix_fd_add(ConnectionNumber(display_), (GIOCondition)(G_IO_IN | G_IO_HUP | G_IO_ERR), OnReadable, this);
    }
    ~X11Idle() override {
        if (watch_) g_source_remove(watch_);
        XScreenSaverSelectInput(display_, DefaultRootWindow(display_), 0);
        XSetScreenSaver(display_, timeout_, interval_, blanking_, exposures_);
        XSync(display_, False);
        XCloseDisplay(display_);
    }
    std::string Name() const override { return "X11 (MIT-SCREEN-SAVER)"; }
    void Restart() override {
        XResetScreenSaver(display_);
        XFlush(display_);
    }

private:
    static gboolean OnReadable(gint, GIOCondition condition, gpointer data) {
        auto* self = static_cast<X11Idle*>(data);
        if (!(condition & G_IO_IN)) {
            self->watch_ = 0;
            self->events_.lost("the X server closed the connection");
            return G_SOURCE_REMOVE;
        }
        while (XPending(self->display_)) {
            XEvent event;
            XNextEvent(self->display_, &event);
            if (event.type != self->eventBase_ + ScreenSaverNotify) continue;
            const auto& notify = reinterpret_cast<const XScreenSaverNotifyEvent&>(event);
            if (notify.state == ScreenSaverOn)
                self->events_.idle();
            else if (notify.state == ScreenSaverOff)
                self->events_.active();
        }
        return G_SOURCE_CONTINUE;
    }

    Display* display_;
    int eventBase_;
    IdleEvents events_;
    int timeout_ = 0, interval_ = 0, blanking_ = 0, exposures_ = 0;
    guint watch_ = 0;
};

// A string property of a window, or empty.
std::string StringProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 256, False, XA_STRING, &type, &format, &count, &after, &value) ==
            Success &&
        type == XA_STRING && format == 8 && value)
        text.assign(reinterpret_cast<char*>(value), count);
    if (value) XFree(value);
    return text;
}
}  // namespace

bool X11IdleAvailable() {
    Display* display = Open();
    if (!display) return false;
    int eventBase = 0, errorBase = 0;
    bool ok = XScreenSaverQueryExtension(display, &eventBase, &errorBase);
    XCloseDisplay(display);
    return ok;
}

std::unique_ptr<IdleSource> OpenX11Idle(unsigned ms, IdleEvents events) {
    Display* display = Open();
    if (!display) return nullptr;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11Idle>(display, eventBase, ms, std::move(events));
}

std::string XScreenSaverDaemonVersion() {
    Display* display = Open();
    if (!display) return "";
    std::string version;
    Atom property = XInternAtom(display, "_SCREENSAVER_VERSION", True);
    if (property != None) {
        // The daemon marks a window of its own among the root's children (older ones the root).
        Window root = DefaultRootWindow(display), parent = None, *children = nullptr;
        unsigned count = 0;
        int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(IgnoreErrors);
        version = StringProperty(display, root, property);
        if (version.empty() && XQueryTree(display, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && version.empty(); ++i) version = StringProperty(display, children[i], property);
            if (children) XFree(children);
        }
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    XCloseDisplay(display);
    return version;
}
