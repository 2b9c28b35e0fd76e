// The presenter does not wait for its puts, so a put that fails (the window went away meanwhile)
// is reported whenever the connection is read next, by whichever call reads it. Such errors are
// the presenter's to ignore, as it ignored them when it waited, and no reason for the program to
// end. Apart from the rest of the back end: Xlib's interface for extensions clashes with the
// Win32 names.
#pragma once

struct _XDisplay;

// From now on errors of image puts on `display`, plain and shared-memory ones, are dropped,
// whatever error handler is in place when they arrive. Only the presenter puts images there.
void X11IgnoreFailedPuts(_XDisplay* display);
