#include "x11_put_errors.h"

// Before Xlib's interface for extensions, whose min and max macros would break it.
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/shm.h>
#include <X11/extensions/shmproto.h>

namespace {
using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);

// Xlib turns every error it reads into the user's form through the display's routine for that
// error code, and reports it only when the routine says so; asynchronous errors have no other
// hook. Per display: the shared-memory extension's opcode (0 without it) and the routines that
// were in place before ours.
struct Watched {
    Display* display;
    int shmOpcode;
    WireToError previous[256];
};
std::vector<Watched>& All() {
    static std::vector<Watched> all;
    return all;
}

Watched* Find(Display* display) {
    for (Watched& w : All())
        if (w.display == display) return &w;
    return nullptr;
}

Bool Report(Display* display, XErrorEvent* error, xError* wire) {
    Watched* w = Find(display);
    if (!w) return True;
    bool put = error->request_code == X_PutImage ||
               (w->shmOpcode != 0 && error->request_code == w->shmOpcode && error->minor_code == X_ShmPutImage);
    if (put) return False;
    WireToError before = w->previous[error->error_code];
    return before ? before(display, error, wire) : True;
}

int Forget(Display* display, XExtCodes*) {
    auto& all = All();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].display == display) {
            all.erase(all.begin() + (long)i);
            break;
        }
    return 0;
}
}  // namespace

void X11IgnoreFailedPuts(Display* display) {
    if (Find(display)) return;
    XExtCodes* codes = XAddExtension(display);  // our own record on the display, to hear it close
    if (!codes) return;
    XESetCloseDisplay(display, codes->extension, &Forget);
    Watched w{display, 0, {}};
    int firstEvent = 0, firstError = 0;
    const bool shm = XQueryExtension(display, "MIT-SHM", &w.shmOpcode, &firstEvent, &firstError);
    if (!shm) w.shmOpcode = 0;
    All().push_back(w);
    Watched& added = All().back();
    auto watch = [&](int code) { added.previous[code] = XESetWireToError(display, code, &Report); };
    for (int code = BadRequest; code <= BadImplementation; ++code) watch(code);
    if (shm && firstError + BadShmSeg < 256) watch(firstError + BadShmSeg);  // the extension's own error
}
