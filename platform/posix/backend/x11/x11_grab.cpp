#include "x11_grab.h"

#include "x11_display.h"

#include <X11/Xlib.h>

namespace {
// Another client may hold a grab for a moment (a menu, a drag, a second saver ending): ask again
// this often, for this long, as screen savers on X do; then keep asking now and then, since SDL
// lets go of every grab of its connection whenever its window's focus changes (which another
// client can do at any time) and says nothing of it.
constexpr uint64_t kRetryEveryMs = 100;
constexpr uint64_t kRetryForMs = 2000;
constexpr uint64_t kKeepEveryMs = 250;
}  // namespace

X11InputGrab::X11InputGrab(_XDisplay* display, unsigned long window, uint64_t now)
    : display_(display), window_(window), nextTry_(now + kRetryEveryMs), giveUpAt_(now + kRetryForMs) {
    Try();
    // Without the keyboard the keys go to the window with the focus: let that be the saver's
    // while it asks, rather than the window that had it.
    if (!keyboard_) Focus();
}

X11InputGrab::~X11InputGrab() {
    if (keyboard_) XUngrabKeyboard(display_, CurrentTime);
    if (pointer_) XUngrabPointer(display_, CurrentTime);
    XFlush(display_);
}

bool X11InputGrab::Renew() {
    Try();
    return keyboard_;
}

bool X11InputGrab::Retry(uint64_t now) {
    if (now < nextTry_) return false;
    nextTry_ = now + (now < giveUpAt_ ? kRetryEveryMs : kKeepEveryMs);
    bool had = keyboard_;
    Try();
    // What holds the keyboard may end at any moment (a second saver, whose window takes the focus
    // with it when it goes): the keys that come before the next try must find the focus on the
    // saver's window, not on none. So it is taken again on each try that finds the keyboard
    // held, also once the window is viewable, which the first try may have come before.
    if (!keyboard_) Focus();
    return keyboard_ && !had;
}

void X11InputGrab::Try() {
    // A grab that this client holds already is only confirmed.
    keyboard_ = XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    pointer_ = XGrabPointer(display_, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                            GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
}

void X11InputGrab::Focus() {
    // (A window that is not viewable yet cannot have it.)
    WithoutXErrors(display_, [&] { XSetInputFocus(display_, window_, RevertToParent, CurrentTime); });
}
