// The keyboard and the pointer for the saver's own full-screen window, taken as screen savers on
// X take them, so that every key and button reaches the saver and none the window that had the
// focus.
#pragma once
#include <stdint.h>

struct _XDisplay;

class X11InputGrab {
public:
    // Grabs on `display`, the connection that reads `window`'s events (a grab's events go to its
    // client alone). `now` is the back end's clock in milliseconds.
    X11InputGrab(_XDisplay* display, unsigned long window, uint64_t now);
    // Lets both go.
    ~X11InputGrab();
    X11InputGrab(const X11InputGrab&) = delete;
    X11InputGrab& operator=(const X11InputGrab&) = delete;

    // Takes both again once the next try is due: what another client held may be free now, and
    // SDL may have let go of them. True when the keyboard was taken just now.
    bool Retry(uint64_t now);
    // Takes both again at once, after a change of focus (with which SDL lets go of them); true
    // when the keyboard is the saver's.
    bool Renew();

private:
    void Try();
    void Focus();
    _XDisplay* display_;
    unsigned long window_;
    bool keyboard_ = false, pointer_ = false;
    uint64_t nextTry_, giveUpAt_;
};
